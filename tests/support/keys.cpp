#include "support/keys.h"

#include <cctype>
#include <cstring>

namespace ks::test {

namespace {

struct Row {
    const char* plain;
    const char* shifted;
    uint8_t first_scan;
};

// The rows of a US keyboard and the scan code of each row's first key.
constexpr Row Rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

}  // namespace

TypedKey key_for_char(char c) {
    if (c == ' ') return {0x39, false};
    for (const Row& row : Rows) {
        if (const char* p = std::strchr(row.plain, c); p && c) {
            return {static_cast<uint8_t>(row.first_scan + (p - row.plain)), false};
        }
        if (const char* p = std::strchr(row.shifted, c); p && c) {
            return {static_cast<uint8_t>(row.first_scan + (p - row.shifted)), true};
        }
    }
    return {};
}

uint16_t key_word_for(char c) {
    return static_cast<uint16_t>(key_for_char(c).scan << 8 | static_cast<uint8_t>(c));
}

uint8_t shift_for(char c) {
    return static_cast<uint8_t>(shift_flags::NumLock | (key_for_char(c).shifted ? shift_flags::LeftShift : 0));
}

uint16_t ctrl_letter(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return static_cast<uint16_t>(key_for_char(lower).scan << 8 | (lower - 'a' + 1));
}

uint16_t alt_letter(char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return static_cast<uint16_t>(key_for_char(lower).scan << 8);
}

uint16_t alt_digit(int digit) {
    return static_cast<uint16_t>((digit == 0 ? 0x81 : 0x77 + digit) << 8);
}

}  // namespace ks::test
