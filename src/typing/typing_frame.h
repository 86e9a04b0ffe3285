// The typing-run frame: the resume point of the active typing run, to which abort_typing_run
// returns from anywhere inside it. The frames it unwinds hold nothing that needs a destructor.
#pragma once

#include <csetjmp>
#include <cstdlib>

namespace ks {

class TypingFrame {
public:
    // Runs body() as a typing run; returns when body returns or when abort_typing_run() is
    // called from inside it. Runs do not nest.
    template <typename Body>
    void run(Body&& body) {
        active_ = true;
        if (setjmp(resume_) == 0) body();
        active_ = false;
    }

    bool active() const { return active_; }

    // Abandons every call made since run() began; run() then returns normally. Outside a run
    // there is no resume point to go back to.
    [[noreturn]] void abort_typing_run() {
        if (!active_) std::abort();
        std::longjmp(resume_, 1);
    }

private:
    std::jmp_buf resume_{};
    bool active_ = false;
};

}  // namespace ks
