// The typing-run frame: the resume point of the active typing run, to which abort_typing_run
// returns from anywhere inside it, and the point inside the run where it goes on after the
// printer was changed under a byte it could not send (carry_on). The frames they unwind hold
// nothing that needs a destructor.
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
        can_carry_on_ = false;
    }

    bool active() const { return active_; }

    // Inside a run: runs body; when carry_on is called from inside it, everything body was
    // doing is abandoned, changed() runs and body runs again.
    template <typename Body, typename Changed>
    void run_carrying_on(Body&& body, Changed&& changed) {
        if (setjmp(carry_on_) != 0) changed();
        can_carry_on_ = true;
        body();
        can_carry_on_ = false;
    }

    bool can_carry_on() const { return can_carry_on_; }

    // Abandons every call made since run_carrying_on's body began and goes on with changed().
    [[noreturn]] void carry_on() {
        if (!can_carry_on_) std::abort();
        std::longjmp(carry_on_, 1);
    }

    // Abandons every call made since run() began; run() then returns normally. Outside a run
    // there is no resume point to go back to.
    [[noreturn]] void abort_typing_run() {
        if (!active_) std::abort();
        std::longjmp(resume_, 1);
    }

private:
    std::jmp_buf resume_{};
    std::jmp_buf carry_on_{};
    bool active_ = false;
    bool can_carry_on_ = false;
};

}  // namespace ks
