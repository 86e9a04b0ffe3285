#include "posix/cups_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "support/poll_until.h"

extern char** environ;

namespace ks::posix::test {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The system's CUPS programs: filters, backends, drivers, the daemon's helpers.
constexpr const char* SystemServerBin = "/usr/lib/cups";

// The folder backend: DEVICE_URI is folder:DIR; the job comes as the sixth argument or on
// standard input. Run without arguments it lists no devices.
constexpr const char* FolderBackend = R"(#!/bin/sh
[ $# -eq 0 ] && exit 0
dir=${DEVICE_URI#folder:}
case "$CONTENT_TYPE" in application/pdf) ext=pdf ;; *) ext=data ;; esac
out="$dir/job-$1.$ext"
mkdir -p "$dir/titles" "$dir/options" && printf '%s' "$3" > "$dir/titles/job-$1" || exit 1
printf '%s' "$5" > "$dir/options/job-$1" || exit 1
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi || exit 1
mv "$out.part" "$out"
)";

bool connects(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::strcmp(ci, "false") != 0;
}

int run_program(const std::vector<std::string>& args, std::string* out, const std::vector<std::string>& extra_env) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        pollfd p{pipe_fds[0], POLLIN, 0};
        while (poll(&p, 1, 60000) > 0) {
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(pipe_fds[0]);
    if (out != nullptr) *out = text;
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string pdf_text(const std::string& pdf) {
    std::string text;
    if (run_program({"pdftotext", "-layout", pdf, "-"}, &text) != 0) return {};
    return text;
}

int pdf_page_count(const std::string& pdf) {
    std::string info;
    if (run_program({"pdfinfo", pdf}, &info) != 0) return -1;
    const size_t at = info.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::atoi(info.c_str() + at + 6);
}

int Ink::dark(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            n += static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]) < 128;
    return n;
}

Ink pdf_ink(const std::string& pdf, int dpi) {
    Ink ink;
    ink.dpi = dpi;
    TempDir out;
    if (run_program({"pdftoppm", "-r", std::to_string(ink.dpi), "-gray", "-singlefile", "-f", "1", "-l", "1", pdf,
                     out.file("page")}) != 0)
        return ink;
    // PGM: "P5 WIDTH HEIGHT 255" and the bytes.
    const std::string pgm = out.read("page.pgm");
    std::istringstream header(pgm);
    std::string magic;
    int maximum = 0;
    header >> magic >> ink.width >> ink.height >> maximum;
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    if (magic != "P5" || pgm.size() < start + static_cast<size_t>(ink.width * ink.height)) return Ink{};
    ink.pixels = pgm.substr(start);
    return ink;
}

void send_child_output_to(const char* log) {
    const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
}

PrivateCups::PrivateCups(Options options) : options_(options), socket_(dir_.file("cups.sock")) {
    // The service's helpers run as the lp user when it runs as root: they must reach the folder.
    ::chmod(dir_.path().c_str(), 0755);
}

PrivateCups::PrivateCups() : PrivateCups(Options{}) {}

PrivateCups::~PrivateCups() { stop(); }

bool PrivateCups::pdf_printer_possible(std::string& why) {
    if (geteuid() != 0) {
        why = "the cups-pdf queue needs a print service that runs as root";
        return false;
    }
    if (access((std::string(SystemServerBin) + "/backend/cups-pdf").c_str(), X_OK) != 0) {
        why = "cups-pdf is not installed (tools/install-deps)";
        return false;
    }
    if (!fs::is_directory("/etc/cups")) {
        why = "/etc/cups is missing";
        return false;
    }
    return true;
}

bool PrivateCups::write_configuration(std::string& why) {
    for (const char* sub :
         {"spool", "tmp", "cache", "state", "log", "etc", "bin/backend", "etc-cups", "pdf", "pdf-spool"})
        fs::create_directories(dir_.file(sub));
    // Filters run as lp under a root service and write their temporary files here.
    ::chmod(dir_.file("tmp").c_str(), 01777);
    ::chmod(dir_.file("pdf-spool").c_str(), 01777);
    // ServerBin: the system's programs, plus the folder backend among its backends.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(SystemServerBin, error)) {
        const std::string name = entry.path().filename();
        const fs::path link = dir_.file("bin/" + name);
        if (name == "backend" || fs::exists(fs::symlink_status(link))) continue;
        fs::create_directory_symlink(entry.path(), link, error);
    }
    for (const auto& entry : fs::directory_iterator(std::string(SystemServerBin) + "/backend", error)) {
        const fs::path link = dir_.file("bin/backend/" + entry.path().filename().string());
        if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(entry.path(), link, error);
    }
    dir_.write("bin/backend/folder", FolderBackend);
    // Mode 0700: a root service runs it as root, so it may write where the test reads.
    ::chmod(dir_.file("bin/backend/folder").c_str(), 0700);

    dir_.write("cupsd.conf", "Listen " + socket_ +
                                 "\n"
                                 "ErrorPolicy abort-job\n"
                                 "LogLevel info\n"
                                 "WebInterface No\n"
                                 "Browsing No\n"
                                 "DefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n"
                                 "  </Limit>\n</Policy>\n");
    const std::string d = dir_.path();
    dir_.write("cups-files.conf", "ServerRoot " + d + "/etc\nRequestRoot " + d + "/spool\nTempDir " + d +
                                      "/tmp\nCacheDir " + d + "/cache\nStateDir " + d + "/state\nServerBin " + d +
                                      "/bin\nDataDir /usr/share/cups\nAccessLog " + d + "/log/access_log\nErrorLog " +
                                      d + "/log/error_log\nPageLog " + d + "/log/page_log\nPrintcap " + d +
                                      "/printcap\nFatalErrors none\n");
    dir_.write("etc-cups/cups-pdf.conf",
               "Out " + d + "/pdf/${USER}\nSpool " + d + "/pdf-spool\nLog " + d + "/log\nLabel 2\nTitlePref 1\n");
    if (!dir_.exists("cupsd.conf")) {
        why = "cannot write the service's configuration in " + d;
        return false;
    }
    return true;
}

