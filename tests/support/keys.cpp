/*
 * Builds BIOS key words from the US layout's scan codes: the scan code goes in the high byte, the
 * character in the low byte.
 */
#include "support/keys.h"

#include <cctype>

#include "machine/us_layout.h"

namespace ks::test {

TypedKey key_for_char(char c) {
    const UsKey key = us_key(c);
    return {key.scan, key.shifted};
}

uint16_t key_word_for(char c) { return static_cast<uint16_t>(key_for_char(c).scan << 8 | static_cast<uint8_t>(c)); }

uint8_t shift_for(char c) {
    return static_cast<uint8_t>(shift_flags::NumLock | (key_for_char(c).shifted ? shift_flags::LeftShift : 0));
}

uint16_t ctrl_letter(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    // The character is the letter's place in the alphabet, so c or C gives 3.
    return static_cast<uint16_t>(key_for_char(lower).scan << 8 | (lower - 'a' + 1));
}

uint16_t alt_letter(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return static_cast<uint16_t>(key_for_char(lower).scan << 8);
}

// The scan codes run from 78h for 1 to 80h for 9, and 0 follows at 81h.
uint16_t alt_digit(int digit) { return static_cast<uint16_t>((digit == 0 ? 0x81 : 0x77 + digit) << 8); }

}  // namespace ks::test
