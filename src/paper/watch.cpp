#include "paper/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "paper/text_grid.h"
#include "settings/settings_file.h"

namespace ks::paper {

namespace {

struct Cell {
    char16_t glyph = u' ';
    bool underline = false;
    bool bold = false;
};

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file as far as it has grown, fed into the interpreter from where it stopped; a file
// that shrank or was replaced is read again from its start.
class Follower {
public:
    Follower(std::string path, std::optional<Profile> profile)
        : path_(std::move(path)), fixed_(profile), paper_(wanted(), streaming()) {}

    const Interpreter& paper() const { return paper_; }

    // True when something new was read.
    bool update() {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat st {};
        bool changed = false;
        if (fstat(fd, &st) == 0) {
            const Profile profile = wanted();
            if (st.st_ino != inode_ || static_cast<uint64_t>(st.st_size) < offset_ || profile != paper_.profile()) {
                paper_ = Interpreter(profile, streaming());
                offset_ = 0;
                inode_ = st.st_ino;
                changed = true;
            }
            if (lseek(fd, static_cast<off_t>(offset_), SEEK_SET) >= 0) {
                uint8_t buffer[65536];
                for (;;) {
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    paper_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
                    offset_ += static_cast<uint64_t>(n);
                    changed = true;
                }
            }
        }
        ::close(fd);
        return changed;
    }

    // Where the printer category is read from when no profile was given.
    std::string settings_path() const {
        const std::string beside = directory_of(path_) + "/" + SettingsFileName;
        if (access(beside.c_str(), F_OK) == 0) return beside;
        return SettingsFileName;
    }

private:
    // The view shows the page under the head only: finished pages are dropped, so that a file
    // that grows for days costs the memory of a page.
    static InterpreterOptions streaming() {
        InterpreterOptions options;
        options.keep_pages = false;
        return options;
    }
    Profile wanted() const { return fixed_ ? *fixed_ : profile_from_settings_file(settings_path()); }

