// The character keys of a US PC keyboard: which key (scan code) types an ASCII character, and
// whether Shift is held for it. Machines that turn typed characters into BIOS key words use it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ks {

struct UsKey {
    uint8_t scan = 0;  // 0: no key types the character
    bool shifted = false;
};

struct UsKeyRow {
    std::string_view plain;
    std::string_view shifted;
    uint8_t first_scan;
};

// The rows of a US keyboard and the scan code of each row's first key.
inline constexpr std::array<UsKeyRow, 4> UsKeyRows{{
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
}};

constexpr UsKey us_key(char c) {
    if (c == ' ') return {0x39, false};
    for (const UsKeyRow& row : UsKeyRows) {
        if (auto at = row.plain.find(c); at != std::string_view::npos) {
            return {static_cast<uint8_t>(row.first_scan + at), false};
        }
        if (auto at = row.shifted.find(c); at != std::string_view::npos) {
            return {static_cast<uint8_t>(row.first_scan + at), true};
        }
    }
    return {};
}
static_assert(us_key('a').scan == 0x1E && us_key('A').shifted && us_key('?').scan == 0x35);

}  // namespace ks
