// Where a strike's ink goes, for every writer alike: the runs of strikes that go out as one
// piece of text, the glyph's scale and slant in its cell, and the offsets of the second
// impression of bold and double-strike and of the underline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paper/fonts.h"
#include "paper/page_model.h"

namespace ks::paper {

inline constexpr double PointsPerUnit = 72.0 / UnitsPerInch;
// The glyph stands on a baseline three quarters down its 1/6-inch line; an underline sits a
// little below it.
inline constexpr double BaselineUnits = TextLineHeight * 0.75;
inline constexpr double UnderlineUnits = BaselineUnits + 40;
// One row of dots of a 9-pin head, 1/72 inch.
inline constexpr double UnderlineThickness = UnitsPerInch / 72.0;
inline constexpr double BoldShiftUnits = UnitsPerInch / 120.0;
inline constexpr double DoubleStrikeShiftUnits = UnitsPerInch / 216.0;
inline constexpr double ItalicSlant = 0.2;

// The end of the run of strikes that starts at begin: strikes on one line, left to right, in
// one font, width and set of attributes. A run goes out as one piece of text, so that the
// text reads as the line does; each glyph keeps its own exact position.
inline size_t strike_run_end(const std::vector<Strike>& strikes, size_t begin) {
    const Strike& first = strikes[begin];
    const Font* f = &strike_font(first);
    size_t end = begin + 1;
    while (end < strikes.size() && strikes[end].y == first.y && strikes[end].width == first.width &&
           strikes[end].attributes == first.attributes && strikes[end].x >= strikes[end - 1].x + first.width &&
           &strike_font(strikes[end]) == f) {
        ++end;
    }
    return end;
}

// The em of a strike's glyph in page units, y downwards: x scaled so that the glyph's advance
// fills its cell exactly, the height of the text line, and italic's slant (the x that a unit
// of height upwards adds).
struct GlyphScale {
    double x = 0;
    double y = 0;
    double slant = 0;
};

inline GlyphScale glyph_scale(const Font& f, int32_t width, uint8_t attributes) {
    const double sy = TextLineHeight;
    return GlyphScale{width / f.advance_em, sy, (attributes & attribute::Italic) ? ItalicSlant * sy : 0};
}

}  // namespace ks::paper
