// KeyCode: the 16-bit key values the keyboard layer delivers.
//   high byte 00h      a plain printable character, 20h to 7Eh
//   high byte 01h-0Ch  an ExtendedChar: character set (high) and character number (low)
//   high byte 80h      a function code
//   high byte FEh      Alt with a letter (the upper-case letter)
//   high byte FFh      Alt with a digit of the main row (the digit value)
//   FC2Ch              Ctrl+PgUp
//   7FFFh              Alt with the keypad minus key
#pragma once

#include <cstdint>

namespace ks {

using KeyCode = uint16_t;

inline constexpr uint8_t key_kind(KeyCode code) { return static_cast<uint8_t>(code >> 8); }
inline constexpr uint8_t key_low(KeyCode code) { return static_cast<uint8_t>(code & 0xFF); }
inline constexpr bool is_function(KeyCode code) { return key_kind(code) == 0x80; }
inline constexpr bool is_plain(KeyCode code) { return key_kind(code) == 0x00; }

namespace key {
// Never delivered: the ignore mark, the compose mark, and the absent mark of the tables.
inline constexpr KeyCode Ignore = 0x0000;
inline constexpr KeyCode Compose = 0x0003;
inline constexpr KeyCode Absent = 0xFFFF;

inline constexpr KeyCode FunctionBase = 0x8000;
inline constexpr KeyCode CtrlA = 0x8001;  // CtrlA to CtrlZ: 8001h to 801Ah
inline constexpr KeyCode CtrlZ = 0x801A;
inline constexpr KeyCode Home = 0x8008;
inline constexpr KeyCode Tab = 0x8009;
inline constexpr KeyCode Enter = 0x800A;
inline constexpr KeyCode CtrlEnd = 0x800B;
inline constexpr KeyCode CtrlPgDn = 0x800C;
inline constexpr KeyCode Up = 0x8017;
inline constexpr KeyCode Right = 0x8018;
inline constexpr KeyCode Left = 0x8019;
inline constexpr KeyCode Down = 0x801A;
inline constexpr KeyCode Esc = 0x801B;
inline constexpr KeyCode CtrlBackslash = 0x801C;
inline constexpr KeyCode CtrlRightBracket = 0x801D;
inline constexpr KeyCode Cancel = 0x8020;  // F1
inline constexpr KeyCode F2 = 0x8021;      // F2 to F10: 8021h to 8029h
inline constexpr KeyCode F3 = 0x8022;
inline constexpr KeyCode F4 = 0x8023;
inline constexpr KeyCode F5 = 0x8024;
inline constexpr KeyCode F6 = 0x8025;
inline constexpr KeyCode F7 = 0x8026;
inline constexpr KeyCode Exit = 0x8026;  // F7
inline constexpr KeyCode F8 = 0x8027;
inline constexpr KeyCode F9 = 0x8028;
inline constexpr KeyCode F10 = 0x8029;
inline constexpr KeyCode ShiftF1 = 0x802C;  // ShiftF1 to ShiftF10: 802Ch to 8035h
inline constexpr KeyCode Setup = 0x802C;
inline constexpr KeyCode ShiftF2 = 0x802D;
inline constexpr KeyCode ShiftF7 = 0x8032;
inline constexpr KeyCode ShiftF8 = 0x8033;
inline constexpr KeyCode Format = 0x8033;  // Shift+F8
inline constexpr KeyCode ShiftF10 = 0x8035;
inline constexpr KeyCode AltF1 = 0x8038;  // AltF1 to AltF10: 8038h to 8041h
inline constexpr KeyCode AltF3 = 0x803A;
inline constexpr KeyCode AltF4 = 0x803B;
inline constexpr KeyCode AltF10 = 0x8041;
inline constexpr KeyCode CtrlF1 = 0x8044;  // CtrlF1 to CtrlF10: 8044h to 804Dh
inline constexpr KeyCode CtrlF4 = 0x8047;
inline constexpr KeyCode Move = 0x8047;  // Ctrl+F4
inline constexpr KeyCode CtrlF10 = 0x804D;
inline constexpr KeyCode Backspace = 0x8050;
inline constexpr KeyCode Del = 0x8051;
inline constexpr KeyCode CtrlDel = 0x8052;
inline constexpr KeyCode CtrlRight = 0x8053;
inline constexpr KeyCode CtrlLeft = 0x8054;
inline constexpr KeyCode End = 0x8055;
inline constexpr KeyCode StartOfLine = 0x8056;
inline constexpr KeyCode CtrlHome = 0x8058;
inline constexpr KeyCode PgUp = 0x8059;
inline constexpr KeyCode PgDn = 0x805A;
inline constexpr KeyCode KeypadPlus = 0x805B;
inline constexpr KeyCode KeypadMinus = 0x805C;
inline constexpr KeyCode Ins = 0x805D;
inline constexpr KeyCode BackTab = 0x805E;
inline constexpr KeyCode CtrlEnter = 0x805F;
inline constexpr KeyCode CtrlMinus = 0x8060;
inline constexpr KeyCode AltMinus = 0x8061;
inline constexpr KeyCode CtrlPgUp = 0xFC2C;
inline constexpr KeyCode AltKeypadMinus = 0x7FFF;
inline constexpr KeyCode AltLetterBase = 0xFE00;  // plus 'A' to 'Z'
inline constexpr KeyCode AltDigitBase = 0xFF00;   // plus 0 to 9

// Ctrl with a letter ('A' to 'Z' or 'a' to 'z'): 8000h plus its ASCII control value.
constexpr KeyCode ctrl(char letter) { return static_cast<KeyCode>(FunctionBase | (letter & 0x1F)); }
constexpr KeyCode alt_letter(char letter) { return static_cast<KeyCode>(AltLetterBase | (letter & 0xDF)); }
constexpr KeyCode alt_digit(int digit) { return static_cast<KeyCode>(AltDigitBase | digit); }
}  // namespace key

}  // namespace ks
