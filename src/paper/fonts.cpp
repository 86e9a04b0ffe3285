#include "paper/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

namespace ks::paper {

namespace {

constexpr std::string_view MonoFamily = "DejaVu Sans Mono";

// The installed faces each typeface is drawn in, the first one found; Debian's packages:
// fonts-dejavu-core, fonts-urw-base35 (the Roman, Sans Serif, Courier and Script faces) and
// fonts-ocr-a. Prestige and Orator have no free equivalent, and cairo writes a broken PDF
// with fonts-ocr-b's OpenType face: they are drawn in the mono face.
constexpr std::array<std::array<std::string_view, 2>, TypefaceCount> Families = {{
    {MonoFamily, {}},                  // Default
    {"Nimbus Roman", "DejaVu Serif"},  // Roman
    {"Nimbus Sans", "DejaVu Sans"},    // Sans Serif
    {"Nimbus Mono PS", MonoFamily},    // Courier
    {MonoFamily, {}},                  // Prestige
    {"Z003", MonoFamily},              // Script
    {MonoFamily, {}},                  // OCR-B
    {"OCRA", MonoFamily},              // OCR-A
    {MonoFamily, {}},                  // Orator
    {MonoFamily, {}},                  // Orator-S
    {"Z003", MonoFamily},              // Script C
    {"Nimbus Roman", "DejaVu Serif"},  // Roman T
    {"Nimbus Sans", "DejaVu Sans"},    // Sans Serif H
}};

// The file of the regular style of an installed family; empty when fontconfig has none.
std::string find_family(std::string_view family) {
    const std::string query = std::string(family) + ":style=Regular,Book,Medium,Roman";
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (!match) return file;
    bool named = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (family == reinterpret_cast<const char*>(name)) named = true;
    }
    FcChar8* path = nullptr;
    if (named && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    return file;
}

void load(Font& font, std::string_view family, const std::string& file) {
    font.family = family;
    font.file = file;
    if (FT_Init_FreeType(&font.library) != 0 || FT_New_Face(font.library, font.file.c_str(), 0, &font.face) != 0) {
        font.error = "cannot load " + font.file;
        return;
    }
    FT_Face face = font.face;
    const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    font.advances.assign(static_cast<size_t>(face->num_glyphs), 0.0f);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE, &advance) == 0) {
            font.advances[static_cast<size_t>(g)] = static_cast<float>(advance / em);
        }
    }
    font.monospaced = FT_IS_FIXED_WIDTH(face) != 0;
    double widest = 0;
    for (const char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        const FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        if (g != 0) widest = std::max(widest, static_cast<double>(font.advances[g]));
    }
    if (widest > 0) font.advance_em = widest;
    const FT_UInt zero = FT_Get_Char_Index(face, '0');
    if (zero != 0 && font.advances[zero] > 0) font.proportional_scale = 0.5 / font.advances[zero];
    const FT_UInt fallback = FT_Get_Char_Index(face, '?');
    font.glyphs.resize(0x10000);
    for (unsigned c = 0; c < font.glyphs.size(); ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        font.glyphs[c] = index != 0 ? index : fallback;
    }
    font.cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
}

}  // namespace

const Font& font() { return font(Typeface::Default); }

const Font& font(Typeface typeface) {
    static std::array<Font, TypefaceCount> fonts;
    static std::array<std::once_flag, TypefaceCount> once;
    const size_t i = static_cast<size_t>(typeface) < fonts.size() ? static_cast<size_t>(typeface) : 0;
    std::call_once(once[i], [i] {
        FcInit();
        for (const std::string_view family : Families[i]) {
            if (family.empty()) break;
            if (i != 0 && family == MonoFamily) return;  // the mono face itself, shared
            const std::string file = find_family(family);
            if (file.empty()) continue;
            load(fonts[i], family, file);
            return;
        }
        if (i == 0) fonts[0].error = "the font DejaVu Sans Mono is not installed (Debian: fonts-dejavu-core)";
    });
    // A typeface not installed is drawn in the mono face.
    if (i != 0 && (fonts[i].cairo_face == nullptr || !fonts[i].error.empty())) return font(Typeface::Default);
    return fonts[i];
}

const Font& font_of(const Strike& s) {
    const Font& f = font(typeface(s));
    if ((s.attributes & attribute::Proportional) && f.monospaced) return font(Typeface::Roman);
    return f;
}

GlyphPlacement place_glyph(const Strike& s, const Font& f) {
    GlyphPlacement p;
    p.down = glyph_height(s);
    p.baseline = p.down * 0.75;
    const uint32_t g = s.glyph < f.glyphs.size() ? f.glyphs[s.glyph] : 0;
    const double advance = g < f.advances.size() ? f.advances[g] : 0.0;
    if (s.attributes & attribute::Proportional) {
        // The width is the character's own, from the printer's width table, which the face's
        // widths match at this scale: the glyph keeps its shape.
        p.across = p.down * f.proportional_scale;
    } else if (f.monospaced) {
        p.across = s.width / f.advance_em;
    } else {
        // A proportional face at a fixed pitch: each glyph spans its cell, so that the text
        // reads as the line does (a narrow letter is widened, a wide one narrowed).
        p.across = advance > 0 ? s.width / advance : s.width / f.advance_em;
    }
    return p;
}

}  // namespace ks::paper
