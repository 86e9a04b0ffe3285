// Tells when the program has given up on a printer byte and turned to the user, so that the
// busy prompt answers only keys pressed after it is shown (a paste of eight lines must not
// answer "continue" eight times, nor F7 wait behind it).
//
// The machine sees only the port services, so it keeps the count the program keeps: a
// status that is not ready counts 1, a failed attempt 2000, a byte taken (or a port programmed
// afresh) starts again from 0. The program gives up on a byte only once that count has passed
// 5000, and reads no key while it still tries to send one: a key read after the count has
// passed 5000 is the busy prompt's. A port that fails its probe when it is programmed (2000)
// does not count as a give-up.
#pragma once

#include <cstdint>

namespace ks::posix {

class GiveUpWatch {
public:
    static constexpr uint32_t GiveUpCount = 5000;

    void not_ready() { add(1); }
    void failed() { add(2000); }
    void taken() { count_ = 0; }

    // True once for each give-up: the first key service called after it.
    bool prompt_shown() {
        if (count_ <= GiveUpCount) return false;
        count_ = 0;
        return true;
    }

private:
    void add(uint32_t n) { count_ = count_ > UINT32_MAX - n ? UINT32_MAX : count_ + n; }
    uint32_t count_ = 0;
};

}  // namespace ks::posix
