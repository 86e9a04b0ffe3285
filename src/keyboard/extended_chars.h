// ExtendedChar: a character outside printable ASCII, carried as a KeyCode whose high byte is
// the character set (1 to 12) and whose low byte is the character number within it. Set 0 is
// plain ASCII and travels as a plain KeyCode 0020h-007Eh. Conversion to and from the bytes of
// code page 437.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "keyboard/key_codes.h"

namespace ks {

using ExtendedChar = KeyCode;

inline constexpr uint8_t FirstCharacterSet = 1;
inline constexpr uint8_t LastCharacterSet = 12;

constexpr ExtendedChar extended_char(uint8_t set, uint8_t number) {
    return static_cast<ExtendedChar>(set << 8 | number);
}

// A set and a character number as the tables write them.
struct CharPair {
    uint8_t set;
    uint8_t number;
};
constexpr ExtendedChar extended_char(CharPair pair) { return extended_char(pair.set, pair.number); }
constexpr uint8_t character_set(KeyCode code) { return key_kind(code); }
constexpr uint8_t character_number(KeyCode code) { return key_low(code); }
constexpr bool is_extended_char(KeyCode code) {
    return character_set(code) >= FirstCharacterSet && character_set(code) <= LastCharacterSet;
}

// The highest character number each set accepts (set 0: 32 to 126).
inline constexpr uint8_t Set0First = 32;
inline constexpr uint8_t Set0Last = 126;
// clang-format off
//                                                set  1   2   3   4   5    6    7    8   9   10   11   12
inline constexpr std::array<uint8_t, 12> SetLimits = {234, 28, 88, 79, 35, 219, 223, 207, 44, 150, 100, 255};
// clang-format on
constexpr uint8_t set_limit(uint8_t set) { return SetLimits[set - FirstCharacterSet]; }

// Bytes 20h-7Eh give the plain character, 01h-1Fh and 7Fh-FEh their ExtendedChar; 00h and FFh
// have none.
std::optional<KeyCode> code_page_to_extended(uint8_t byte);

// A plain KeyCode gives its low byte; an ExtendedChar gives the code-page byte that shows it,
// if there is one.
std::optional<uint8_t> extended_to_code_page(KeyCode code);

}  // namespace ks