bool PrivateCups::start(std::string& why) {
    if (running()) return true;
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
        why = "cupsd is not installed (tools/install-deps)";
        return false;
    }
    if (options_.pdf_printer && !pdf_printer_possible(why)) return false;
    if (!dir_.exists("cupsd.conf") && !write_configuration(why)) return false;
    ::unlink(socket_.c_str());

    const std::string conf = dir_.file("cupsd.conf");
    const std::string files = dir_.file("cups-files.conf");
    const std::string private_etc = dir_.file("etc-cups");
    const std::string log = dir_.file("log/cupsd.out");
    const bool private_mounts = options_.pdf_printer;
    const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        why = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        send_child_output_to(log.c_str());
        if (private_mounts) {
            if (unshare(CLONE_NEWNS) != 0) _exit(97);
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(97);
            if (mount(private_etc.c_str(), "/etc/cups", nullptr, MS_BIND, nullptr) != 0) _exit(97);
        }
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    pid_ = pid;
    int status = 0;
    bool ended = false;
    const bool answered = ks::test::poll_until(
        [&] {
            ended = waitpid(pid_, &status, WNOHANG) == pid_;
            return ended || connects(socket_);
        },
        std::chrono::seconds(60));
    if (ended) {
        pid_ = -1;
        why = (WIFEXITED(status) && WEXITSTATUS(status) == 97)
                  ? "cannot give the print service a private /etc/cups (needs a mount namespace)"
                  : "cupsd ended at start-up: " + dir_.read("log/cupsd.out") + error_log();
        return false;
    }
    if (answered) return true;
    why = "cupsd did not answer on " + socket_ + " within 60 s";
    stop();
    return false;
}

void PrivateCups::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!ks::test::poll_until([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, std::chrono::seconds(30))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

int PrivateCups::run_tool(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> argv = args;
    argv.insert(argv.begin() + 1, {"-h", socket_});
    return run_program(argv, out);
}

bool PrivateCups::add_folder_queue(const std::string& name, std::string& why) {
    const std::string out = folder(name);
    fs::create_directories(out);
    std::string said;
    if (run_tool({"lpadmin", "-p", name, "-v", "folder:" + out, "-E"}, &said) != 0) {
        why = "lpadmin could not add the folder queue " + name + ": " + said;
        return false;
    }
    queues_.push_back(name);
    return true;
}

bool PrivateCups::add_pdf_queue(const std::string& name, std::string& why) {
    std::string said;
    if (run_tool({"lpadmin", "-p", name, "-v", "cups-pdf:/", "-E", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd", "-o",
                  "PageSize=Letter", "-o", "TitlePref=1"},
                 &said) != 0) {
        why = "lpadmin could not add the cups-pdf queue " + name + ": " + said;
        return false;
    }
    queues_.push_back(name);
    return true;
}

bool PrivateCups::add_everywhere_queue(const std::string& name, const std::string& printer_uri,
                                       const std::string& media, std::string& why) {
    std::string said;
    // The printer's own attributes make the queue first; the administrator's choice of media then.
    if (run_tool({"lpadmin", "-p", name, "-v", printer_uri, "-E", "-m", "everywhere"}, &said) != 0 ||
        run_tool({"lpadmin", "-p", name, "-o", "media-default=" + media}, &said) != 0) {
        why = "lpadmin could not add the queue " + name + " on " + printer_uri + ": " + said;
        return false;
    }
    return true;
}

std::vector<std::string> PrivateCups::wait_for_files(const std::string& folder, size_t count,
                                                     std::chrono::milliseconds patience) {
    std::vector<std::string> files;
    std::vector<std::string> previous;
    std::vector<uintmax_t> previous_sizes;
    ks::test::poll_until(
        [&] {
            files.clear();
            std::error_code error;
            for (auto it = fs::directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
                const std::string name = it->path().filename();
                if (it->is_regular_file() && name.find(".part") == std::string::npos) files.push_back(it->path());
            }
            std::sort(files.begin(), files.end());
            std::vector<uintmax_t> sizes;
            for (const std::string& f : files) sizes.push_back(fs::file_size(f, error));
            // Settled: the same files of the same sizes as a moment ago.
            const bool settled = files.size() >= count && files == previous && sizes == previous_sizes;
            previous = files;
            previous_sizes = std::move(sizes);
            return settled;
        },
        patience, milliseconds(100));
    return files;
}

}  // namespace ks::posix::test
