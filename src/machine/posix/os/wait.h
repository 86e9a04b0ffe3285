// Waiting without burning the CPU: against a monotonic deadline, on file descriptors or not.
// Every wait ends early when a signal arrives that the program acts on (see signals.h), and
// does not begin while one is recorded.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

namespace ks::posix {

// Nanoseconds on the monotonic clock.
int64_t monotonic_ns();

// Waits until one of the fds has one of its events, a signal arrives or max_wait_ns has passed.
// Entries with fd < 0 are left out; with none, it just sleeps. Each entry's revents tells what
// arrived; the result is how many have some (0: none, -1: the poll failed).
int wait_for_fds(pollfd* fds, std::size_t count, long max_wait_ns);

// The same for one fd (fd < 0: just sleeps). Gives the events that arrived, 0 when none did.
short wait_for_fd(int fd, short events, long max_wait_ns);

void sleep_ns(long ns);

// Writes all the bytes to fd, going on after a signal interrupts the write. False when the fd
// takes no more (closed, an error).
bool write_all(int fd, const char* bytes, std::size_t length);

inline constexpr long OneMillisecond = 1'000'000;

}  // namespace ks::posix
