// Signals whose default action ends the process. The asynchronous ones (SIGTERM, SIGHUP when
// the terminal closes, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals and the
// rest): the handler only records the signal; the machine notices it at its next wait, restores
// the terminal and then ends by the same signal, so the parent sees 128+N. The faults that
// cannot wait (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) put the terminal's
// modes back from the handler itself, with the bytes and settings recorded by
// set_fault_restore, and then take their default action.
#pragma once

#include <termios.h>

#include <cstddef>

namespace ks::posix {

void install_signal_handlers();
// The signal that arrived, or 0.
int pending_signal();
// Ends the process by the signal, as if the handler had not been installed.
[[noreturn]] void end_by_signal(int signal_number);

// What a fault handler writes to the terminal (the strings that leave the alternate screen and
// the program's modes) and the terminal settings it puts back. Empty bytes: nothing to restore.
void set_fault_restore(const char* bytes, std::size_t length, const termios* settings);

}  // namespace ks::posix
