// Pages as PDF content, written without a drawing library: each run of strikes as a piece of
// text in an embedded TrueType font (a subset of the glyphs used, with the Unicode of each
// code so that the text extracts as it was struck), the second impression of bold and
// double-strike as the glyph's outline, underlines as rectangles, bit images as image masks;
// each at the place cairo's drawing of the same page puts it (strike_layout.h, dot_tiles).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "paper/fonts.h"
#include "paper/page_model.h"
#include "paper/pdf_document.h"

namespace ks::paper {

class PdfPageWriter {
public:
    explicit PdfPageWriter(PdfDocument& document);
    ~PdfPageWriter();
    PdfPageWriter(const PdfPageWriter&) = delete;
    PdfPageWriter& operator=(const PdfPageWriter&) = delete;

    // Writes one page on a sheet of width x height points, the printer's top-left at
    // (origin_x_pt, origin_y_pt) from the sheet's top-left corner.
    void add_page(const Page& page, double width_pt, double height_pt, double origin_x_pt, double origin_y_pt);
    // Writes the fonts the pages used; false with why when one cannot be embedded.
    bool finish(std::string& why);

    struct FontResource;

private:
    FontResource& resource(const Font& f);

    PdfDocument& document_;
    // One a Font the strikes were drawn in, each its own PDF font.
    std::vector<std::unique_ptr<FontResource>> fonts_;
    std::string content_;
    std::string error_;
};

}  // namespace ks::paper
