#include "paper/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstring>

namespace ks::paper {

namespace {

Font find_and_load() {
    Font font;
    [&font] {
        FcInit();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono"));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans Mono") != 0) {
            font.error = "the font DejaVu Sans Mono is not installed (Debian: fonts-dejavu-core)";
            if (match) FcPatternDestroy(match);
            return;
        }
        font.file = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
        if (FT_Init_FreeType(&font.library) != 0 || FT_New_Face(font.library, font.file.c_str(), 0, &font.face) != 0) {
            font.error = "cannot load " + font.file;
            return;
        }
        const FT_UInt m = FT_Get_Char_Index(font.face, 'M');
        if (m != 0 && FT_Load_Glyph(font.face, m, FT_LOAD_NO_SCALE) == 0 && font.face->units_per_EM > 0) {
            font.advance_em = static_cast<double>(font.face->glyph->advance.x) / font.face->units_per_EM;
        }
        const FT_UInt fallback = FT_Get_Char_Index(font.face, '?');
        font.glyphs.resize(0x10000);
        for (unsigned c = 0; c < font.glyphs.size(); ++c) {
            const FT_UInt index = FT_Get_Char_Index(font.face, c);
            font.glyphs[c] = index != 0 ? index : fallback;
        }
        font.cairo_face = cairo_ft_font_face_create_for_ft_face(font.face, 0);
    }();
    return font;
}

}  // namespace

// Loaded once, by the first thread to ask; every strike asks, so the check after that is a
// static's guard rather than a call.
const Font& font() {
    static const Font font = find_and_load();
    return font;
}

}  // namespace ks::paper
