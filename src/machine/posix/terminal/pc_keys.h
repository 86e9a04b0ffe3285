// The key words of an enhanced (101-key) PC keyboard as the keyboard BIOS reports them: scan
// code in the high byte, character in the low byte. The terminal's keys are turned into these.
#pragma once

#include <cstdint>
#include <optional>

namespace ks::posix {

// Keys that are not characters, and the few characters with keys of their own.
enum class NamedKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PgUp,
    Left,
    Right,
    End,
    Down,
    PgDn,
    Ins,
    Del,  // the grey cursor block
    Enter,
    KeypadEnter,
    Tab,
    Backspace,
    Esc,
    KeypadStar,
    KeypadMinus,
    KeypadPlus,
    KeypadSlash,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadDot,
    Count
};

// Modifier keys held with a key.
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;

    constexpr bool operator==(const Modifiers&) const = default;
};

// The xterm modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8) as modifiers; meta is
// taken as Alt.
constexpr Modifiers modifiers_from_xterm(unsigned parameter) {
    const unsigned bits = parameter > 0 ? parameter - 1 : 0;
    return {(bits & 1) != 0, (bits & 10) != 0, (bits & 4) != 0};
}

// A key with its modifiers as the BIOS key word; nullopt when a PC keyboard gives nothing.
// num_lock matters only for the keypad digits and dot.
std::optional<uint16_t> named_key_word(NamedKey key, Modifiers mods, bool num_lock = true);

// A typed character as the BIOS key word of the US key that types it (with Ctrl or Alt as
// given); characters outside ASCII become their CP437 byte with scan code 0. nullopt when no
// key gives it (a character code page 437 lacks, or Ctrl with a key that has no control form).
std::optional<uint16_t> char_key_word(char32_t ch, Modifiers mods);

// The BIOS shift-flag bits for modifiers.
uint8_t shift_bits(Modifiers mods);

}  // namespace ks::posix
