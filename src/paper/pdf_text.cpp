#include "paper/pdf_text.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H

#include "paper/bit_image.h"
#include "paper/strike_layout.h"

namespace ks::paper {

namespace {

void put(std::string& out, int64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A number with at most four decimals (or as many as asked), trailing zeros left off.
void put(std::string& out, double v, int decimals = 4) {
    static constexpr double Half[] = {0.5, 0.05, 0.005, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10, 5e-11, 5e-12, 5e-13};
    if (std::abs(v) < Half[decimals]) v = 0;
    char digits[48];
    char* end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals).ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    out.append(digits, end);
}

inline double pt(double units) { return units * PointsPerUnit; }

std::string number(double v, int decimals) {
    std::string out;
    put(out, v, decimals);
    return out;
}

template <typename... Numbers>
void put_all(std::string& out, Numbers... numbers) {
    ((put(out, numbers), out += ' '), ...);
}

std::string ref(int object) {
    std::string out;
    put(out, static_cast<int64_t>(object));
    return out + " 0 R";
}

// A code of a font's text in a PDF literal string: its two bytes, big-endian, escaped where
// a literal string must (a bare carriage return would be read as a line end).
inline void put_code(std::string& out, uint16_t code) {
    for (const uint8_t b : {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)}) {
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\r') {
            out += "\\r";
        } else {
            out += static_cast<char>(b);
        }
    }
}

void put_hex(std::string& out, uint16_t value) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    out += '<';
    for (int shift = 12; shift >= 0; shift -= 4) out += Digits[(value >> shift) & 15];
    out += '>';
}

// A glyph outline as a PDF path in font units, from FreeType's decomposition (its quadratic
// curves raised to cubic ones).
struct PathBuilder {
    std::string path;
    FT_Vector last{};
    bool open = false;
};

int move_to(const FT_Vector* to, void* user) {
    auto& b = *static_cast<PathBuilder*>(user);
    if (b.open) b.path += "h\n";
    put_all(b.path, static_cast<int64_t>(to->x), static_cast<int64_t>(to->y));
    b.path += "m\n";
    b.last = *to;
    b.open = true;
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    auto& b = *static_cast<PathBuilder*>(user);
    put_all(b.path, static_cast<int64_t>(to->x), static_cast<int64_t>(to->y));
    b.path += "l\n";
    b.last = *to;
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& b = *static_cast<PathBuilder*>(user);
    put_all(b.path, static_cast<int64_t>(c1->x), static_cast<int64_t>(c1->y), static_cast<int64_t>(c2->x),
            static_cast<int64_t>(c2->y), static_cast<int64_t>(to->x), static_cast<int64_t>(to->y));
    b.path += "c\n";
    b.last = *to;
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& b = *static_cast<PathBuilder*>(user);
    const double x0 = static_cast<double>(b.last.x);
    const double y0 = static_cast<double>(b.last.y);
    const double cx = static_cast<double>(control->x);
    const double cy = static_cast<double>(control->y);
    const double x3 = static_cast<double>(to->x);
    const double y3 = static_cast<double>(to->y);
    put_all(b.path, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x3 + 2.0 / 3 * (cx - x3),
            y3 + 2.0 / 3 * (cy - y3), x3, y3);
    b.path += "c\n";
    b.last = *to;
    return 0;
}

}  // namespace

// A Font as the document uses it: the codes its text is written in (one for each character
// struck, in the order first met, code 0 unused), their glyphs and advances, and the outlines
// drawn for second impressions. The font's own FreeType face serves this writer alone, so
// that writers in several threads share nothing but the Font's tables.
struct PdfPageWriter::FontResource {
    const Font* font = nullptr;
    std::string name;  // the resource name in the pages
    int object = 0;    // the Type0 font, written at the end
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int units_per_em = 1000;
    int64_t default_advance = 0;    // in font units: the advance of most glyphs
    std::vector<uint16_t> code_of;  // of each BMP character, 0 until struck
    std::vector<char16_t> chars = {0};
    std::vector<uint16_t> gids = {0};
    std::vector<int64_t> advances = {0};
    std::vector<int> outlines;  // the outline's form of each glyph; 0 not yet made, -1 none

