// The fonts the pages are drawn in, found through fontconfig and loaded once for the process,
// for every output (cairo's PNG and PDF drawing alike): a face for each typeface of ESC k, the
// mono face for one that is not installed.
#pragma once

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <vector>

#include "paper/page_model.h"

namespace ks::paper {

struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
    std::string family;  // as fontconfig names it
    std::string file;    // the font file fontconfig found, for writers that embed it
    // The font's advance as a fraction of its em: a monospaced face's one advance, else the
    // widest of its letters and digits (what a cell of the pitch must hold).
    double advance_em = 0.6;
    bool monospaced = true;
    // Proportional text: the glyphs' scale across against their height, so that the face's
    // digits are as wide as the printer's (half the em of a 10.5-point glyph).
    double proportional_scale = 1;
    // The glyph of each character of the Basic Multilingual Plane, found once: the face is not
    // touched again outside cairo, which may draw in several threads.
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;  // each glyph's advance in em, by glyph index
    std::string error;            // why the font could not be loaded; empty when it was
};

// DejaVu Sans Mono: the printer's own face, and the one a typeface not installed falls back to.
const Font& font();
const Font& font(Typeface typeface);
// The font a strike is drawn in: its typeface's; proportional characters of a monospaced face
// in the Roman face, whose widths the printer's table gives.
const Font& font_of(const Strike& s);

inline unsigned long glyph_index(const Font& f, char16_t c) { return f.glyphs[c]; }

// Where and how large a strike's glyph is drawn, in page units: the font matrix's scale across
// and down (the em; the glyph's origin is the strike's x) and its baseline below the strike's y. Proportional text
// keeps the glyph's shape (its width comes from the printer's table); at a fixed pitch a glyph spans its cell: a
// monospaced face scales as a whole, a proportional one glyph by glyph.
struct GlyphPlacement {
    double across = 0;
    double down = 0;
    double baseline = 0;
};
GlyphPlacement place_glyph(const Strike& s, const Font& f);

}  // namespace ks::paper
