// Code page 437 and Unicode: the glyph of every byte as a PC's text screen shows it, and the
// byte that a typed Unicode character stands for.
#pragma once

#include <cstdint>
#include <optional>

namespace ks::posix {

// The glyph of a cell's byte; 00h shows as a blank, 01h-1Fh and 7Fh as their symbols.
char32_t cp437_glyph(uint8_t byte);

// The CP437 byte of a character, or nullopt when code page 437 has none.
std::optional<uint8_t> cp437_byte(char32_t glyph);

}  // namespace ks::posix