    ~FontResource() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    uint16_t code(char16_t c) {
        uint16_t& code = code_of[c];
        if (code != 0 || chars.size() > 0xFFFF) return code;
        const auto gid = static_cast<uint16_t>(glyph_index(*font, c));
        FT_Fixed advance = default_advance;
        if (face) FT_Get_Advance(face, gid, FT_LOAD_NO_SCALE, &advance);
        code = static_cast<uint16_t>(chars.size());
        chars.push_back(c);
        gids.push_back(gid);
        advances.push_back(advance);
        return code;
    }

    // The form XObject that fills the glyph's outline, in font units; -1 for a glyph with none.
    int outline(PdfDocument& document, uint16_t gid) {
        if (gid >= outlines.size()) outlines.resize(gid + 1u, 0);
        if (outlines[gid] != 0) return outlines[gid];
        outlines[gid] = -1;
        if (!face || FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) {
            return -1;
        }
        static constexpr FT_Outline_Funcs Funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
        PathBuilder builder;
        FT_Outline_Decompose(&face->glyph->outline, &Funcs, &builder);
        if (builder.open) builder.path += "h\n";
        builder.path += "f\n";
        std::string dict = "/Type/XObject/Subtype/Form/BBox[";
        put_all(dict, static_cast<int64_t>(face->bbox.xMin), static_cast<int64_t>(face->bbox.yMin),
                static_cast<int64_t>(face->bbox.xMax), static_cast<int64_t>(face->bbox.yMax));
        dict += ']';
        outlines[gid] = document.reserve();
        document.stream(outlines[gid], dict, builder.path);
        return outlines[gid];
    }
};

PdfPageWriter::PdfPageWriter(PdfDocument& document) : document_(document) {}

PdfPageWriter::~PdfPageWriter() = default;

PdfPageWriter::FontResource& PdfPageWriter::resource(const Font& f) {
    for (auto& r : fonts_) {
        if (r->font == &f) return *r;
    }
    auto r = std::make_unique<FontResource>();
    r->font = &f;
    r->name = "F" + std::to_string(fonts_.size() + 1);
    r->object = document_.reserve();
    r->code_of.assign(0x10000, 0);
    if (FT_Init_FreeType(&r->library) != 0 || FT_New_Face(r->library, f.file.c_str(), 0, &r->face) != 0) {
        r->face = nullptr;
        error_ = "cannot load " + f.file;
    } else {
        r->units_per_em = std::max<int>(1, r->face->units_per_EM);
    }
    r->default_advance = std::llround(f.advance_em * r->units_per_em);
    fonts_.push_back(std::move(r));
    return *fonts_.back();
}

