#include "machine/posix/target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/posix/cups_channel.h"
#include "machine/posix/file_channel.h"
#include "machine/posix/paper_channel.h"
#include "machine/posix/parallel_channel.h"
#include "machine/posix/serial_channel.h"
#include "machine/posix/tcp_channel.h"

namespace ks::posix {

namespace {

// Character-device major numbers of the Linux drivers.
constexpr unsigned ParallelPrinterMajor = 6;
constexpr unsigned UsbMiscMajor = 180;  // minors 0-15 are usblp
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool is_tty(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool tty = isatty(fd) != 0;
    ::close(fd);
    return tty;
}

std::optional<Target> parse_device(std::string_view text, std::string& why) {
    Target t;
    t.path = std::string(text);
    struct stat st {};
    if (stat(t.path.c_str(), &st) != 0) {
        why = t.path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISCHR(st.st_mode)) {
        why = t.path + " is not a device (a file is written file:" + t.path + ")";
        return std::nullopt;
    }
    if (access(t.path.c_str(), R_OK | W_OK) != 0) {
        why = t.path + ": " + std::strerror(errno);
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
    // HOST:PORT, with an IPv6 address in brackets ([::1]:9100).
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
            host = rest.substr(1, close - 1);
            port = rest.substr(close + 2);
        }
    } else if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    unsigned number = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        if (c < '0' || c > '9') digits = false;
        else number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (host.empty() || !digits || number == 0 || number > 65535) {
        why = quoted(text) + " is not tcp:HOST:PORT";
        return std::nullopt;
    }
    Target t;
    t.kind = TargetKind::Tcp;
    t.host = std::string(host);
    t.port = std::string(port);
    return t;
}

}  // namespace

std::optional<Target> parse_target(std::string_view text, std::string& why) {
    if (text == "none") return Target{};
    if (text.substr(0, 5) == "file:") {
        if (text.size() == 5) {
            why = quoted(text) + " names no file";
            return std::nullopt;
        }
        Target t;
        t.kind = TargetKind::File;
        t.path = std::string(text.substr(5));
        return t;
    }
    if (text.substr(0, 4) == "tcp:") return parse_tcp(text.substr(4), text, why);
    if (text.substr(0, 5) == "cups:") {
        Target t;
        t.kind = TargetKind::Cups;
        t.queue = std::string(text.substr(5));
        return t;
    }
    if (text.substr(0, 6) == "paper:") {
        auto path = paper_target_path(text, why);
        if (!path) return std::nullopt;
        Target t;
        t.kind = TargetKind::Paper;
        t.path = *path;
        return t;
    }
    if (!text.empty() && text.front() == '/') return parse_device(text, why);
    why =
        quoted(text) + " is not a target (file:PATH, tcp:HOST:PORT, paper:OUT.pdf, cups:QUEUE, a device path or none)";
    return std::nullopt;
}

std::unique_ptr<Channel> make_channel(const Target& target) {
    switch (target.kind) {
        case TargetKind::None: return std::make_unique<AbsentChannel>();
        case TargetKind::File: return std::make_unique<FileChannel>(target.path);
        case TargetKind::Tcp: return std::make_unique<TcpChannel>(target.host, target.port);
        case TargetKind::ParallelDevice:
            return std::make_unique<ParallelChannel>(open_lp_device(target.path), ParallelChannel::Driver::Parallel);
        case TargetKind::UsbPrinterDevice:
            return std::make_unique<ParallelChannel>(open_lp_device(target.path), ParallelChannel::Driver::Usb);
        case TargetKind::SerialDevice: return std::make_unique<SerialChannel>(target.path, false);
        case TargetKind::PseudoTerminal: return std::make_unique<SerialChannel>(target.path, true);
        case TargetKind::Cups: return cups::make_cups_channel(target.queue, target.paper);
        case TargetKind::Paper: return std::make_unique<PaperChannel>(target.path, target.paper);
    }
    return std::make_unique<AbsentChannel>();
}

}  // namespace ks::posix
