// Where a strike's ink goes, for every writer alike: the runs of strikes that go out as one
// piece of text, the offsets of the second impression of bold and double-strike, the underline
// and italic's slant (fonts.h places the glyphs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paper/fonts.h"
#include "paper/page_model.h"

namespace ks::paper {

inline constexpr double PointsPerUnit = 72.0 / UnitsPerInch;
// An underline sits a little below the baseline.
inline constexpr double UnderlineGapUnits = 40;
// One row of dots of a 9-pin head, 1/72 inch.
inline constexpr double UnderlineThickness = UnitsPerInch / 72.0;
inline constexpr double BoldShiftUnits = UnitsPerInch / 120.0;
inline constexpr double DoubleStrikeShiftUnits = UnitsPerInch / 216.0;
inline constexpr double ItalicSlant = 0.2;

// The end of the run of strikes that starts at begin: strikes on one line, left to right, with
// one width (any, for proportional ones) and one set of attributes, typeface and size. A run
// goes out as one piece of text, so that the text reads as the line does; each glyph keeps its
// own exact position. A proportional face at a fixed pitch is scaled glyph by glyph: a run of
// one.
inline size_t strike_run_end(const std::vector<Strike>& strikes, size_t begin) {
    const Strike& first = strikes[begin];
    const bool any_width = first.attributes & attribute::Proportional;
    const bool one_by_one = !any_width && !font_of(first).monospaced;
    size_t end = begin + 1;
    while (!one_by_one && end < strikes.size() && strikes[end].y == first.y &&
           (any_width || strikes[end].width == first.width) && strikes[end].attributes == first.attributes &&
           strikes[end].face == first.face && strikes[end].size == first.size &&
           strikes[end].x >= strikes[end - 1].x + strikes[end - 1].width) {
        ++end;
    }
    return end;
}

}  // namespace ks::paper