void PdfPageWriter::add_page(const Page& page, double width_pt, double height_pt, double origin_x_pt,
                             double origin_y_pt) {
    std::string& out = content_;
    out.clear();
    // The resources this page names, as "/Name n 0 R".
    std::string fonts;
    std::string xobjects;
    std::vector<int> named;
    auto name_xobject = [&](char kind, int object) {
        std::string name(1, kind);
        put(name, static_cast<int64_t>(object));
        if (std::find(named.begin(), named.end(), object) == named.end()) {
            named.push_back(object);
            xobjects += '/' + name + ' ' + ref(object);
        }
        return name;
    };

    // Points, y downwards, from the sheet's top edge (the height exactly as the MediaBox gives
    // it), then from the printer's top-left. Positions are written in points rather than scaled
    // from page units by the matrix, so that a viewer rounds them to pixels as it does cairo's:
    // a baseline at 9 pt, not at 8.99999999 pt (where a viewer's pixel grid would set it a
    // pixel higher), also after a print filter rewrites the MediaBox in single precision.
    const std::string height = number(height_pt, 6);
    out += "q 1 0 0 -1 0 " + height + " cm 1 0 0 1 " + number(origin_x_pt, 6) + ' ' + number(origin_y_pt, 6) + " cm\n";

    bool in_text = false;
    const FontResource* current = nullptr;
    const auto& strikes = page.strikes;
    for (size_t i = 0; i < strikes.size();) {
        const Strike& first = strikes[i];
        const size_t end = strike_run_end(strikes, i);
        FontResource& r = resource(font_of(first));
        if (fonts.find('/' + r.name + ' ') == std::string::npos) fonts += '/' + r.name + ' ' + ref(r.object);
        const GlyphPlacement place = place_glyph(first, *r.font);
        const struct {
            double x, y, slant;
        } scale{place.across, place.down, (first.attributes & attribute::Italic) ? ItalicSlant * place.down : 0};
        const double baseline = first.y + place.baseline;
        if (!in_text) out += "BT\n";
        in_text = true;
        if (current != &r) {
            out += '/' + r.name + " 1 Tf\n";
            current = &r;
        }
        put(out, pt(scale.x), 6);
        out += " 0 ";
        put(out, pt(scale.slant), 6);
        out += ' ';
        put(out, -pt(scale.y), 6);
        out += ' ';
        put_all(out, pt(first.x), pt(baseline));
        out += "Tm\n[(";
        // Each glyph at its strike's x: where the advance of the one before does not end there,
        // the difference, in thousandths of the text's unit.
        const double unit = scale.x / r.units_per_em;
        double pen = first.x;
        for (size_t k = i; k < end; ++k) {
            const Strike& s = strikes[k];
            const double gap = s.x - pen;
            if (std::abs(gap) > 1e-6) {
                out += ')';
                put(out, -gap / scale.x * 1000);
                out += '(';
            }
            const uint16_t code = r.code(s.glyph);
            put_code(out, code);
            pen = s.x + static_cast<double>(r.advances[code]) * unit;
        }
        out += ")]TJ\n";

        const bool again = first.attributes & (attribute::Bold | attribute::DoubleStrike | attribute::Underline);
        if (again) {
            out += "ET\n";
            in_text = false;
        }
        // The second impression of bold and double-strike is ink, not text: the glyphs' outlines.
        auto strike_again = [&](double dx, double dy) {
            for (size_t k = i; k < end; ++k) {
                const Strike& s = strikes[k];
                const int form = r.outline(document_, r.gids[r.code(s.glyph)]);
                if (form < 0) continue;
                out += "q ";
                put(out, pt(unit), 8);
                out += " 0 ";
                put(out, pt(scale.slant) / r.units_per_em, 8);
                out += ' ';
                put(out, -pt(scale.y) / r.units_per_em, 8);
                out += ' ';
                put_all(out, pt(s.x + dx), pt(baseline + dy));
                out += "cm/" + name_xobject('G', form) + " Do Q\n";
            }
        };
        if (first.attributes & attribute::Bold) strike_again(BoldShiftUnits, 0);
        if (first.attributes & attribute::DoubleStrike) strike_again(0, DoubleStrikeShiftUnits);
        if (first.attributes & attribute::Underline) {
            for (size_t k = i; k < end; ++k) {
                put_all(out, pt(strikes[k].x), pt(baseline + UnderlineGapUnits), pt(strikes[k].width),
                        pt(UnderlineThickness));
                out += "re\n";
            }
            out += "f\n";
        }
        i = end;
    }
    if (in_text) out += "ET\n";

    // Bit images: each tile an image mask of its dots, a dot 1, as the image holds them.
    std::vector<uint8_t> bits;
    for (const BitImage& image : page.images) {
        for (const DotTile& tile : dot_tiles(image)) {
            const size_t row_bytes = (static_cast<size_t>(tile.width) + 7) / 8;
            bits.resize(row_bytes * static_cast<size_t>(tile.height));
            for (int32_t y = 0; y < tile.height; ++y) {
                const uint8_t* in =
                    image.bits.data() + static_cast<size_t>(tile.row + y) * image.stride() + tile.column / 8;
                std::copy(in, in + row_bytes, bits.begin() + static_cast<ptrdiff_t>(y * row_bytes));
            }
            std::string dict = "/Type/XObject/Subtype/Image/ImageMask true/BitsPerComponent 1/Decode[1 0]/Width ";
            put(dict, static_cast<int64_t>(tile.width));
            dict += "/Height ";
            put(dict, static_cast<int64_t>(tile.height));
            const int object = document_.reserve();
            document_.stream(object, dict, std::string_view(reinterpret_cast<const char*>(bits.data()), bits.size()),
                             PdfDocument::Packing::Small);
            const double w = static_cast<double>(tile.width) * image.dot_width;
            const double h = static_cast<double>(tile.height) * image.dot_height;
            out += "q ";
            put_all(out, pt(w), 0.0, 0.0, -pt(h), pt(tile.x), pt(tile.y + h));
            out += "cm/" + name_xobject('I', object) + " Do Q\n";
        }
    }
    out += "Q\n";

    const int contents = document_.reserve();
    document_.stream(contents, "", out);
    std::string dict = "<</Type/Page/Parent " + ref(document_.pages_object()) + "/MediaBox[0 0 " + number(width_pt, 6) +
                       ' ' + height + "]/Resources<<";
    if (!fonts.empty()) dict += "/Font<<" + fonts + ">>";
    if (!xobjects.empty()) dict += "/XObject<<" + xobjects + ">>";
    dict += ">>/Contents " + ref(contents) + ">>";
    const int page_object = document_.reserve();
    document_.object(page_object, dict);
    document_.add_page(page_object);
}

