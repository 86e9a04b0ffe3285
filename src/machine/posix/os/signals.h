// Signals whose default action ends the process. The asynchronous ones (SIGTERM, SIGHUP when
// the terminal closes, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time signals and the
// rest): the handler only records the signal; the machine notices it at its next wait, restores
// the terminal and then ends by the same signal, so the parent sees 128+N. The faults that
// cannot wait (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP) put the terminal's
// modes back from the handler itself, with the bytes and settings recorded by
// set_fault_restore, and then take their default action.
//
// SIGTSTP (a stop asked for from outside: in raw mode the terminal's suspend key is off) is
// recorded the same way; the machine puts the terminal back, stops, and sets the terminal up
// again when it is continued.
//
// Every recorded signal also makes the wake-up descriptor readable, so a wait that polls it
// ends even when the signal came between the caller's look and the wait (no signal mask is
// changed around the waits).
#pragma once

#include <termios.h>

#include <cstddef>

namespace ks::posix {

void install_signal_handlers();
// The ending signal that arrived, or 0; it is then no longer recorded (the waits of the
// shutdown that follows take their time).
int take_signal();
// Ends the process by the signal, as if the handler had not been installed.
[[noreturn]] void end_by_signal(int signal_number);

// True once for each SIGTSTP that arrived.
bool take_stop_request();
// Whether a signal is recorded that the machine has still to act on (an ending one or a stop):
// a wait that begins then ends at once.
bool signal_recorded();
// Stops the process as SIGTSTP's default action does; returns once it is continued.
void stop_until_continued();

// Readable once a signal has arrived that a wait must end for; -1 before the handlers are
// installed. clear_signal_wake empties it (the recorded signal stays recorded).
int signal_wake_fd();
void clear_signal_wake();
// The handler already installed for the signal (ncurses' own, for SIGWINCH) runs as before
// and then makes the wake-up descriptor readable too.
void wake_on_signal(int signal_number);

// What a fault handler writes to the terminal (the strings that leave the alternate screen and
// the program's modes) and the terminal settings it puts back. Empty bytes: nothing to restore.
void set_fault_restore(const char* bytes, std::size_t length, const termios* settings);

}  // namespace ks::posix
