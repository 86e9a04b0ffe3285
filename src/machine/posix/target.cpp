#include "machine/posix/target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "machine/posix/paper_module.h"
#include "machine/posix/ports/device_access.h"
#include "machine/posix/ports/file_channel.h"
#include "machine/posix/ports/parallel_channel.h"
#include "machine/posix/ports/serial_channel.h"
#include "machine/posix/ports/tcp_channel.h"

namespace ks::posix {

namespace {

// Character-device major numbers of the Linux drivers.
constexpr unsigned ParallelPrinterMajor = 6;
constexpr unsigned UsbMiscMajor = 180;  // minors 0-15 are usblp
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

std::string quoted(std::string_view text) {
    std::string q(1, '\'');
    q.append(text);
    q += '\'';
    return q;
}

bool is_tty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool tty = isatty(fd) != 0;
    ::close(fd);
    return tty;
}

std::optional<Target> parse_device(std::string_view text, std::string& why) {
    Target t;
    t.text = std::string(text);
    t.path = std::string(text);
    struct stat st {};
    if (stat(t.path.c_str(), &st) != 0) {
        why = t.path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        why = t.path + " is a directory, not a device";
        return std::nullopt;
    }
    if (!S_ISCHR(st.st_mode)) {
        why = t.path + " is not a device (a file is written file:" + t.path + ")";
        return std::nullopt;
    }
    if (access(t.path.c_str(), R_OK | W_OK) != 0) {
        const int error = errno;
        why = t.path + ": " + std::strerror(error);
        if (error == EACCES) {
            const std::string advice = join_advice(st, current_credentials());
            if (!advice.empty()) why += "; " + advice;
        }
        return std::nullopt;
    }
    const unsigned major_number = major(st.st_rdev);
    if (major_number == ParallelPrinterMajor) {
        t.kind = TargetKind::ParallelDevice;
    } else if (major_number == UsbMiscMajor && minor(st.st_rdev) < 16) {
        t.kind = TargetKind::UsbPrinterDevice;
    } else if (major_number >= PtySlaveFirstMajor && major_number <= PtySlaveLastMajor) {
        t.kind = TargetKind::PseudoTerminal;
    } else if (is_tty(t.path)) {
        t.kind = TargetKind::SerialDevice;
    } else {
        why = t.path + " is neither a printer nor a serial device";
        return std::nullopt;
    }
    return t;
}

std::optional<Target> parse_tcp(std::string_view rest, std::string_view text, std::string& why) {
    for (const char c : rest) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            why = quoted(text) + " holds a blank or a control character";
            return std::nullopt;
        }
    }
    // HOST:PORT, with an IPv6 address in brackets ([::1]:9100).
    std::string_view host;
    std::string_view port;
    bool shaped = false;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            host = rest.substr(1, close - 1);
            port = rest.substr(close + 2);
            shaped = host.find_first_of("[]") == std::string_view::npos;
        }
    } else if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.find(':') != std::string_view::npos || host.find_first_of("[]") != std::string_view::npos) {
            why = quoted(text) + " has more than one ':' (an IPv6 address goes in brackets: tcp:[::1]:9100)";
            return std::nullopt;
        }
        shaped = true;
    }
    const bool digits = !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
    if (!shaped || host.empty() || !digits) {
        why = quoted(text) + " is not tcp:HOST:PORT";
        return std::nullopt;
    }
    unsigned long number = 0;
    for (const char c : port) number = std::min(number * 10 + static_cast<unsigned>(c - '0'), 1'000'000UL);
    if (number == 0 || number > 65535) {
        why = quoted(text) + ": port " + std::string(port) + " is out of range (1 to 65535)";
        return std::nullopt;
    }
    Target t;
    t.kind = TargetKind::Tcp;
    t.text = std::string(text);
    t.host = std::string(host);
    t.port = std::to_string(number);
    return t;
}

}  // namespace

