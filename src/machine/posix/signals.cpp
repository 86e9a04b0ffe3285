#include "machine/posix/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace ks::posix {

namespace {

volatile std::sig_atomic_t arrived = 0;

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

extern "C" void record_signal(int signal_number) { arrived = signal_number; }

}  // namespace

void install_signal_handlers() {
    struct sigaction action{};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait in progress ends at once
    for (int s : EndingSignals) sigaction(s, &action, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

int pending_signal() { return arrived; }

void end_by_signal(int signal_number) {
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal_number, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

}  // namespace ks::posix
