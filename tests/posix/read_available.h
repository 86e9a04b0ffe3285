// Reading what a printer's end of a pty or a socket has been sent.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace ks::posix::test {

// Reads what has arrived on fd, waiting up to `patience` for the first byte and a tenth of a
// second of quiet after the last.
inline std::string read_available(int fd, std::chrono::milliseconds patience) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    int timeout = static_cast<int>(patience.count());
    while (poll(&p, 1, timeout) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
        timeout = 100;
    }
    return got;
}

}  // namespace ks::posix::test