namespace {

// The embedded font program: the glyphs used, at their own glyph ids (so that the codes'
// glyphs stay as the pages name them), without hints or layout tables.
bool subset_font(const std::string& file, const std::vector<uint16_t>& gids, std::string& out, std::string& why) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) {
        why = "cannot read " + file;
        return false;
    }
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    bool ok = false;
    if (input) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        for (const uint16_t gid : gids) hb_set_add(glyphs, gid);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "name", "post"}) {
            hb_set_add(drop, hb_tag_from_string(tag, 4));
        }
        if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
            hb_blob_t* bytes = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* data = hb_blob_get_data(bytes, &length);
            out.assign(data, length);
            ok = length > 0;
            hb_blob_destroy(bytes);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    if (!ok) why = "cannot embed " + file;
    return ok;
}

// A CMap of the codes 1 to entries - 1, each written by entry (after its code) in sections of
// 100 between begin and end: the ToUnicode map and the codes' glyph map have this one form.
template <typename Entry>
std::string cmap(std::string_view ordering, std::string_view name, int type, std::string_view section, size_t entries,
                 Entry entry) {
    std::string out =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering(";
    out += ordering;
    out += ")/Supplement 0>>def\n/CMapName/";
    out += name;
    out += " def\n/CMapType ";
    put(out, static_cast<int64_t>(type));
    out += " def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
    for (size_t first = 1; first < entries; first += 100) {
        const size_t last = std::min(entries, first + 100);
        put(out, static_cast<int64_t>(last - first));
        out += " begin";
        out += section;
        out += '\n';
        for (size_t code = first; code < last; ++code) {
            put_hex(out, static_cast<uint16_t>(code));
            entry(out, code);
            out += '\n';
        }
        out += "end";
        out += section;
        out += '\n';
    }
    out += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return out;
}

// The CMap that gives each code its character, for text extraction.
std::string to_unicode(const std::vector<char16_t>& chars) {
    return cmap("UCS", "Adobe-Identity-UCS", 2, "bfchar", chars.size(),
                [&](std::string& out, size_t code) { put_hex(out, static_cast<uint16_t>(chars[code])); });
}

// The CMap that gives each code its CID: the glyph id of its character.
std::string encoding_cmap(const std::vector<uint16_t>& gids) {
    return cmap("Identity", "Keystrike-Codes", 1, "cidchar", gids.size(), [&](std::string& out, size_t code) {
        out += ' ';
        put(out, static_cast<int64_t>(gids[code]));
    });
}

}  // namespace

