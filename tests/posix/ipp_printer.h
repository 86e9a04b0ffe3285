// A real IPP Everywhere printer for a test: Debian's ippeveprinter on a free loopback port of
// its own, keeping every document it receives (after any print service's filters) in a
// throwaway folder, stopped with the object. ippeveprinter will not start without the system
// D-Bus and avahi-daemon: those are started when they are not running, and what was started
// here is stopped again with the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "posix/binary.h"

namespace ks::posix::test {

// The system D-Bus and avahi-daemon, for as long as the object lives: started where they are
// not running (and then stopped again), left alone where they are.
class SystemServices {
public:
    SystemServices() = default;
    ~SystemServices();
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    // Both running; on failure, why says what went wrong.
    bool ensure(std::string& why);

private:
    pid_t dbus_pid_ = -1;  // the bus started here
    bool avahi_started_ = false;
};

class IppEverywherePrinter {
public:
    struct Options {
        // The name it prints under and advertises (DNS-SD); unique to the test run by default.
        std::string name;
        // Off: the printer is not advertised on DNS-SD.
        bool advertise = false;
    };

    IppEverywherePrinter();
    explicit IppEverywherePrinter(Options options);
    ~IppEverywherePrinter();
    IppEverywherePrinter(const IppEverywherePrinter&) = delete;
    IppEverywherePrinter& operator=(const IppEverywherePrinter&) = delete;

    // Can this machine run it? If not, why says what is missing.
    static bool possible(std::string& why);
    // Starts it and waits until it answers; on failure, why says what went wrong.
    bool start(std::string& why);
    void stop();

    int port() const { return port_; }
    const std::string& name() const { return options_.name; }
    // ipp://localhost:PORT/ipp/print
    std::string uri() const;
    // The documents it has received, oldest first, once at least count are there and whole.
    std::vector<std::string> wait_for_documents(size_t count,
                                                std::chrono::milliseconds patience = std::chrono::seconds(60)) const;
    // The printer's own log, for a failure's message.
    std::string log() const { return dir_.read("printer.log"); }

private:
    Options options_;
    TempDir dir_;
    SystemServices services_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A TCP port on the loopback address that nothing listens on at the moment of asking.
int free_loopback_port();

}  // namespace ks::posix::test
