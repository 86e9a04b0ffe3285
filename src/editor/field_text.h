// FieldText: the field editor's text as a gap buffer in an 80-byte work area.
//
// The bytes before the cursor sit at the start of the work area, the bytes after the cursor
// at its end, and the free gap lies between them. The text is made of characters:
//   20h-7Eh (and other bytes a caller hands in)  a plain character, one byte, one column
//   01h-1Fh                                      a control character, one byte, two columns
//   C0h, character number, set number, C0h       an ExtendedChar, four bytes, one column
// C0h occurs only as the marker at both ends of an ExtendedChar, so a character is always
// recognised from either side. Every operation moves, inserts or removes whole characters.
#pragma once

#include <array>
#include <cstdint>

namespace ks {

inline constexpr uint8_t ExtendedMarker = 0xC0;
inline constexpr uint8_t ExtendedBytes = 4;

class FieldText {
public:
    static constexpr uint8_t WorkSize = 80;

    // Empties the text; at most capacity bytes (below WorkSize) can be held.
    void reset(uint8_t capacity);

    uint8_t capacity() const { return capacity_; }
    uint8_t length() const { return static_cast<uint8_t>(gap_start_ + (WorkSize - gap_end_)); }
    uint8_t free_bytes() const { return static_cast<uint8_t>(capacity_ - length()); }
    // The cursor as a byte index into the text.
    uint8_t cursor() const { return gap_start_; }
    bool at_start() const { return gap_start_ == 0; }
    bool at_end() const { return gap_end_ == WorkSize; }

    // The byte at index i of the text (0 to length - 1), wherever the gap lies.
    uint8_t byte_at(uint8_t i) const { return work_[i < gap_start_ ? i : gap_end_ + (i - gap_start_)]; }
    // Bytes and display columns of the character that starts at index i.
    uint8_t char_bytes(uint8_t i) const { return byte_at(i) == ExtendedMarker ? ExtendedBytes : 1; }
    uint8_t char_columns(uint8_t i) const;
    // Display columns of the text before the cursor.
    uint16_t columns_before_cursor() const { return columns(0, gap_start_); }

    // Inserts one character of n bytes before the cursor, which moves past it; false (and no
    // change) when fewer than n bytes are free.
    bool insert(const uint8_t* bytes, uint8_t n);
    // The byte size of the character before and after the cursor; 0 at either end.
    uint8_t bytes_before() const;
    uint8_t bytes_after() const;
    void remove_before() { gap_start_ = static_cast<uint8_t>(gap_start_ - bytes_before()); }
    void remove_after() { gap_end_ = static_cast<uint8_t>(gap_end_ + bytes_after()); }
    void remove_all_after() { gap_end_ = WorkSize; }
    // One character across the cursor; false at the end it would pass.
    bool move_left();
    bool move_right();
    void move_to_start() {
        while (move_left()) {
        }
    }
    void move_to_end() {
        while (move_right()) {
        }
    }

    // Writes the whole text and a NUL to out (capacity + 1 bytes); gives its length.
    uint8_t copy_out(uint8_t* out) const;

private:
    uint16_t columns(uint8_t from, uint8_t to) const;

    std::array<uint8_t, WorkSize> work_{};
    uint8_t capacity_ = 0;
    uint8_t gap_start_ = 0;
    uint8_t gap_end_ = WorkSize;
};

}  // namespace ks
