/*
 * Edits text by moving the two edges of one gap, so only the bytes that cross the cursor are
 * copied. The capacity starts at 0, so reset must run before insert can take anything. Counting
 * columns and copying out go through byte_at, which hides the gap.
 */
#include "editor/field_text.h"

namespace ks {

void FieldText::reset(uint8_t capacity) {
    capacity_ = capacity < WorkSize ? capacity : WorkSize - 1;
    gap_start_ = 0;
    gap_end_ = WorkSize;
}

uint8_t FieldText::char_columns(uint8_t i) const {
    const uint8_t first = byte_at(i);
    if (first == ExtendedMarker) return 1;
    return first < 0x20 ? 2 : 1;  // a control character shows as ^ and its letter
}

uint16_t FieldText::columns(uint8_t from, uint8_t to) const {
    uint16_t total = 0;
    // Stepping by whole characters keeps the inner bytes of an extended character, which may be
    // below 20h, from being counted as two-column control characters.
    for (uint8_t i = from; i < to; i = static_cast<uint8_t>(i + char_bytes(i))) total += char_columns(i);
    return total;
}

bool FieldText::insert(const uint8_t* bytes, uint8_t n) {
    if (n > free_bytes()) return false;
    for (uint8_t k = 0; k < n; ++k) work_[gap_start_++] = bytes[k];
    return true;
}

uint8_t FieldText::bytes_before() const {
    if (gap_start_ == 0) return 0;
    return work_[gap_start_ - 1] == ExtendedMarker ? ExtendedBytes : 1;
}

uint8_t FieldText::bytes_after() const {
    if (gap_end_ == WorkSize) return 0;
    return work_[gap_end_] == ExtendedMarker ? ExtendedBytes : 1;
}

bool FieldText::move_left() {
    const uint8_t n = bytes_before();
    if (n == 0) return false;
    // Copying the last byte first keeps the order, even when the gap is one byte and the character
    // four.
    for (uint8_t k = 0; k < n; ++k) work_[--gap_end_] = work_[--gap_start_];
    return true;
}

bool FieldText::move_right() {
    const uint8_t n = bytes_after();
    if (n == 0) return false;
    for (uint8_t k = 0; k < n; ++k) work_[gap_start_++] = work_[gap_end_++];
    return true;
}

uint8_t FieldText::copy_out(uint8_t* out) const {
    const uint8_t n = length();
    for (uint8_t i = 0; i < n; ++i) out[i] = byte_at(i);
    out[n] = 0;
    return n;
}

}  // namespace ks
