#include "posix/ipp_printer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "posix/cups_service.h"
#include "support/poll_until.h"

namespace ks::posix::test {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* SystemBusSocket = "/run/dbus/system_bus_socket";
constexpr const char* AvahiPidFile = "/run/avahi-daemon/pid";

bool connects_unix(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool connects_tcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool avahi_running() { return run_program({"avahi-daemon", "--check"}) == 0; }

// Waits for ready() with generous patience: the machine may be loaded.
template <class F>
bool wait_until(F ready, std::chrono::seconds patience = std::chrono::seconds(30)) {
    return ks::test::poll_until(ready, patience, milliseconds(20));
}

pid_t read_pid(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = -1;
    in >> pid;
    return pid;
}

void end_process(pid_t pid, bool child) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto gone = [&] {
        if (child) return waitpid(pid, nullptr, WNOHANG) == pid;
        return kill(pid, 0) != 0;
    };
    if (!wait_until(gone, std::chrono::seconds(10))) {
        kill(pid, SIGKILL);
        if (child) waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// ---- SystemServices ----

bool SystemServices::ensure(std::string& why) {
    if (!connects_unix(SystemBusSocket)) {
        fs::create_directories("/run/dbus");
        std::string said;
        if (run_program({"dbus-daemon", "--system", "--fork", "--print-pid"}, &said) != 0) {
            why = "the system D-Bus does not start: " + said;
            return false;
        }
        dbus_pid_ = std::atoi(said.c_str());
        if (!wait_until([] { return connects_unix(SystemBusSocket); })) {
            why = "the system D-Bus does not answer on " + std::string(SystemBusSocket);
            return false;
        }
    }
    if (!avahi_running()) {
        std::string said;
        if (run_program({"avahi-daemon", "--daemonize", "--no-drop-root"}, &said) != 0 &&
            run_program({"avahi-daemon", "--daemonize"}, &said) != 0) {
            why = "avahi-daemon does not start: " + said;
            return false;
        }
        avahi_started_ = true;
        if (!wait_until(avahi_running)) {
            why = "avahi-daemon does not come up";
            return false;
        }
    }
    return true;
}

SystemServices::~SystemServices() {
    if (avahi_started_) end_process(read_pid(AvahiPidFile), false);
    if (dbus_pid_ > 0) {
        end_process(dbus_pid_, false);
        ::unlink(SystemBusSocket);
        ::unlink("/run/dbus/pid");
    }
}

// ---- IppEverywherePrinter ----

IppEverywherePrinter::IppEverywherePrinter(Options options) : options_(std::move(options)) {
    if (options_.name.empty()) options_.name = "Keystrike test printer " + std::to_string(getpid());
}

IppEverywherePrinter::IppEverywherePrinter() : IppEverywherePrinter(Options{}) {}

IppEverywherePrinter::~IppEverywherePrinter() { stop(); }

bool IppEverywherePrinter::possible(std::string& why) {
    for (const char* program : {"/usr/sbin/ippeveprinter", "/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon"}) {
        if (access(program, X_OK) != 0) {
            why = std::string(program) + " is not installed (tools/install-deps)";
            return false;
        }
    }
    if (geteuid() != 0 && !connects_unix(SystemBusSocket)) {
        why = "the system D-Bus is not running, and only root may start it";
        return false;
    }
    return true;
}

std::string IppEverywherePrinter::uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print"; }

bool IppEverywherePrinter::start(std::string& why) {
    if (pid_ > 0) return true;
    if (!possible(why) || !services_.ensure(why)) return false;
    fs::create_directories(dir_.file("spool"));
    // A port taken between the asking and the binding makes it end at once: another is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_loopback_port();
        if (port_ == 0) {
            why = "no free loopback port";
            return false;
        }
        const std::string spool = dir_.file("spool");
        const std::string log = dir_.file("printer.log");
        const std::string port = std::to_string(port_);
        std::vector<std::string> args = {"/usr/sbin/ippeveprinter", "-d", spool, "-k", "-f",
                                         "application/pdf",         "-p", port,  "-n", "localhost"};
        if (!options_.advertise) args.insert(args.end(), {"-r", "off"});
        args.push_back(options_.name);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            why = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        if (pid == 0) {
            send_child_output_to(log.c_str());
            execv(argv[0], argv.data());
            _exit(127);
        }
        pid_ = pid;
        bool ended = false;
        const bool up = wait_until([&] {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ended = true;
                return true;
            }
            return connects_tcp(port_);
        });
        if (up && !ended) return true;
        if (!ended) {
            stop();
            why = "ippeveprinter did not answer on port " + std::to_string(port_) + ": " + this->log();
            return false;
        }
        pid_ = -1;
        why = "ippeveprinter ended at start-up: " + this->log();
    }
    return false;
}

void IppEverywherePrinter::stop() {
    if (pid_ <= 0) return;
    end_process(pid_, true);
    pid_ = -1;
}

std::vector<std::string> IppEverywherePrinter::wait_for_documents(size_t count, milliseconds patience) const {
    std::vector<std::string> files;
    ks::test::poll_until(
        [&] {
            files = PrivateCups::wait_for_files(dir_.file("spool"), count, std::chrono::seconds(2));
            // Whole: as many as asked for, and every one reads as a PDF.
            return files.size() >= count &&
                   std::all_of(files.begin(), files.end(), [](const std::string& f) { return pdf_page_count(f) > 0; });
        },
        patience, milliseconds(100));
    // Oldest first: ippeveprinter names each after its job number.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::atoi(fs::path(a).filename().c_str()) < std::atoi(fs::path(b).filename().c_str());
    });
    return files;
}

}  // namespace ks::posix::test
