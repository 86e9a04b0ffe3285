/*
 * Converts between code-page bytes and character codes with two constant tables, one for the bytes
 * below the printable ASCII range and one for those above it. A byte is converted by indexing,
 * with the table's first byte subtracted; a character is converted back by searching the same
 * tables, so the two directions cannot disagree. Plain characters bypass the tables, and whatever
 * has no counterpart gives an empty result.
 */
#include "keyboard/extended_chars.h"

namespace ks {

namespace {

// clang-format off
// Table A: code-page bytes 01h-1Fh.
// set,number, eight to a row                                                  first byte of the row
constexpr uint8_t TableAFirst = 0x01;
// The position of an entry is its byte, so adding or removing one shifts all that follow. The
// first row has seven entries because the table starts at 01h: byte 15h is index 20, the sixth
// entry of row 10h, {4, 6}.
constexpr std::array<CharPair, 31> TableA = {{
             {5, 7},   {5, 8},   {5, 0},   {5, 1},   {5, 2},   {5, 3},   {4, 0},  // 01h
    {5, 18},  {4, 1},   {5, 19},  {5, 4},   {5, 5},   {5, 9},   {5, 10},  {5, 6},  // 08h
    {6, 27},  {6, 28},  {6, 26},  {5, 13},  {4, 5},   {4, 6},   {5, 11},  {5, 15},  // 10h
    {6, 23},  {6, 24},  {6, 21},  {6, 22},  {5, 17},  {6, 25},  {6, 29},  {6, 30},  // 18h
}};
static_assert(TableAFirst + TableA.size() - 1 == 0x1F);

// Table B: code-page bytes 7Fh-FEh.
// set,number, eight to a row                                                  first byte of the row
constexpr uint8_t TableBFirst = 0x7F;
constexpr std::array<CharPair, 128> TableB = {{
                                                                   {5, 12},   // 7Fh
    {1, 38},  {1, 71},  {1, 41},  {1, 29},  {1, 31},  {1, 33},  {1, 35},  {1, 39},  // 80h
    {1, 43},  {1, 45},  {1, 47},  {1, 53},  {1, 51},  {1, 55},  {1, 30},  {1, 34},  // 88h
    {1, 40},  {1, 37},  {1, 36},  {1, 61},  {1, 63},  {1, 65},  {1, 69},  {1, 73},  // 90h
    {1, 139}, {1, 62},  {1, 70},  {4, 19},  {4, 11},  {4, 12},  {4, 13},  {4, 14},  // 98h
    {1, 27},  {1, 49},  {1, 59},  {1, 67},  {1, 57},  {1, 56},  {4, 15},  {4, 16},  // A0h
    {4, 8},   {5, 16},  {6, 20},  {4, 17},  {4, 18},  {4, 7},   {4, 9},   {4, 10},  // A8h
    {3, 0},   {3, 1},   {3, 2},   {3, 9},   {3, 16},  {3, 40},  {3, 44},  {3, 35},  // B0h
    {3, 31},  {3, 27},  {3, 20},  {3, 22},  {3, 23},  {3, 36},  {3, 32},  {3, 11},  // B8h
    {3, 13},  {3, 17},  {3, 15},  {3, 14},  {3, 8},   {3, 18},  {3, 38},  {3, 42},  // C0h
    {3, 24},  {3, 21},  {3, 28},  {3, 26},  {3, 25},  {3, 19},  {3, 29},  {3, 45},  // C8h
    {3, 41},  {3, 43},  {3, 39},  {3, 37},  {3, 33},  {3, 30},  {3, 34},  {3, 46},  // D0h
    {3, 47},  {3, 12},  {3, 10},  {3, 3},   {3, 7},   {3, 4},   {3, 6},   {3, 5},  // D8h
    {8, 1},   {1, 23},  {8, 6},   {8, 33},  {8, 36},  {8, 37},  {8, 25},  {8, 41},  // E0h
    {8, 44},  {8, 16},  {8, 50},  {8, 9},   {6, 19},  {8, 45},  {8, 11},  {6, 16},  // E8h
    {6, 14},  {6, 1},   {6, 3},   {6, 2},   {7, 0},   {7, 1},   {6, 8},   {6, 13},  // F0h
    {6, 36},  {6, 31},  {6, 32},  {7, 4},   {4, 21},  {4, 20},  {4, 2},       // F8h
}};
static_assert(TableBFirst + TableB.size() - 1 == 0xFE);
// clang-format on

template <std::size_t N>
std::optional<uint8_t> find_byte(const std::array<CharPair, N>& table, uint8_t first, KeyCode code) {
    // The index of the first match plus the table's first byte is the answer. The sum fits a byte,
    // since the tables end at 1Fh and FEh.
    for (std::size_t i = 0; i < N; ++i) {
        if (extended_char(table[i]) == code) return static_cast<uint8_t>(first + i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<KeyCode> code_page_to_extended(uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E) return byte;
    if (byte >= TableAFirst && byte < TableAFirst + TableA.size()) return extended_char(TableA[byte - TableAFirst]);
    // Byte 80h is index 1, since the table starts at 7Fh, and gives {1, 38}, code 0126h.
    if (byte >= TableBFirst && byte < TableBFirst + TableB.size()) return extended_char(TableB[byte - TableBFirst]);
    return std::nullopt;
}

std::optional<uint8_t> extended_to_code_page(KeyCode code) {
    // Plain codes must be answered here because the tables hold none.
    if (is_plain(code)) return key_low(code);
    // No pair stands in both tables, so the order of the two searches does not affect the result.
    // A character in neither, such as {1, 26}, gives nothing.
    if (auto byte = find_byte(TableB, TableBFirst, code)) return byte;
    return find_byte(TableA, TableAFirst, code);
}

}  // namespace ks
