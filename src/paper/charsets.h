// The character sets of ESC/P printers: the twelve codes that ESC R n gives to each country,
// and the character tables of ESC t.
#pragma once

#include <array>
#include <cstdint>

namespace ks::paper {

// The codes ESC R changes: 23h 24h 40h 5Bh 5Ch 5Dh 5Eh 60h 7Bh 7Ch 7Dh 7Eh.
inline constexpr std::array<uint8_t, 12> InternationalCodes = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                                               0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// The characters of ESC R n at those codes (n 0 to 13, and 64 for Legal); nullptr for an n
// that names no set.
const std::array<char16_t, 12>* international_set(uint8_t n);

// The character each byte strikes (0 for a control code) under a set, a table (italic: 80h-FFh
// strike the characters of 00h-7Fh, in italic; graphics: code page 437) and with 80h-9Fh
// printable or control codes.
std::array<char16_t, 256> escp_charset(uint8_t international, bool italic_table, bool upper_printable);

}  // namespace ks::paper
