// Signals that end the program (SIGTERM, SIGHUP when the terminal closes, SIGINT, SIGQUIT):
// the handler only records the signal; the machine notices it at its next wait, restores the
// terminal and then ends by the same signal.
#pragma once

namespace ks::posix {

void install_signal_handlers();
// The signal that arrived, or 0.
int pending_signal();
// Ends the process by the signal, as if the handler had not been installed.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace ks::posix
