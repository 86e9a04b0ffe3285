#include "machine/posix/os/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace ks::posix {

namespace {

volatile std::sig_atomic_t arrived = 0;

// Every signal whose default action ends the process and that comes from outside: the
// program leaves by it at its next wait. SIGPIPE is ignored instead: a closed network
// printer is a write error, not the end of the program.
constexpr int EndingSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
// Faults raised by the program's own instructions (or by abort): they cannot wait.
constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// The fault handler's restore data, written before any fault can come and read only there.
char restore_bytes[512];
std::size_t restore_length = 0;
termios restore_settings{};
bool have_settings = false;

extern "C" void record_signal(int signal_number) { arrived = signal_number; }

extern "C" void restore_and_fault(int signal_number) {
    // Only async-signal-safe calls: write and tcsetattr.
    std::size_t done = 0;
    while (done < restore_length) {
        const ssize_t n = ::write(1, restore_bytes + done, restore_length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (have_settings) tcsetattr(0, TCSAFLUSH, &restore_settings);
    signal(signal_number, SIG_DFL);
    // Returning re-runs the faulting instruction under the default action; a raised signal
    // (abort, kill) is raised again.
    raise(signal_number);
}

}  // namespace

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in progress ends at once
    for (int s : EndingSignals) sigaction(s, &action, nullptr);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaction(s, &action, nullptr);
    struct sigaction fault {};
    fault.sa_handler = restore_and_fault;
    sigemptyset(&fault.sa_mask);
    fault.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int s : FaultSignals) {
        struct sigaction previous {};
        sigaction(s, nullptr, &previous);
        // A sanitizer's own fault handler is left in place: its report matters more.
        if (previous.sa_handler == SIG_DFL) sigaction(s, &fault, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

int pending_signal() { return arrived; }

void end_by_signal(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void set_fault_restore(const char* bytes, std::size_t length, const termios* settings) {
    restore_length = std::min(length, sizeof restore_bytes);
    std::copy_n(bytes, restore_length, restore_bytes);
    have_settings = settings != nullptr;
    if (settings != nullptr) restore_settings = *settings;
}

}  // namespace ks::posix