    std::string path_;
    std::optional<Profile> fixed_;
    Interpreter paper_;
    uint64_t offset_ = 0;
    ino_t inode_ = 0;
};

class RawTerminal {
public:
    ~RawTerminal() { restore(); }
    bool enter(std::string& why) {
        if (!isatty(STDOUT_FILENO)) {
            why = "--watch draws in a terminal, and standard output is not one";
            return false;
        }
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
            keys_ = true;
        }
        write_all(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l");
        active_ = true;
        return true;
    }
    void restore() {
        if (!active_) return;
        write_all(STDOUT_FILENO, "\x1b[0m\x1b[?25h\x1b[?1049l");
        if (keys_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        active_ = false;
    }
    bool keys() const { return keys_; }

private:
    termios saved_{};
    bool keys_ = false;
    bool active_ = false;
};

}  // namespace

std::string watch_frame(const Interpreter& paper, const std::string& name, int rows, int columns) {
    rows = std::max(rows, 2);
    columns = std::max(columns, 10);
    const Head head = paper.head();
    const Page& page = paper.pages().back();
    const int page_rows = std::max<int>(1, (page.length + Lpi6 - 1) / Lpi6);
    const int head_row = head.y / Lpi6;
    const int head_column = head.x / Cpi10;
    const int view_rows = rows - 1;
    // The head's line stays near the bottom of the view, as the last struck line does above a
    // printer's head.
    const int top = std::clamp(head_row - (view_rows - 2), 0, std::max(0, page_rows - view_rows));
    const int left = std::max(0, head_column - (columns - 2));

    std::vector<Cell> cells(static_cast<size_t>(view_rows) * columns);
    for (const Strike& s : page.strikes) {
        const int r = s.y / Lpi6 - top;
        const int c = s.x / Cpi10 - left;
        if (r < 0 || r >= view_rows || c < 0 || c >= columns) continue;
        Cell& cell = cells[static_cast<size_t>(r) * columns + c];
        if (s.glyph == '_') {
            cell.underline = true;
            if (cell.glyph != ' ') continue;
        }
        if (cell.glyph == ' ' || cell.glyph == '_') cell.glyph = s.glyph;
        if (s.attributes & attribute::Underline) cell.underline = true;
        if (s.attributes & (attribute::Bold | attribute::DoubleStrike)) cell.bold = true;
    }

    // A cell that bit-image dots fall in shows shade, unless a character was struck there.
    for (const BitImage& image : page.images) {
        const size_t stride = image.stride();
        for (int32_t row = 0; row < image.rows; ++row) {
            const int r = (image.y + row * image.dot_height) / Lpi6 - top;
            if (r < 0 || r >= view_rows) continue;
            for (size_t k = 0; k < stride; ++k) {
                const uint8_t byte = image.bits[static_cast<size_t>(row) * stride + k];
                for (int b = 0; byte != 0 && b < 8; ++b) {
                    if (!(byte & (0x80 >> b))) continue;
                    const int c = (image.x + static_cast<int32_t>(k * 8 + b) * image.dot_width) / Cpi10 - left;
                    if (c < 0 || c >= columns) continue;
                    char16_t& glyph = cells[static_cast<size_t>(r) * columns + c].glyph;
                    if (glyph == u' ') glyph = u'\u2592';
                }
            }
        }
    }

    std::string out = "\x1b[H\x1b[0m";
    for (int r = 0; r < view_rows; ++r) {
        out += "\x1b[" + std::to_string(r + 1) + ";1H\x1b[2K";
        const bool past_end = top + r >= page_rows;
        if (past_end) {
            out += "\x1b[2m~\x1b[0m";
            continue;
        }
        for (int c = 0; c < columns; ++c) {
            const Cell& cell = cells[static_cast<size_t>(r) * columns + c];
            const bool at_head = top + r == head_row && left + c == head_column;
            if (!at_head && !cell.underline && !cell.bold) {
                out += utf8_glyph(cell.glyph);
                continue;
            }
            out += "\x1b[";
            out += at_head ? "7" : "0";
            if (cell.underline) out += ";4";
            if (cell.bold) out += ";1";
            out += "m" + utf8_glyph(cell.glyph) + "\x1b[0m";
        }
    }
    std::string status = " page " + std::to_string(head.page + 1) + "  line " + std::to_string(head_row + 1) +
                         "  column " + std::to_string(head_column + 1) + "  " +
                         std::string(profile_name(paper.profile())) + "  " + name + "  (q quits)";
    if (static_cast<int>(status.size()) > columns) status.resize(static_cast<size_t>(columns));
    status.append(static_cast<size_t>(columns) - status.size(), ' ');
    out += "\x1b[" + std::to_string(rows) + ";1H\x1b[7m" + status + "\x1b[0m";
    return out;
}

bool watch_file(const std::string& path, std::optional<Profile> profile, std::string& why) {
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify < 0) {
        why = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    // The directory tells when the file appears or is replaced; the file when it grows.
    if (inotify_add_watch(notify, directory_of(path).c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        why = directory_of(path) + ": " + std::strerror(errno);
        ::close(notify);
        return false;
    }
    int file_watch = inotify_add_watch(notify, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    // A settings file in the current directory, when there is none beside the file.
    if (!profile) inotify_add_watch(notify, ".", IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);

    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, s);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &signals, &previous);
    const int signal_fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);

    RawTerminal terminal;
    if (!terminal.enter(why)) {
        ::close(notify);
        ::close(signal_fd);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    Follower follower(path, profile);
    follower.update();
    const std::string name = base_name(path);
    auto draw = [&] {
        winsize size{};
        int rows = 24;
        int columns = 80;
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            rows = size.ws_row;
            columns = size.ws_col;
        }
        write_all(STDOUT_FILENO, watch_frame(follower.paper(), name, rows, columns));
    };
    draw();

    bool running = true;
    while (running) {
        pollfd fds[3] = {{notify, POLLIN, 0}, {signal_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = terminal.keys() ? 3 : 2;
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool redraw = false;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (::read(signal_fd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGWINCH) redraw = true;
                else running = false;
            }
        }
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP))) {
            char key = 0;
            const ssize_t n = ::read(STDIN_FILENO, &key, 1);
            if (n == 0 && (fds[2].revents & POLLHUP)) running = false;
            if (n == 1 && (key == 'q' || key == 'Q' || key == 3)) running = false;
            if (n == 1 && key == 12) redraw = true;  // Ctrl-L
        }
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            bool again = false;
            ssize_t n;
            while ((n = ::read(notify, events, sizeof events)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if (event->wd == file_watch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
                        again = true;
                    }
                    if (event->wd != file_watch && event->len > 0 && name == event->name) again = true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (again) {
                if (file_watch >= 0) inotify_rm_watch(notify, file_watch);
                file_watch =
                    inotify_add_watch(notify, path.c_str(), IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
            }
            if (follower.update()) redraw = true;
        }
        if (redraw && running) draw();
    }
    terminal.restore();
    ::close(notify);
    ::close(signal_fd);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

}  // namespace ks::paper
