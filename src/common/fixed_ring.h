// A queue of at most N items in a fixed ring: nothing is allocated however much passes through.
#pragma once

#include <array>
#include <cstddef>

namespace ks {

template <typename T, std::size_t N>
class FixedRing {
public:
    static constexpr std::size_t Capacity = N;

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == Capacity; }
    std::size_t size() const { return count_; }

    // false when the ring is full (the item is not taken).
    bool push(const T& item) {
        if (full()) return false;
        items_[(first_ + count_) % Capacity] = item;
        ++count_;
        return true;
    }
    // Only when not empty.
    const T& front() const { return items_[first_]; }
    void pop() {
        if (empty()) return;
        first_ = (first_ + 1) % Capacity;
        --count_;
    }
    // The item at position i from the front, i below size().
    const T& at(std::size_t i) const { return items_[(first_ + i) % Capacity]; }
    void clear() { first_ = count_ = 0; }

private:
    std::array<T, Capacity> items_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace ks