bool PdfPageWriter::finish(std::string& why) {
    if (!error_.empty()) {
        why = error_;
        return false;
    }
    for (const auto& r : fonts_) {
        std::string program;
        if (!subset_font(r->font->file, r->gids, program, why)) return false;
        const double to_thousandths = 1000.0 / r->units_per_em;
        // TrueType outlines go in as a CIDFontType2, an OpenType face of CFF outlines (the
        // URW faces) whole as a CIDFontType0; in both the CIDs are the glyph ids.
        const char* format = FT_Get_Font_Format(r->face);
        const bool cff = format && std::string_view(format) == "CFF";
        // A subset's name starts with a tag of six capitals of its own.
        std::string name;
        uint32_t hash = 2166136261u;
        for (const uint16_t gid : r->gids) hash = (hash ^ gid) * 16777619u;
        for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
        const char* postscript = FT_Get_Postscript_Name(r->face);
        name += '+';
        name += postscript ? postscript : "Font";

        const int cid_font = document_.reserve();
        const int descriptor = document_.reserve();
        const int file = document_.reserve();
        const int encoding = document_.reserve();
        const int unicode = document_.reserve();

        std::string dict = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding " + ref(encoding) +
                           "/DescendantFonts[" + ref(cid_font) + "]/ToUnicode " + ref(unicode) + ">>";
        document_.object(r->object, dict);

        // The widths by CID (glyph id), as ranges of consecutive glyphs of one width; fractions
        // kept, so that the advances fill the cells exactly.
        std::vector<std::pair<uint16_t, int64_t>> widths;
        for (size_t code = 1; code < r->gids.size(); ++code) widths.emplace_back(r->gids[code], r->advances[code]);
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        dict = std::string("<</Type/Font/Subtype/") + (cff ? "CIDFontType0" : "CIDFontType2") + "/BaseFont/" + name +
               "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " + ref(descriptor) +
               (cff ? "" : "/CIDToGIDMap/Identity") + "/W[";
        for (size_t first = 0; first < widths.size();) {
            size_t last = first;
            while (last + 1 < widths.size() && widths[last + 1].first == widths[last].first + 1 &&
                   widths[last + 1].second == widths[first].second) {
                ++last;
            }
            put_all(dict, static_cast<int64_t>(widths[first].first), static_cast<int64_t>(widths[last].first));
            put(dict, static_cast<double>(widths[first].second) * to_thousandths);
            dict += ' ';
            first = last + 1;
        }
        dict += "]>>";
        document_.object(cid_font, dict);

        const FT_Face face = r->face;
        dict = "<</Type/FontDescriptor/FontName/" + name + "/Flags " + (r->font->monospaced ? "5" : "4") + "/FontBBox[";
        put_all(dict, face->bbox.xMin * to_thousandths, face->bbox.yMin * to_thousandths,
                face->bbox.xMax * to_thousandths, face->bbox.yMax * to_thousandths);
        dict += "]/ItalicAngle 0/Ascent ";
        put(dict, face->ascender * to_thousandths);
        dict += "/Descent ";
        put(dict, face->descender * to_thousandths);
        dict += "/CapHeight ";
        put(dict, face->ascender * to_thousandths);
        dict += std::string("/StemV 80/") + (cff ? "FontFile3 " : "FontFile2 ") + ref(file) + ">>";
        document_.object(descriptor, dict);

        std::string program_dict = cff ? "/Subtype/OpenType" : "/Length1 ";
        if (!cff) put(program_dict, static_cast<int64_t>(program.size()));
        document_.stream(file, program_dict, program, PdfDocument::Packing::Small);

        const std::string system = "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>";
        document_.stream(encoding, "/Type/CMap/CMapName/Keystrike-Codes" + system, encoding_cmap(r->gids));
        document_.stream(unicode, "", to_unicode(r->chars));
    }
    return true;
}

}  // namespace ks::paper
