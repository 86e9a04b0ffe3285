// The keyboard buffer: a fixed ring of typed keys, as the PC's BIOS keeps one. When it is full
// the terminal is not read, so keys typed ahead wait in the terminal's own buffer and none is
// lost; nothing is allocated however much is typed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ks::posix {

struct QueuedKey {
    uint16_t key_word = 0;
    uint8_t shift = 0;    // shift-flag bits of the modifiers held (NumLock not included)
    bool stored = false;  // put there by the program (keyboard_store), not typed
};

class KeyRing {
public:
    static constexpr std::size_t Capacity = 16;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == Capacity; }
    std::size_t size() const { return count_; }

    // false when the ring is full (the key is not taken).
    bool push(QueuedKey key) {
        if (full()) return false;
        keys_[(first_ + count_) % Capacity] = key;
        ++count_;
        return true;
    }
    // Only when not empty.
    const QueuedKey& front() const { return keys_[first_]; }
    void pop() {
        if (empty()) return;
        first_ = (first_ + 1) % Capacity;
        --count_;
    }
    void clear() { first_ = count_ = 0; }

private:
    std::array<QueuedKey, Capacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace ks::posix
