// BIOS key words of a US keyboard, as the keyboard BIOS reports them, for scripting the sim
// machine's keyboard.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"

namespace ks::test {

namespace bios {
inline constexpr uint16_t Esc = 0x011B;
inline constexpr uint16_t Backspace = 0x0E08;
inline constexpr uint16_t CtrlBackspace = 0x0E7F;
inline constexpr uint16_t Tab = 0x0F09;
inline constexpr uint16_t ShiftTab = 0x0F00;
inline constexpr uint16_t Enter = 0x1C0D;
inline constexpr uint16_t CtrlEnter = 0x1C0A;
inline constexpr uint16_t KeypadEnter = 0xE00D;
inline constexpr uint16_t CtrlKeypadEnter = 0xE00A;
inline constexpr uint16_t Space = 0x3920;
inline constexpr uint16_t Compose = 0x0300;  // Ctrl+2
inline constexpr uint16_t F1 = 0x3B00;
inline constexpr uint16_t F2 = 0x3C00;
inline constexpr uint16_t F7 = 0x4100;
inline constexpr uint16_t F11 = 0x8500;
inline constexpr uint16_t F12 = 0x8600;
inline constexpr uint16_t ShiftF1 = 0x5400;
inline constexpr uint16_t ShiftF8 = 0x5B00;
inline constexpr uint16_t CtrlF4 = 0x6100;
inline constexpr uint16_t Home = 0x4700;
inline constexpr uint16_t Up = 0x4800;
inline constexpr uint16_t PgUp = 0x4900;
inline constexpr uint16_t Left = 0x4B00;
inline constexpr uint16_t Right = 0x4D00;
inline constexpr uint16_t End = 0x4F00;
inline constexpr uint16_t Down = 0x5000;
inline constexpr uint16_t PgDn = 0x5100;
inline constexpr uint16_t Ins = 0x5200;
inline constexpr uint16_t Del = 0x5300;
inline constexpr uint16_t CtrlLeft = 0x7300;
inline constexpr uint16_t CtrlRight = 0x7400;
inline constexpr uint16_t CtrlEnd = 0x7500;
inline constexpr uint16_t CtrlPgDn = 0x7600;
inline constexpr uint16_t CtrlHome = 0x7700;
inline constexpr uint16_t CtrlPgUp = 0x8400;
inline constexpr uint16_t AltMinus = 0x8200;
inline constexpr uint16_t AltEquals = 0x8300;
inline constexpr uint16_t KeypadStar = 0x372A;
inline constexpr uint16_t KeypadMinus = 0x4A2D;
inline constexpr uint16_t KeypadPlus = 0x4E2B;
inline constexpr uint16_t KeypadSlash = 0xE02F;
inline constexpr uint16_t AltKeypadMinus = 0x4A00;
inline constexpr uint16_t CtrlPrtSc = 0x7200;
inline constexpr uint16_t Ctrl6 = 0x071E;
// The program's own names for its keys.
inline constexpr uint16_t Cancel = F1;
inline constexpr uint16_t Exit = F7;
inline constexpr uint16_t Setup = ShiftF1;
inline constexpr uint16_t Format = ShiftF8;
inline constexpr uint16_t Move = CtrlF4;

constexpr uint16_t function_key(int n) { return static_cast<uint16_t>((n <= 10 ? 0x3A + n : 0x84 + n - 10) << 8); }
constexpr uint16_t shift_function_key(int n) { return static_cast<uint16_t>((0x53 + n) << 8); }
constexpr uint16_t ctrl_function_key(int n) { return static_cast<uint16_t>((0x5D + n) << 8); }
constexpr uint16_t alt_function_key(int n) { return static_cast<uint16_t>((0x67 + n) << 8); }
constexpr uint16_t grey(uint16_t cursor_key) { return static_cast<uint16_t>(cursor_key | 0xE0); }
// A character typed as its code-page number on the numeric keypad with Alt held.
constexpr uint16_t alt_keypad(uint8_t code) { return code; }
}  // namespace bios

// The scan code of the key that types an ASCII character on a US keyboard, and whether Shift
// is needed; 0 when no key types it.
struct TypedKey {
    uint8_t scan = 0;
    bool shifted = false;
};
TypedKey key_for_char(char c);

// The key word and shift flags that type a character (scan code and the character).
uint16_t key_word_for(char c);
uint8_t shift_for(char c);

// Ctrl, Alt with a letter; Alt with a main-row digit.
uint16_t ctrl_letter(char letter);
uint16_t alt_letter(char letter);
uint16_t alt_digit(int digit);

}  // namespace ks::test
