// The control bytes of a ScreenScript. In string literals, end a hex escape with a literal
// break before text that could continue it: "\x10\x00\x17" "Enter".
#pragma once

#include <cstdint>

namespace ks::script {
inline constexpr uint8_t Home = 0x08;           // cursor to row 0, column 0
inline constexpr uint8_t LineFeed = 0x0A;       // cursor to column 0 of the next row
inline constexpr uint8_t ClearToEnd = 0x0B;     // blank to the end of the row, cursor stays
inline constexpr uint8_t ClearScreen = 0x0C;    // blank the screen, cursor stays
inline constexpr uint8_t Return = 0x0D;         // cursor to column 0
inline constexpr uint8_t Position = 0x10;       // cursor to (next byte = column, then row)
inline constexpr uint8_t Reverse = 0x12;        // attribute 70h
inline constexpr uint8_t Normal = 0x13;         // attribute 07h
inline constexpr uint8_t KeepIntensity = 0x14;  // attribute AND 09h
inline constexpr uint8_t Brighten = 0x15;       // attribute OR 07h
inline constexpr uint8_t CursorLeft = 0x19;     // cursor one column left
inline constexpr uint8_t BoldOff = 0x1C;        // attribute AND F7h
inline constexpr uint8_t BoldOn = 0x1D;         // attribute OR 08h
}  // namespace ks::script
