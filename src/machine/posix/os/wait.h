// Waiting without burning the CPU: against a monotonic deadline, on a file descriptor or not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks::posix {

// Nanoseconds on the monotonic clock.
int64_t monotonic_ns();

// Waits until fd has one of the poll events or max_wait_ns has passed (a signal ends the wait
// early). fd < 0: just sleeps. Gives the events that arrived, 0 when none did.
short wait_for_fd(int fd, short events, long max_wait_ns);

void sleep_ns(long ns);

// As wait_for_fd, for the long sleeps of an idle program: a signal that arrives at any moment
// before or during the wait ends it (the ending signals are recorded by their handler, which
// pending_signal reads), so a sleep never outlasts a signal that the caller must act on.
short sleep_on_fd(int fd, short events, long max_wait_ns);

// Writes all the bytes to fd, going on after a signal interrupts the write. False when the fd
// takes no more (closed, an error).
bool write_all(int fd, const char* bytes, std::size_t length);

inline constexpr long OneMillisecond = 1'000'000;

}  // namespace ks::posix
