// The PDF of pages on blank paper, read back by poppler and qpdf: thousands of distinct
// characters extract as they were struck (the font's codes run past one byte, through the
// bytes a literal string escapes), the file is sound, and the second impressions of bold and
// double-strike are ink that does not extract.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "paper/paper_support.h"
#include "paper/render.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using posix::test::TempDir;
using test::run;

RenderOptions letter() {
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("letter", why);
    return options;
}

// Lines of 80 characters at 10 cpi, 6 lpi; each line's text in lines.
Page text_page(const std::u16string& chars, std::vector<std::string>& lines, uint8_t attributes = 0) {
    Page page;
    for (size_t i = 0; i < chars.size(); ++i) {
        const auto column = static_cast<int32_t>(i % 80);
        const auto row = static_cast<int32_t>(i / 80);
        page.strikes.push_back(Strike{column * Cpi10, row * Lpi6, Cpi10, chars[i], attributes});
        if (column == 0) lines.emplace_back();
        append_utf8(lines.back(), chars[i]);
    }
    return page;
}

TEST(PaperPdfWriter, ThousandsOfDistinctCharactersExtractAsStruckFromASoundFile) {
    KS_NEED_TOOL("pdftotext");
    KS_NEED_TOOL("pdftoppm");
    KS_NEED_TOOL("qpdf");
    // Codes are given in the order the characters come: 13, 40, 41 and 92 fall on the bytes a
    // literal string escapes, and codes 3328 on (0x0Dxx) on them in the first byte. Most of the
    // ideographs are not in the font: they are drawn as its '?' and still extract as themselves.
    std::u16string chars;
    for (char16_t c = 0x21; c < 0x7f; ++c) chars += c;
    for (char16_t c = 0xa1; c < 0x180; ++c) {
        if (c != 0xad) chars += c;
    }
    for (char16_t c = 0x410; c < 0x450; ++c) chars += c;
    for (char16_t c = 0x2500; c < 0x2580; ++c) chars += c;
    for (char16_t c = 0x4e00; chars.size() < 3700; ++c) chars += c;
    std::vector<std::string> lines;
    const Page page = text_page(chars, lines);
    TempDir dir;
    std::string why;
    ASSERT_TRUE(render_pdf(std::span(&page, 1), letter(), dir.file("out.pdf"), why)) << why;

    int status = -1;
    const std::string text = run("pdftotext '" + dir.file("out.pdf") + "' -", &status);
    ASSERT_EQ(status, 0);
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    const std::string check = run("qpdf --check '" + dir.file("out.pdf") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    // poppler draws it without a warning.
    EXPECT_EQ(run("pdftoppm -r 36 -png '" + dir.file("out.pdf") + "' '" + dir.file("back") + "' 2>&1", &status), "");
    EXPECT_EQ(status, 0);
}

// The dark pixels of a PNG in a box of pixels.
int dark_pixels(const std::string& png, int left, int top, int right, int bottom) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    int dark = 0;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = top; y < std::min(bottom, cairo_image_surface_get_height(image)); ++y) {
            for (int x = left; x < std::min(right, cairo_image_surface_get_width(image)); ++x) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
                if (((p >> 8) & 0xFF) < 128) ++dark;
            }
        }
    }
    cairo_surface_destroy(image);
    return dark;
}

TEST(PaperPdfWriter, SecondImpressionsAreInkThatDoesNotExtract) {
    KS_NEED_TOOL("pdftotext");
    KS_NEED_TOOL("pdftoppm");
    // One word a line: plain, bold, double-strike, both, italic, underlined.
    const std::vector<uint8_t> kinds = {0,
                                        attribute::Bold,
                                        attribute::DoubleStrike,
                                        attribute::Bold | attribute::DoubleStrike,
                                        attribute::Italic,
                                        attribute::Underline};
    Page page;
    for (size_t line = 0; line < kinds.size(); ++line) {
        const std::u16string word = u"Ink";
        for (size_t i = 0; i < word.size(); ++i) {
            page.strikes.push_back(Strike{static_cast<int32_t>(i) * Cpi10, static_cast<int32_t>(line) * Lpi6, Cpi10,
                                          word[i], kinds[line]});
        }
    }
    TempDir dir;
    std::string why;
    ASSERT_TRUE(render_pdf(std::span(&page, 1), letter(), dir.file("out.pdf"), why)) << why;
    int status = -1;
    EXPECT_EQ(run("pdftotext '" + dir.file("out.pdf") + "' -", &status), "Ink\nInk\nInk\nInk\nInk\nInk\n\n\f");
    run("pdftoppm -r 144 -png -singlefile '" + dir.file("out.pdf") + "' '" + dir.file("back") + "'", &status);
    ASSERT_EQ(status, 0);
    // A line is 24 pixels at 144 dpi; the word three columns of 14.4.
    std::vector<int> ink;
    for (size_t line = 0; line < kinds.size(); ++line) {
        ink.push_back(
            dark_pixels(dir.file("back.png"), 0, static_cast<int>(line) * 24, 60, static_cast<int>(line + 1) * 24));
    }
    const int plain = ink[0];
    EXPECT_GT(plain, 100);
    EXPECT_GT(ink[1], plain * 11 / 10) << "bold";
    EXPECT_GT(ink[2], plain * 11 / 10) << "double-strike";
    EXPECT_GT(ink[3], ink[1]) << "bold and double-strike";
    EXPECT_NEAR(ink[4], plain, plain / 5) << "italic";
    EXPECT_GT(ink[5], plain + 40) << "underline";
}

}  // namespace
}  // namespace ks::paper
