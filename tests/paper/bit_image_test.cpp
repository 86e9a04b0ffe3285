// Bit images: every density of ESC * on 9 and 24 pins, ESC K/L/Y/Z, ESC ^ and ESC/P2's raster
// graphics, byte by byte against the manuals' dot steps; then a picture of known dots drawn
// in the PNG and the PDF, ink at every dot and nowhere else.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "paper/page_model.h"
#include "paper/paper_support.h"
#include "paper/render.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;

struct DensityCase {
    Profile profile;
    std::string header;  // the command up to its data
    int32_t dot_width;   // units (1/2160 inch)
    int32_t dot_height;
    int32_t rows;
};
// clang-format off
const DensityCase Densities[] = {
    // 9-pin: 60, 120, 120, 240, 80, 72, 90, 144 dots an inch; 8 pins 1/72 inch apart.
    {Profile::Epson, "\x1b*\x00"s, 36, 30, 8}, {Profile::Epson, "\x1b*\x01"s, 18, 30, 8},
    {Profile::Epson, "\x1b*\x02"s, 18, 30, 8}, {Profile::Epson, "\x1b*\x03"s, 9, 30, 8},
    {Profile::Epson, "\x1b*\x04"s, 27, 30, 8}, {Profile::Epson, "\x1b*\x05"s, 30, 30, 8},
    {Profile::Epson, "\x1b*\x06"s, 24, 30, 8}, {Profile::Epson, "\x1b*\x07"s, 15, 30, 8},
    {Profile::Epson, "\x1bK"s, 36, 30, 8}, {Profile::Epson, "\x1bL"s, 18, 30, 8},
    {Profile::Epson, "\x1bY"s, 18, 30, 8}, {Profile::Epson, "\x1bZ"s, 9, 30, 8},
    // 24-pin: 8 dots 1/60 inch apart, or 24 dots 1/180 apart.
    {Profile::Epson24, "\x1b*\x00"s, 36, 36, 8}, {Profile::Epson24, "\x1b*\x01"s, 18, 36, 8},
    {Profile::Epson24, "\x1b*\x02"s, 18, 36, 8}, {Profile::Epson24, "\x1b*\x03"s, 9, 36, 8},
    {Profile::Epson24, "\x1b*\x04"s, 27, 36, 8}, {Profile::Epson24, "\x1b*\x06"s, 24, 36, 8},
    {Profile::Epson24, "\x1b*\x20"s, 36, 12, 24}, {Profile::Epson24, "\x1b*\x21"s, 18, 12, 24},
    {Profile::Epson24, "\x1b*\x26"s, 24, 12, 24}, {Profile::Epson24, "\x1b*\x27"s, 12, 12, 24},
    {Profile::Epson24, "\x1b*\x28"s, 6, 12, 24}, {Profile::Epson24, "\x1bK"s, 36, 36, 8},
};
// clang-format on

TEST(PaperBitImage, EveryDensityPutsItsDotsAtTheirSteps) {
    for (const DensityCase& c : Densities) {
        SCOPED_TRACE(std::string(profile_name(c.profile)) + " " +
                     std::to_string(static_cast<uint8_t>(c.header.back())));
        // Two columns: the first with its top and bottom pins, the second with none; then text.
        const size_t per_column = static_cast<size_t>(c.rows / 8);
        std::string column(per_column, '\0');
        column.front() = '\x80';
        column.back() |= '\x01';
        const std::string bytes = "x" + c.header + "\x02\x00"s + column + std::string(per_column, '\0') + "y";
        const Interpreter in = interpret(c.profile, bytes);
        ASSERT_EQ(in.pages()[0].images.size(), 1u);
        const BitImage& image = in.pages()[0].images[0];
        EXPECT_EQ(image.x, Cpi10);
        EXPECT_EQ(image.y, 0);
        EXPECT_EQ(image.dot_width, c.dot_width);
        EXPECT_EQ(image.dot_height, c.dot_height);
        ASSERT_EQ(image.rows, c.rows);
        ASSERT_EQ(image.columns, 2);
        for (int32_t row = 0; row < c.rows; ++row) {
            EXPECT_EQ(image.dot(0, row), row == 0 || row == c.rows - 1) << row;
            EXPECT_FALSE(image.dot(1, row)) << row;
        }
        // The head moves past the image; the text goes on there.
        EXPECT_EQ(in.pages()[0].strikes[1].x, Cpi10 + 2 * c.dot_width);
        EXPECT_TRUE(in.warnings().empty());
    }
}

