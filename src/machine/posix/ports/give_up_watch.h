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
#include <optional>

namespace ks::posix {

class GiveUpWatch {
public:
    static constexpr uint32_t GiveUpCount = 5000;

    // Port numbers as the program counts them: 0-3 LPT1-LPT4, 4-7 COM1-COM4.
    void not_ready(uint8_t port) { add(port, 1); }
    void failed(uint8_t port) { add(port, 2000); }
    void taken(uint8_t port) {
        port_ = port;
        count_ = 0;
        gave_up_ = false;
    }

    // True once for each give-up: the first key service called after it.
    bool prompt_shown() {
        if (count_ <= GiveUpCount) return false;
        count_ = 0;
        gave_up_ = true;
        return true;
    }

    // The port the program sent to last, and whether it gave up on that port's last byte
    // (the run then ended at the busy prompt).
    std::optional<uint8_t> last_port() const { return port_; }
    bool gave_up() const { return gave_up_ || count_ > GiveUpCount; }

private:
    void add(uint8_t port, uint32_t n) {
        port_ = port;
        count_ = count_ > UINT32_MAX - n ? UINT32_MAX : count_ + n;
    }
    uint32_t count_ = 0;
    bool gave_up_ = false;
    std::optional<uint8_t> port_;
};

}  // namespace ks::posix
