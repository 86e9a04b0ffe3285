// The glyph an ExtendedChar shows inside a field: its code-page byte where it has one, else a
// stand-in.
#pragma once

#include <cstdint>

#include "keyboard/key_codes.h"

namespace ks {

// FEh, the small filled square: the nearest thing the code page has to the box that a font
// shows for a missing glyph, and, like every extended character, one column wide.
inline constexpr uint8_t MissingGlyph = 0xFE;

uint8_t extended_glyph(KeyCode extended);

}  // namespace ks