std::string file_target_problem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "a directory, not a file";
        if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
        if (!S_ISREG(st.st_mode)) {
            // A named pipe or a device is not opened here: closing it again would end what
            // its reader reads, or change the lines of a serial port.
            return access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
        }
        // Opened as the channel will open it, and closed again: nothing is written.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return {};
    }
    if (errno != ENOENT) return std::strerror(errno);
    if (!path.empty() && path.back() == '/') return "ends in '/', which names a directory";
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string dir_name = dir == "." ? "the current directory" : "the directory " + dir;
    if (stat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return dir_name + " does not exist";
        return dir + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
    // An unnamed file tells for certain whether one can be made there (read-only mounts,
    // root in /proc) and leaves nothing behind.
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    int error = errno;
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
        // A file system without unnamed files: a named one, made and removed at once.
        const std::string probe = dir + "/.keystrike-probe-" + std::to_string(getpid());
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return {};
        }
        error = errno;
    }
    return "cannot create a file in " + dir_name + ": " + std::strerror(error);
}

std::optional<Target> parse_target(std::string_view text, std::string& why) {
    if (text == "none") {
        Target t;
        t.text = "none";
        return t;
    }
    if (text.substr(0, 5) == "file:") {
        if (text.size() == 5) {
            why = quoted(text) + " names no file";
            return std::nullopt;
        }
        Target t;
        t.kind = TargetKind::File;
        t.text = std::string(text);
        t.path = std::string(text.substr(5));
        if (const std::string problem = file_target_problem(t.path); !problem.empty()) {
            why = t.text + ": " + problem;
            return std::nullopt;
        }
        return t;
    }
    if (text.substr(0, 4) == "tcp:") return parse_tcp(text.substr(4), text, why);
    if (text.substr(0, 6) == "paper:") {
        auto path = paper_target_path(text, why);
        if (!path) return std::nullopt;
        Target t;
        t.kind = TargetKind::Paper;
        t.text = std::string(text);
        t.path = *path;
        for (const std::string& file : {t.path, paper_bytes_path(t.path)}) {
            if (const std::string problem = file_target_problem(file); !problem.empty()) {
                why = t.text + ": " + file + ": " + problem;
                return std::nullopt;
            }
        }
        return t;
    }
    if (text.substr(0, 5) == "cups:") {
        Target t;
        t.kind = TargetKind::Cups;
        t.text = std::string(text);
        t.queue = std::string(text.substr(5));
        return t;
    }
    if (text.substr(0, 6) == "ipp://" || text.substr(0, 7) == "ipps://") {
        // An IPP Everywhere printer without a queue: printed to straight, as a queue is.
        const size_t host = text.find("//") + 2;
        const size_t path = text.find('/', host);
        if (path == std::string_view::npos || path == host) {
            why = quoted(text) + " is not a printer's address (ipp://HOST[:PORT]/PATH, ipps://...)";
            return std::nullopt;
        }
        Target t;
        t.kind = TargetKind::Cups;
        t.text = std::string(text);
        t.queue = std::string(text);
        return t;
    }
    if (!text.empty() && text.front() == '/') return parse_device(text, why);
    why = quoted(text) +
          " is not a target (file:PATH, tcp:HOST:PORT, paper:OUT.pdf, cups:QUEUE, ipp://HOST/PATH, a device path or "
          "none)";
    return std::nullopt;
}

std::unique_ptr<Channel> make_channel(const Target& target) {
    switch (target.kind) {
        case TargetKind::None: return std::make_unique<AbsentChannel>();
        case TargetKind::File: return std::make_unique<FileChannel>(target.path);
        case TargetKind::Tcp: return std::make_unique<TcpChannel>(target.addresses);
        case TargetKind::ParallelDevice:
            return std::make_unique<ParallelChannel>(open_lp_device(target.path), ParallelChannel::Driver::Parallel);
        case TargetKind::UsbPrinterDevice:
            return std::make_unique<ParallelChannel>(open_lp_device(target.path), ParallelChannel::Driver::Usb);
        case TargetKind::SerialDevice: return std::make_unique<SerialChannel>(target.path, false);
        case TargetKind::PseudoTerminal: return std::make_unique<SerialChannel>(target.path, true);
        case TargetKind::Cups:
        case TargetKind::Paper: {
            // main() has loaded the module before wiring such a target.
            std::string why;
            const PaperModule* module = paper_module(why);
            if (module == nullptr) return std::make_unique<AbsentChannel>();
            if (target.kind == TargetKind::Cups) return module->cups_channel(target.queue, target.paper);
            return module->paper_channel(target.path, target.paper);
        }
    }
    return std::make_unique<AbsentChannel>();
}

}  // namespace ks::posix
