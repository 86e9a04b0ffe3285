#include "machine/posix/os/wait.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "machine/posix/os/signals.h"

namespace ks::posix {

namespace {

constexpr std::size_t MostFds = 4;

}  // namespace

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int wait_for_fds(pollfd* fds, std::size_t count, long max_wait_ns) {
    for (std::size_t i = 0; i < count; ++i) fds[i].revents = 0;
    if (signal_recorded()) return 0;
    // The signal wake-up descriptor goes with the caller's: a signal that arrived after the
    // look above has made it readable, so the poll ends at once instead of missing it.
    pollfd all[MostFds + 1];
    const std::size_t n = count < MostFds ? count : MostFds;
    for (std::size_t i = 0; i < n; ++i) all[i] = fds[i];
    all[n] = pollfd{signal_wake_fd(), POLLIN, 0};
    if (max_wait_ns < 0) max_wait_ns = 0;
    const timespec timeout{static_cast<time_t>(max_wait_ns / 1'000'000'000),
                           static_cast<long>(max_wait_ns % 1'000'000'000)};
    const int r = ppoll(all, n + 1, &timeout, nullptr);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (all[n].revents != 0) clear_signal_wake();
    int ready = 0;
    for (std::size_t i = 0; i < n; ++i) {
        fds[i].revents = all[i].revents;
        if (all[i].revents != 0) ++ready;
    }
    return ready;
}

short wait_for_fd(int fd, short events, long max_wait_ns) {
    pollfd p{fd, events, 0};
    if (wait_for_fds(&p, 1, max_wait_ns) < 0) return POLLERR;
    return p.revents;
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

}  // namespace ks::posix
