// The keys typed ahead of the busy prompt: taken from the BIOS when the prompt is shown, so that
// the prompt answers only keys pressed after it, and handed out in order once typing goes on.
#pragma once

#include <array>
#include <cstddef>

#include "keyboard/key_codes.h"

namespace ks {

class HeldKeys {
public:
    // Far more than a few seconds of typing, or a paste of a few pages.
    static constexpr std::size_t Capacity = 4096;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == Capacity; }
    std::size_t size() const { return count_; }

    // false when the queue is full (the key is not taken).
    bool push(KeyCode code) {
        if (full()) return false;
        keys_[(first_ + count_) % Capacity] = code;
        ++count_;
        return true;
    }
    // Only when not empty.
    KeyCode pop() {
        const KeyCode code = keys_[first_];
        first_ = (first_ + 1) % Capacity;
        --count_;
        return code;
    }
    // The key at position i from the front, i below size().
    KeyCode at(std::size_t i) const { return keys_[(first_ + i) % Capacity]; }
    void clear() { first_ = count_ = 0; }

private:
    std::array<KeyCode, Capacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace ks
