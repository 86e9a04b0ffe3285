#include "machine/posix/terminal/pc_keys.h"

#include <array>

#include "machine/machine.h"
#include "machine/posix/terminal/cp437.h"
#include "machine/us_layout.h"

namespace ks::posix {

namespace {

struct KeyWords {
    uint16_t plain;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;  // 0000h: the combination gives nothing
};

// clang-format off
// Enhanced keyboard BIOS key words, in NamedKey order.
constexpr std::array<KeyWords, static_cast<size_t>(NamedKey::Count)> NamedKeyWords = {{
    //  plain    shift    ctrl     alt
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x47E0, 0x47E0, 0x77E0, 0x9700},  // Home
    {0x48E0, 0x48E0, 0x8DE0, 0x9800},  // Up
    {0x49E0, 0x49E0, 0x84E0, 0x9900},  // PgUp
    {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},  // Left
    {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},  // Right
    {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},  // End
    {0x50E0, 0x50E0, 0x91E0, 0xA000},  // Down
    {0x51E0, 0x51E0, 0x76E0, 0xA100},  // PgDn
    {0x52E0, 0x52E0, 0x92E0, 0xA200},  // Ins
    {0x53E0, 0x53E0, 0x93E0, 0xA300},  // Del
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0xE00D, 0xE00D, 0xE00A, 0xA600},  // KeypadEnter
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x011B, 0x011B, 0x011B, 0x0100},  // Esc
    {0x372A, 0x372A, 0x9600, 0x3700},  // KeypadStar
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // KeypadMinus
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // KeypadPlus
    {0xE02F, 0xE02F, 0x9500, 0xA400},  // KeypadSlash
    {0x5230, 0x5200, 0x9200, 0x0000},  // Keypad0 (NumLock on; Shift gives the Ins form)
    {0x4F31, 0x4F00, 0x7500, 0x0000},  // Keypad1
    {0x5032, 0x5000, 0x9100, 0x0000},  // Keypad2
    {0x5133, 0x5100, 0x7600, 0x0000},  // Keypad3
    {0x4B34, 0x4B00, 0x7300, 0x0000},  // Keypad4
    {0x4C35, 0x4C00, 0x8F00, 0x0000},  // Keypad5
    {0x4D36, 0x4D00, 0x7400, 0x0000},  // Keypad6
    {0x4737, 0x4700, 0x7700, 0x0000},  // Keypad7
    {0x4838, 0x4800, 0x8D00, 0x0000},  // Keypad8
    {0x4939, 0x4900, 0x8400, 0x0000},  // Keypad9
    {0x532E, 0x5300, 0x9300, 0x0000},  // KeypadDot
}};
// clang-format on
static_assert(NamedKeyWords.size() == 42);

// The scan code of the US key that types an ASCII character, 0 if none does.
uint8_t us_scan(char c) { return us_key(c).scan; }

constexpr uint16_t word(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

bool is_keypad_digit(NamedKey key) { return key >= NamedKey::Keypad0 && key <= NamedKey::KeypadDot; }

}  // namespace

std::optional<uint16_t> named_key_word(NamedKey key, Modifiers mods, bool num_lock) {
    const KeyWords& w = NamedKeyWords[static_cast<size_t>(key)];
    uint16_t result = w.plain;
    if (mods.alt) result = w.alt;
    else if (mods.ctrl) result = w.ctrl;
    else if (is_keypad_digit(key) && (mods.shift == num_lock)) result = w.shift;  // the cursor form
    else if (mods.shift && !is_keypad_digit(key)) result = w.shift;
    if (result == 0) return std::nullopt;
    return result;
}

std::optional<uint16_t> char_key_word(char32_t ch, Modifiers mods) {
    if (ch >= 0x80) {
        auto byte = cp437_byte(ch);
        if (!byte || *byte == 0) return std::nullopt;
        return word(0, *byte);
    }
    char c = static_cast<char>(ch);
    if (ch < 0x20 || ch == 0x7F) return std::nullopt;  // control characters have keys of their own
    const uint8_t scan = us_scan(c);
    if (mods.alt) {
        // Alt gives the same word with Shift or without: the digit row's symbols are its digits.
        const UsKeyRow& digits = UsKeyRows[0];
        if (auto at = digits.shifted.find(c); at != std::string_view::npos) c = digits.plain[at];
        if (c >= '1' && c <= '9') return word(static_cast<uint8_t>(0x77 + (c - '0')), 0);
        if (c == '0') return word(0x81, 0);
        if (c == '-' || c == '_') return word(0x82, 0);
        if (c == '=' || c == '+') return word(0x83, 0);
        if (c == ' ') return word(0x39, 0x20);
        if (scan == 0) return std::nullopt;
        return word(scan, 0);
    }
    if (mods.ctrl) {
        if (c >= 'a' && c <= 'z') return word(scan, static_cast<uint8_t>(c - 'a' + 1));
        if (c >= 'A' && c <= 'Z') return word(scan, static_cast<uint8_t>(c - 'A' + 1));
        switch (c) {
            case '[':
            case '{': return word(0x1A, 0x1B);
            case '\\':
            case '|': return word(0x2B, 0x1C);
            case ']':
            case '}': return word(0x1B, 0x1D);
            case '2':
            case '@': return word(0x03, 0x00);
            case '6':
            case '^': return word(0x07, 0x1E);
            case '-':
            case '_': return word(0x0C, 0x1F);
            case ' ': return word(0x39, 0x20);
            default: return std::nullopt;
        }
    }
    return word(scan, static_cast<uint8_t>(c));
}

uint8_t shift_bits(Modifiers mods) {
    return static_cast<uint8_t>((mods.shift ? shift_flags::LeftShift : 0) | (mods.ctrl ? shift_flags::Ctrl : 0) |
                                (mods.alt ? shift_flags::Alt : 0));
}

}  // namespace ks::posix
