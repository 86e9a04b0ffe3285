// Tells whether the program has given up on a printer byte and turned to the user (the busy
// prompt), so that a run that ends there can name the port.
//
// The machine sees only the port services, so it keeps the count the program keeps: a
// status that is not ready counts 1, a failed attempt 2000, a byte taken (or a port programmed
// afresh) starts again from 0. The program gives up on a byte only once that count has passed
// 5000. A port that fails its probe when it is programmed (2000) does not count as a give-up.
#pragma once

#include <cstdint>
#include <optional>

namespace ks::posix {

class GiveUpWatch {
public:
    static constexpr uint32_t GiveUpCount = 5000;

    // Port numbers as the program counts them: 0-3 LPT1-LPT4, 4-7 COM1-COM4. Each gives true
    // when the program gives up on the byte at this outcome (it shows the busy prompt and
    // counts afresh).
    bool not_ready(uint8_t port) { return add(port, 1); }
    bool failed(uint8_t port) { return add(port, 2000); }
    void taken(uint8_t port) {
        port_ = port;
        count_ = 0;
        gave_up_ = false;
    }

    // How many more polls that find the port not ready the program makes before it gives up.
    uint32_t polls_left() const { return count_ > GiveUpCount ? 0 : GiveUpCount + 1 - count_; }

    // The port the program sent to last, and whether it gave up on that port's last byte
    // (the run then ended at the busy prompt).
    std::optional<uint8_t> last_port() const { return port_; }
    bool gave_up() const { return gave_up_; }

private:
    bool add(uint8_t port, uint32_t n) {
        port_ = port;
        if (count_ > GiveUpCount) {
            count_ = 0;
            gave_up_ = true;
            return true;
        }
        count_ += n;
        return false;
    }
    uint32_t count_ = 0;
    bool gave_up_ = false;
    std::optional<uint8_t> port_;
};

}  // namespace ks::posix
