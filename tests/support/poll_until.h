// Waiting on what a test can observe: poll_until checks a condition until it holds or the
// patience runs out, resting briefly between checks. A condition that holds costs no wait, so
// the patience can be generous: a machine under load may run many times slower than an idle
// one, and a test that waits on a guess fails there.
#pragma once

#include <chrono>
#include <thread>

namespace ks::test {

// The patience for something a program does at once: start, draw, answer a key.
inline constexpr std::chrono::milliseconds Patience{20000};

// True once condition() holds; false if it still does not when patience has run out.
template <typename Condition>
bool poll_until(Condition&& condition, std::chrono::milliseconds patience = Patience,
                std::chrono::milliseconds rest = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(rest);
    }
}

}  // namespace ks::test