TEST(PaperBitImage, NinePinGraphicsAndRasterGraphics) {
    // ESC ^ 0: 60 dots an inch, nine pins; the ninth in the second byte's top bit.
    const Interpreter nine = interpret(Profile::Epson, "\x1b^\x00\x01\x00\x80\x80"s);
    ASSERT_EQ(nine.pages()[0].images.size(), 1u);
    const BitImage& n = nine.pages()[0].images[0];
    EXPECT_EQ(n.rows, 9);
    EXPECT_TRUE(n.dot(0, 0));
    EXPECT_TRUE(n.dot(0, 8));
    EXPECT_FALSE(n.dot(0, 4));
    // ESC . 0: 2 rows of 10 dots at 1/360 inch across, 1/180 down, row by row.
    const Interpreter raster = interpret(Profile::Epson24,
                                         "\x1b(G\x01\x00\x01\x1b(i\x01\x00\x00"
                                         "\x1b.\x00\x14\x0a\x02\x0a\x00\xc0\x40\x00\x80z"s);
    ASSERT_EQ(raster.pages()[0].images.size(), 1u);
    const BitImage& r = raster.pages()[0].images[0];
    EXPECT_EQ(r.dot_width, 6);
    EXPECT_EQ(r.dot_height, 12);
    EXPECT_TRUE(r.dot(0, 0) && r.dot(1, 0) && r.dot(9, 0) && r.dot(8, 1));
    EXPECT_FALSE(r.dot(2, 0) || r.dot(0, 1) || r.dot(9, 1));
    EXPECT_EQ(raster.pages()[0].strikes[0].x, 60);
    EXPECT_TRUE(raster.warnings().empty());
    // ESC . 1: run-length, a repeat of 3 (FEh) and 2 literal bytes (01h), over one row of 40 dots.
    const Interpreter rle = interpret(Profile::Epson24, "\x1b.\x01\x14\x14\x01\x28\x00\xfe\xff\x01\x81\x18z"s);
    ASSERT_EQ(rle.pages()[0].images.size(), 1u);
    const BitImage& l = rle.pages()[0].images[0];
    EXPECT_EQ(l.bits, (std::vector<uint8_t>{0xff, 0xff, 0xff, 0x81, 0x18}));
    EXPECT_EQ(rle.pages()[0].strikes[0].glyph, u'z');
    // The 9-pin profile knows no ESC .; a density no printer has is skipped with its data.
    EXPECT_TRUE(interpret(Profile::Epson, "\x1b*\x28\x01\x00\xff\xff\xffq"s).pages()[0].images.empty());
    EXPECT_EQ(interpret(Profile::Epson, "\x1b*\x28\x01\x00\xff\xff\xffq"s).pages()[0].strikes.size(), 1u);
}

// A 12 x 8 picture at 60 dots across and 72 down: a frame with a diagonal.
std::string picture(std::vector<std::string>& dots) {
    dots.assign(8, std::string(12, '.'));
    for (int c = 0; c < 12; ++c) dots[0][c] = dots[7][c] = '#';
    for (int r = 0; r < 8; ++r) dots[r][0] = dots[r][11] = '#', dots[r][r + 2] = '#';
    std::string bytes = "\r\n\x1bK\x0c\x00"s;
    for (int c = 0; c < 12; ++c) {
        uint8_t column = 0;
        for (int r = 0; r < 8; ++r) column |= dots[r][c] == '#' ? 0x80 >> r : 0;
        bytes += static_cast<char>(column);
    }
    return bytes;
}

// '#' where the pixel at the centre of each dot's cell is dark; the image's top-left lies
// at (x_pt, y_pt) on the sheet, its dots 1/60 inch across and 1/72 down.
std::vector<std::string> dots_in(const std::string& png, double dpi, double x_pt, double y_pt) {
    std::vector<std::string> out(8, std::string(12, '?'));
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return out;
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 12; ++c) {
            const int px = static_cast<int>(std::floor((x_pt + (c + 0.5) * 72.0 / 60) * dpi / 72));
            const int py = static_cast<int>(std::floor((y_pt + (r + 0.5)) * dpi / 72));
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(py) * stride)[px];
            out[r][c] = (p & 0xFF) < 128 ? '#' : '.';
        }
    }
    cairo_surface_destroy(image);
    return out;
}

TEST(PaperBitImage, KnownDotsShowInThePngAndThePdf) {
    std::vector<std::string> expected;
    const std::string bytes = picture(expected);
    posix::test::TempDir dir;
    const Interpreter paper = interpret(Profile::Epson, bytes);
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("letter", why);
    options.dpi = 360;
    ASSERT_TRUE(render_png(paper.pages(), options, dir.file("image.png"), why)) << why;
    // The image starts on the second line: 12 points down.
    EXPECT_EQ(dots_in(dir.file("image.png"), 360, 0, 12), expected);

    KS_NEED_TOOL("pdftoppm");
    ASSERT_TRUE(render_pdf(paper.pages(), options, dir.file("image.pdf"), why)) << why;
    int status = -1;
    const std::string list = test::run("pdfimages -list '" + dir.file("image.pdf") + "'", &status);
    EXPECT_NE(list.find("stencil"), std::string::npos) << list;
    test::run("pdftoppm -r 360 -png -singlefile '" + dir.file("image.pdf") + "' '" + dir.file("back") + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(dots_in(dir.file("back.png"), 360, 0, 12), expected);
}

}  // namespace
}  // namespace ks::paper
