#include "machine/posix/os/wait.h"

#include <poll.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <ctime>

#include "machine/posix/os/signals.h"

namespace ks::posix {

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

short wait_for_fd(int fd, short events, long max_wait_ns) {
    const int64_t deadline = monotonic_ns() + max_wait_ns;
    // The fd is asked at least once, so that a wait of 0 tells what stands now.
    for (bool first = true;; first = false) {
        int64_t left = deadline - monotonic_ns();
        if (left <= 0 && !first) return 0;
        if (left < 0) left = 0;
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        if (fd < 0) {
            if (nanosleep(&timeout, nullptr) == 0) return 0;
            if (errno == EINTR) return 0;
            continue;
        }
        pollfd p{fd, events, 0};
        const int r = ppoll(&p, 1, &timeout, nullptr);
        if (r > 0) return p.revents;
        if (r == 0 || errno == EINTR) return 0;
        return POLLERR;
    }
}

bool write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void sleep_ns(long ns) { wait_for_fd(-1, 0, ns); }

short sleep_on_fd(int fd, short events, long max_wait_ns) {
    // Signals are held back from the check of the recorded signal until ppoll, which lets
    // them in atomically: one that arrives in between ends the wait instead of being missed.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    short events_seen = 0;
    if (pending_signal() == 0) {
        const timespec timeout{static_cast<time_t>(max_wait_ns / 1'000'000'000),
                               static_cast<long>(max_wait_ns % 1'000'000'000)};
        pollfd p{fd, events, 0};
        const int r = ppoll(&p, 1, &timeout, &old);
        if (r > 0) events_seen = p.revents;
        else if (r < 0 && errno != EINTR) events_seen = POLLERR;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return events_seen;
}

}  // namespace ks::posix
