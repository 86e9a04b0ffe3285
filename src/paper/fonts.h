// The fonts the pages are drawn in, found through fontconfig and loaded once for the process,
// for every output (cairo's drawing and the PDF writer alike).
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

namespace ks::paper {

// DejaVu Sans Mono, the face every strike is drawn in.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
    std::string file;         // the font file fontconfig found, for writers that embed it
    double advance_em = 0.6;  // the font's advance as a fraction of its em
    // The glyph of each character of the Basic Multilingual Plane, found once: the face is not
    // touched again outside cairo, which may draw in several threads (the PDF writer opens
    // the file in a face of its own).
    std::vector<uint32_t> glyphs;
    std::string error;  // why the font could not be loaded; empty when it was
};

const Font& font();

struct Strike;
// The font a strike is drawn in: every writer asks here, one run of strikes at a time.
inline const Font& strike_font(const Strike&) { return font(); }

inline unsigned long glyph_index(const Font& f, char16_t c) { return f.glyphs[c]; }

}  // namespace ks::paper
