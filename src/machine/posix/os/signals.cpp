#include "machine/posix/os/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace ks::posix {

namespace {

volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t stop_asked = 0;

// The wake-up pipe: each recorded signal writes a byte to it.
int wake_read = -1;
int wake_write = -1;

// The handlers that wake_on_signal runs first, by signal number.
struct sigaction chained[_NSIG];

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

void wake() {
    const int saved = errno;
    if (wake_write >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake_write, &byte, 1);  // a full pipe is awake already
    }
    errno = saved;
}

extern "C" void record_signal(int signal_number) {
    arrived = signal_number;
    wake();
}

extern "C" void record_stop(int) {
    stop_asked = 1;
    wake();
}

extern "C" void chain_and_wake(int signal_number, siginfo_t* info, void* context) {
    const struct sigaction& previous = chained[signal_number];
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal_number, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal_number);
    }
    wake();
}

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
    if (wake_read < 0) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            wake_read = fds[0];
            wake_write = fds[1];
        }
    }
    struct sigaction action {};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in progress ends at once
    for (int s : EndingSignals) sigaction(s, &action, nullptr);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaction(s, &action, nullptr);
    // Installed before the terminal session starts, so that ncurses leaves SIGTSTP alone (it
    // would otherwise hold it off around every screen update).
    struct sigaction stop {};
    stop.sa_handler = record_stop;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGTSTP, &stop, nullptr);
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

int take_signal() {
    const int s = arrived;
    arrived = 0;
    return s;
}

bool take_stop_request() {
    if (stop_asked == 0) return false;
    stop_asked = 0;
    return true;
}

bool signal_recorded() { return arrived != 0 || stop_asked != 0; }

void stop_until_continued() {
    struct sigaction ours {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGTSTP, &fallback, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // the process stops here; SIGCONT goes on
    sigaction(SIGTSTP, &ours, nullptr);
}

int signal_wake_fd() { return wake_read; }

void clear_signal_wake() {
    if (wake_read < 0) return;
    char bytes[64];
    while (::read(wake_read, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
    }
}

void wake_on_signal(int signal_number) {
    if (signal_number <= 0 || signal_number >= _NSIG) return;
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0) return;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction == chain_and_wake) return;  // already
    chained[signal_number] = previous;
    struct sigaction action = previous;
    action.sa_sigaction = chain_and_wake;
    action.sa_flags = (previous.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
    sigaction(signal_number, &action, nullptr);
}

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
