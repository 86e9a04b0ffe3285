// Host paths and names in fixed buffers, so that a DOS path is resolved without the heap. A
// text that does not fit is marked too long and then names nothing: its c_str() is empty, so
// every host call on it fails as one on a missing name does.
#pragma once

#include <limits.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace ks {

template <std::size_t Capacity>
class FixedText {
public:
    FixedText() = default;
    FixedText(std::string_view text) { append(text); }  // NOLINT: a string_view converts

    FixedText& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    FixedText& operator+=(char c) {
        append(std::string_view(&c, 1));
        return *this;
    }
    friend FixedText operator+(FixedText a, std::string_view b) { return a += b; }
    friend FixedText operator+(FixedText a, char c) { return a += c; }

    const char* c_str() const { return too_long_ ? "" : text_.data(); }
    std::string_view view() const { return {text_.data(), size_}; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    bool too_long() const { return too_long_; }
    // Keeps the first `size` bytes.
    void shorten(std::size_t size) {
        if (size >= size_) return;
        size_ = size;
        text_[size_] = '\0';
    }

private:
    void append(std::string_view text) {
        if (too_long_ || text.size() > Capacity - 1 - size_) {
            too_long_ = true;
            return;
        }
        std::memcpy(text_.data() + size_, text.data(), text.size());
        size_ += text.size();
        text_[size_] = '\0';
    }

    std::array<char, Capacity> text_{};
    std::size_t size_ = 0;
    bool too_long_ = false;
};

using HostPath = FixedText<PATH_MAX>;
using HostName = FixedText<NAME_MAX + 1>;

// Directories below drive C:'s root, as a relative host path ("A/B"), one name at a time.
class DirList {
public:
    bool empty() const { return path_.empty(); }
    void push_back(std::string_view name) {
        if (!path_.empty()) path_ += '/';
        path_ += name;
    }
    void pop_back() {
        const std::size_t slash = path_.view().rfind('/');
        path_.shorten(slash == std::string_view::npos ? 0 : slash);
    }
    const HostPath& path() const { return path_; }

private:
    HostPath path_;
};

}  // namespace ks
