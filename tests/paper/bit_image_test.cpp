// Bit images: the graphics commands of ESC/P and ESC/P2 put their dots on the page at exact
// positions, the head ends at the image's right end, and the dots reach the PNG and the PDF
// where they lie, around text that stays text.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "paper/bit_image.h"
#include "paper/paper_support.h"
#include "paper/render.h"
#include "paper/text_grid.h"
#include "paper/watch.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;
using posix::test::TempDir;
using test::paper_tool;
using test::run;

// The dots of an image as rows of '#' and '.'.
std::vector<std::string> dots(const BitImage& image) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < image.rows; ++r) {
        std::string row;
        for (int32_t c = 0; c < image.columns; ++c) row += image.dot(c, r) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

const BitImage& only_image(const Interpreter& paper) {
    EXPECT_EQ(paper.pages().size(), 1u);
    EXPECT_EQ(paper.pages()[0].images.size(), 1u);
    static const BitImage none;
    return paper.pages()[0].images.empty() ? none : paper.pages()[0].images[0];
}

// Each command, in each density, puts its columns at its own pitch from the head, and the next
// character is struck where the image ends.
TEST(PaperBitImage, EachDensityGivesTheImageItsWidthOnPaper) {
    struct Case {
        const char* name;
        std::string command;  // the header; 10 columns of data follow
        int32_t dot_width;    // 1/2160 inch
        int32_t dot_height;
        int32_t rows;
        Profile profile = Profile::Epson;
    };
    const std::vector<Case> cases = {
        {"ESC * 0, 60 dpi", "\x1b*\x00"s, 36, 30, 8},
        {"ESC * 1, 120 dpi", "\x1b*\x01"s, 18, 30, 8},
        {"ESC * 2, 120 dpi high speed", "\x1b*\x02"s, 18, 30, 8},
        {"ESC * 3, 240 dpi", "\x1b*\x03"s, 9, 30, 8},
        {"ESC * 4, 80 dpi", "\x1b*\x04"s, 27, 30, 8},
        {"ESC * 5, 72 dpi", "\x1b*\x05"s, 30, 30, 8},
        {"ESC * 6, 90 dpi", "\x1b*\x06"s, 24, 30, 8},
        {"ESC * 7, 144 dpi", "\x1b*\x07"s, 15, 30, 8},
        {"ESC K, 60 dpi", "\x1bK"s, 36, 30, 8},
        {"ESC L, 120 dpi", "\x1bL"s, 18, 30, 8},
        {"ESC Y, 120 dpi", "\x1bY"s, 18, 30, 8},
        {"ESC Z, 240 dpi", "\x1bZ"s, 9, 30, 8},
        {"ESC ^ 0, 60 dpi 9 dots", "\x1b^\x00"s, 36, 30, 9},
        {"ESC ^ 1, 120 dpi 9 dots", "\x1b^\x01"s, 18, 30, 9},
        {"ESC ? K 1 then ESC K", "\x1b?K\x01\x1bK"s, 18, 30, 8},
        {"ESC ? Z 0 then ESC Z", "\x1b?Z\x00\x1bZ"s, 36, 30, 8},
        // A 24-pin printer's 8-pin columns are 1/60 inch apart down.
        {"epson24 ESC * 0", "\x1b*\x00"s, 36, 36, 8, Profile::Epson24},
        {"epson24 ESC * 3", "\x1b*\x03"s, 9, 36, 8, Profile::Epson24},
        {"epson24 ESC * 6", "\x1b*\x06"s, 24, 36, 8, Profile::Epson24},
        {"epson24 ESC * 32, 60 dpi 24-pin", "\x1b*\x20"s, 36, 12, 24, Profile::Epson24},
        {"epson24 ESC * 33, 120 dpi 24-pin", "\x1b*\x21"s, 18, 12, 24, Profile::Epson24},
        {"epson24 ESC * 38, 90 dpi 24-pin", "\x1b*\x26"s, 24, 12, 24, Profile::Epson24},
        {"epson24 ESC * 39, 180 dpi 24-pin", "\x1b*\x27"s, 12, 12, 24, Profile::Epson24},
        {"epson24 ESC * 40, 360 dpi 24-pin", "\x1b*\x28"s, 6, 12, 24, Profile::Epson24},
        {"epson24 ESC L", "\x1bL"s, 18, 36, 8, Profile::Epson24},
        {"epson24 ESC ? Y 33 then ESC Y", "\x1b?Y\x21\x1bY"s, 18, 12, 24, Profile::Epson24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bytes_per_column = static_cast<size_t>((c.rows + 7) / 8);
        // The top and bottom dots of every other column (the high-speed densities print no more).
        std::string column(bytes_per_column, '\0');
        column.front() = '\x80';
        column.back() = static_cast<char>(column.back() | (c.rows == 9 ? 0x80 : 0x01));
        std::string data;
        for (int i = 0; i < 10; ++i) data += i % 2 ? std::string(bytes_per_column, '\0') : column;
        const Interpreter paper = interpret(c.profile, "ab"s + c.command + "\x0a\x00"s + data + "c");
        EXPECT_TRUE(paper.warnings().empty()) << text_grid(paper.pages(), paper.warnings());
        const BitImage& image = only_image(paper);
        EXPECT_EQ(image.x, 2 * Cpi10);
        EXPECT_EQ(image.y, 0);
        EXPECT_EQ(image.dot_width, c.dot_width);
        EXPECT_EQ(image.dot_height, c.dot_height);
        EXPECT_EQ(image.columns, 10);
        EXPECT_EQ(image.rows, c.rows);
        ASSERT_EQ(dots(image).size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(dots(image)[0], "#.#.#.#.#.");
        EXPECT_EQ(dots(image)[1], "..........");
        EXPECT_EQ(dots(image)[c.rows - 1], "#.#.#.#.#.");
        ASSERT_EQ(paper.pages()[0].strikes.size(), 3u);
        EXPECT_EQ(paper.pages()[0].strikes[2].x, 2 * Cpi10 + 10 * c.dot_width);
    }
    // ESC/P2 raster graphics: h and v in 1/3600 inch.
    for (const auto& [h, width] : {std::pair{10, 6}, std::pair{20, 12}, std::pair{5, 3}}) {
        const Interpreter paper =
            interpret(Profile::Epson24, "\x1b.\x00\x0a"s + static_cast<char>(h) + "\x01\x10\x00\xff\xff"s + "x");
        const BitImage& image = only_image(paper);
        EXPECT_EQ(image.dot_width, width) << h;
        EXPECT_EQ(image.dot_height, 6);
        EXPECT_EQ(paper.pages()[0].strikes[0].x, 16 * width) << h;
    }
}

TEST(PaperBitImage, ColumnBytesPutTheirTopBitOnTheTopPin) {
    // 8 pins: bit 7 on top. 24 pins: three bytes a column, the first on top. ESC ^: the second
    // byte's top bit is the ninth dot.
    const Interpreter eight = interpret(Profile::Epson, "\x1bK\x03\x00\x81\x42\x3c"s);
    EXPECT_EQ(dots(only_image(eight)),
              (std::vector<std::string>{"#..", ".#.", "..#", "..#", "..#", "..#", ".#.", "#.."}));
    const Interpreter twenty_four = interpret(Profile::Epson24, "\x1b*\x27\x02\x00\x80\x00\x01\x00\x80\x00"s);
    std::vector<std::string> expected(24, "..");
    expected[0] = "#.";
    expected[23] = "#.";
    expected[8] = ".#";
    EXPECT_EQ(dots(only_image(twenty_four)), expected);
    const Interpreter nine = interpret(Profile::Epson, "\x1b^\x00\x02\x00\x01\x80\x00\x7f"s);
    EXPECT_EQ(dots(only_image(nine)), (std::vector<std::string>{"..", "..", "..", "..", "..", "..", "..", "#.", "#."}));
}

TEST(PaperBitImage, HighSpeedDensitiesNeverFireAPinInTwoColumnsRunning) {
    // Six columns with every pin: in ESC * 3 the head prints every other one; ESC * 1 all.
    const std::string full = "\x06\x00"s + std::string(6, '\xff');
    EXPECT_EQ(dots(only_image(interpret(Profile::Epson, "\x1b*\x03" + full)))[0], "#.#.#.");
    EXPECT_EQ(dots(only_image(interpret(Profile::Epson, "\x1b*\x01" + full)))[0], "######");
    EXPECT_EQ(dots(only_image(interpret(Profile::Epson24, "\x1b*\x28\x03\x00"s + std::string(9, '\xff'))))[23], "#.#");
}

TEST(PaperBitImage, RunLengthRasterDecodesAsTheHandMadeStreamSays) {
    // 12 dots a row (two bytes), four rows: literal AA 5F; F0 repeated twice; a run of four
    // 0F bytes across rows 2 and 3.
    const std::string stream = "\x1b.\x01\x14\x14\x04\x0c\x00"s + "\x01\xaa\x5f" + "\xff\xf0" + "\xfd\x0f" + "z";
    const Interpreter paper = interpret(Profile::Epson24, stream);
    EXPECT_TRUE(paper.warnings().empty()) << text_grid(paper.pages(), paper.warnings());
    const BitImage& image = only_image(paper);
    EXPECT_EQ(image.dot_width, 12);  // 20/3600 inch
    EXPECT_EQ(dots(image), (std::vector<std::string>{"#.#.#.#..#.#", "####....####", "....####....", "....####...."}));
    ASSERT_EQ(paper.pages()[0].strikes.size(), 1u);
    EXPECT_EQ(paper.pages()[0].strikes[0].glyph, u'z');
    EXPECT_EQ(paper.pages()[0].strikes[0].x, 12 * 12);
    // The same rows raw.
    const Interpreter raw =
        interpret(Profile::Epson24, "\x1b.\x00\x14\x14\x04\x0c\x00"s + "\xaa\x5f\xf0\xf0\x0f\x0f\x0f\x0f" + "z");
    EXPECT_EQ(dots(only_image(raw)), dots(image));
    EXPECT_EQ(raw.pages()[0].strikes[0].glyph, u'z');
}

TEST(PaperBitImage, TiffModeCommandsPutTheirDotsWhereTheySay) {
    // ESC . 2 v h 1 0 0 at 20/3600 inch (12 units a dot), then binary commands:
    //   <XFER> 3: a literal run of AA 55 on row 0;
    //   (the position goes along with the data) <MOVY> 2, <CR>, <XFER> 2: F0 twice on row 2,
    //   the position then at dot 16;
    //   <MOVX> -8 (embedded), <XFER> 2: one C3 inked over dots 8-15 of row 2;
    //   <CR>, <MOVY> 1 by a parameter byte, <MOVXBYTE>, <MOVX> 1 (a byte: dot 8), <XFER> 2: 81;
    //   <COLR> 1 (magenta): its data is read and not printed; <EXIT>; then text.
    const std::string stream = "\x1b.\x02\x14\x14\x01\x00\x00"s + "\x23\x01\xaa\x55"s + "\x62\xe2\x22\xff\xf0"s +
                               "\x48\x22\x00\xc3"s + "\xe2\x71\x01\xe4\x41\x22\x00\x81"s + "\x81\x22\x00\xff"s +
                               "\xe3"s + "z";
    const Interpreter paper = interpret(Profile::Epson24, stream);
    EXPECT_TRUE(paper.warnings().empty()) << text_grid(paper.pages(), paper.warnings());
    const BitImage& image = only_image(paper);
    EXPECT_EQ(image.dot_width, 12);
    EXPECT_EQ(image.dot_height, 12);
    std::vector<std::string> rows = dots(image);
    for (std::string& row : rows) row.resize(24);
    EXPECT_EQ(rows, (std::vector<std::string>{"#.#.#.#..#.#.#.#........", "........................",
                                              "####....####..##........", "........#......#........"}));
    // The head stays across and goes down the rows <MOVY> moved: the text follows them.
    ASSERT_EQ(paper.pages()[0].strikes.size(), 1u);
    EXPECT_EQ(paper.pages()[0].strikes[0].x, 0);
    EXPECT_EQ(paper.pages()[0].strikes[0].y, 3 * 12);
    // A 9-pin printer passes the commands over to <EXIT>; mode 3 is no mode of ESC/P2.
    const Interpreter nine = interpret(Profile::Epson, stream);
    EXPECT_TRUE(nine.pages()[0].images.empty());
    ASSERT_EQ(nine.pages()[0].strikes.size(), 1u);
    EXPECT_EQ(nine.pages()[0].strikes[0].glyph, u'z');
    const Interpreter three = interpret(Profile::Epson24, "\x1b.\x03\x14\x14\x01\x00\x00z"s);
    ASSERT_EQ(three.warnings().size(), 1u);
    EXPECT_NE(three.warnings()[0].text.find("compression 3 unknown"), std::string::npos);
}

TEST(PaperBitImage, TiffModeInksThePngWhereItsRowsLie) {
    // On the second line, a block 1/10 inch wide from 2/10 inch across, 30 rows of 1/180 inch
    // (1/6 inch) deep: each row <CR>, <MOVX> 36 dots (a parameter byte), <XFER> of 18 dots
    // (FF FF C0 as one literal run) and <MOVY> 1. At 180 dpi a dot is a pixel.
    std::string stream = "\n\x1b.\x02\x14\x14\x01\x00\x00"s;
    for (int row = 0; row < 30; ++row) stream += "\xe2\x51\x24\x24\x02\xff\xff\xc0\x61"s;
    stream += "\xe3"s;
    TempDir dir;
    dir.write("in.prn", stream);
    int status = -1;
    const std::string out = paper_tool(dir, "in.prn -p epson24 --paper letter --dpi 180 -o page.png", &status);
    ASSERT_EQ(status, 0) << out;
    const test::InkMap ink = test::png_ink(dir.file("page.png"), 180, 5, 3);
    EXPECT_EQ(ink, (test::InkMap{".....", "..#..", "....."})) << test::show(ink);
}

TEST(PaperBitImage, BandsBelowEachOtherMakeOnePicture) {
    // Two 8-pin bands fed 24/216 inch apart (a DOS program's way) are one image of 16 rows.
    const Interpreter paper = interpret(Profile::Epson,
                                        "\x1b"
                                        "3\x18\x1bK\x02\x00\xff\x01\r\n\x1bK\x02\x00\x80\xff"s);
    const BitImage& image = only_image(paper);
    EXPECT_EQ(image.rows, 16);
    EXPECT_EQ(dots(image)[7], "##");
    EXPECT_EQ(dots(image)[8], "##");
    EXPECT_EQ(dots(image)[15], ".#");
}

TEST(PaperBitImage, DotsPastTheRightMarginAreDroppedWithAWarning) {
    // Right margin at column 2 (0.2 inch = 12 columns of 60 dpi): 20 columns sent.
    const Interpreter paper = interpret(Profile::Epson, "\x1bQ\x02\x1bK\x14\x00"s + std::string(20, '\xff') + "a");
    const BitImage& image = only_image(paper);
    EXPECT_EQ(image.columns, 12);
    ASSERT_EQ(paper.warnings().size(), 1u);
    EXPECT_NE(paper.warnings()[0].text.find("8 of 20 dot columns past the right margin"), std::string::npos)
        << paper.warnings()[0].text;
    // The data is all read: the 'a' after it is text.
    ASSERT_EQ(paper.pages()[0].strikes.size(), 1u);
    EXPECT_EQ(paper.pages()[0].strikes[0].glyph, u'a');
}

TEST(PaperBitImage, APictureIsAPageAndOffTheSheetIsNamed) {
    // A page that holds only dots is a sheet; a blank band moves the head and is no image.
    const Interpreter pages = interpret(Profile::Epson, "text\f\x1bK\x02\x00\x00\x00\x1bK\x01\x00\x01"s);
    ASSERT_EQ(pages.pages().size(), 2u);
    ASSERT_EQ(pages.pages()[1].images.size(), 1u);
    EXPECT_EQ(pages.pages()[1].images[0].x, 72);
    // On a sheet one inch high, a band 200/216 inch down reaches 80/2160 inch below it.
    InterpreterOptions options;
    options.area = printable_area(612, 72);
    options.page_length = 11 * UnitsPerInch;
    const Interpreter low = interpret(Profile::Epson, "\x1bJ\xc8\x1bK\x01\x00\x01"s, options);
    ASSERT_EQ(low.warnings().size(), 1u);
    EXPECT_EQ(low.warnings()[0].kind, Warning::Kind::OffSheet);
    EXPECT_EQ(low.warnings()[0].text,
              "line 6, column 1: a bit image reaches below the sheet (kept in the page, not on paper)");
    EXPECT_EQ(low.pages()[0].images.size(), 1u);
}

TEST(PaperBitImage, CutShortOrUnknownDataNeverPrintsAsText) {
    // An image cut off by the end of the stream keeps the dots that came, and says so.
    for (const std::string& cut :
         {"\x1bK\x10\x00\xff\xff"s, "\x1b*\x27\x05\x00\x01"s, "\x1b.\x01\x0a\x0a\x08\x40\x00\x85"s,
          "\x1b.\x01\x0a\x0a\x08\x40\x00\x03\x01"s, "\x1b*"s, "\x1b.\x01\x0a"s}) {
        const Interpreter paper = interpret(Profile::Epson, "a" + cut);
        ASSERT_FALSE(paper.warnings().empty());
        EXPECT_NE(paper.warnings().back().text.find("cut short"), std::string::npos) << paper.warnings().back().text;
        EXPECT_EQ(paper.pages()[0].strikes.size(), 1u);
    }
    const Interpreter partial = interpret(Profile::Epson, "\x1bK\x10\x00\xff\xff"s);
    EXPECT_EQ(dots(only_image(partial))[0], "##..............");
    // A density no printer has: its data is passed over by ESC/P's rule, then text again.
    const Interpreter unknown = interpret(Profile::Epson,
                                          "\x1b*\x22\x02\x00"
                                          "abcdef"
                                          "g"s);
    ASSERT_EQ(unknown.pages()[0].strikes.size(), 1u);
    EXPECT_EQ(unknown.pages()[0].strikes[0].glyph, u'g');
    EXPECT_NE(unknown.warnings()[0].text.find("density 34 unknown"), std::string::npos);
    // A 24-pin printer has neither the 9-pin plotter densities nor ESC ^; a 9-pin one neither
    // the 24-pin densities nor ESC/P2 raster graphics. Each names the profile that has them.
    struct Other {
        Profile profile;
        std::string bytes;
        const char* knows;
    };
    for (const Other& other :
         {Other{Profile::Epson24, "\x1b*\x05\x02\x00"s + "abg", "the epson profile"},
          Other{Profile::Epson24, "\x1b^\x00\x02\x00"s + "abcdg", "the epson profile"},
          Other{Profile::Epson, "\x1b*\x27\x02\x00"s + "abcdefg", "the epson24 profile"},
          Other{Profile::Epson, "\x1b.\x01\x0a\x0a\x02\x10\x00\x01\xff\xff\xfe\x81"s + "g", "the epson24 profile"}}) {
        SCOPED_TRACE(other.bytes.substr(0, 3));
        const Interpreter in = interpret(other.profile, other.bytes);
        ASSERT_EQ(in.pages()[0].strikes.size(), 1u);
        EXPECT_EQ(in.pages()[0].strikes[0].glyph, u'g');
        EXPECT_TRUE(in.pages()[0].images.empty());
        ASSERT_EQ(in.warnings().size(), 1u);
        EXPECT_NE(in.warnings()[0].text.find(other.knows), std::string::npos) << in.warnings()[0].text;
    }
    // ESC ( G and ESC ( i are taken; ESC ? for a command that has no density is not.
    const Interpreter modes = interpret(Profile::Epson24, "\x1b(G\x01\x00\x01\x1b(i\x01\x00\x01\x1b?A\x01x"s);
    ASSERT_EQ(modes.warnings().size(), 1u);
    EXPECT_NE(modes.warnings()[0].text.find("ESC ?"), std::string::npos);
    EXPECT_EQ(modes.pages()[0].strikes.size(), 1u);
    // ESC @ gives ESC K its own density back.
    const Interpreter reset = interpret(Profile::Epson, "\x1b?K\x03\x1b@\x1bK\x01\x00\xff"s);
    EXPECT_EQ(only_image(reset).dot_width, 36);
}

TEST(PaperBitImage, WatchShowsShadeWhereTheDotsFall) {
    Interpreter paper(Profile::Epson);
    paper.feed("ab\x1bK\x0c\x00"s + std::string(12, '\x18') + "c");
    EXPECT_NE(watch_frame(paper, "in.prn", 5, 60).find("ab\u2592\u2592c"), std::string::npos);
}

// A checkerboard of ESC * 0 dots (60 x 72 dpi: 6 x 5 pixels at 360 dpi) with text above and
// below, on Letter: the stream a DOS program sends.
constexpr int Dpi = 360;
constexpr int ImageColumns = 24;
constexpr int ImageLeftPx = 2 * Dpi / 10;  // column 2 of 10 cpi
constexpr int ImageTopPx = 2 * Dpi / 6;    // line 2 of 6 lpi
constexpr int DotWidthPx = Dpi / 60;
constexpr int DotHeightPx = Dpi / 72;

std::string checkerboard_stream() {
    std::string data;
    for (int c = 0; c < ImageColumns; ++c) data += c % 2 ? '\x55' : '\xaa';
    return "\x1b@Before the picture\r\n\r\n  \x1b*\x00"s + static_cast<char>(ImageColumns) + '\0' + data +
           "after\r\n\r\nBelow the picture\r\n";
}

// Whether the checkerboard has a dot at pixel (x, y), by the pixel's centre; false outside it.
bool checker_dot(int x, int y) {
    const int c = (x - ImageLeftPx) / DotWidthPx;
    const int r = (y - ImageTopPx) / DotHeightPx;
    if (x < ImageLeftPx || y < ImageTopPx || c >= ImageColumns || r >= 8) return false;
    return (c + r) % 2 == 0;
}

struct Picture {
    cairo_surface_t* surface;
    int width;
    int height;
    int stride;
    const unsigned char* data;
    explicit Picture(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
        stride = cairo_image_surface_get_stride(surface);
        data = cairo_image_surface_get_data(surface);
    }
    ~Picture() { cairo_surface_destroy(surface); }
    bool dark(int x, int y) const {
        const uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
        return ((p >> 8) & 0xFF) < 128;
    }
};

// The band of the picture's line, the whole width of the sheet: ink exactly on the dots, and
// "after" struck right of the picture's end.
void expect_checkerboard(const Picture& picture, bool every_pixel) {
    ASSERT_EQ(picture.width, 612 * Dpi / 72);
    const int after_x = ImageLeftPx + ImageColumns * DotWidthPx;
    int wrong = 0;
    for (int y = ImageTopPx - Dpi / 12; y < ImageTopPx + 8 * DotHeightPx; ++y) {
        for (int x = 0; x < after_x; ++x) {
            const bool centre =
                (x - ImageLeftPx) % DotWidthPx == DotWidthPx / 2 && (y - ImageTopPx) % DotHeightPx == DotHeightPx / 2;
            const bool checked = every_pixel || centre || !checker_dot(x, y);
            if (checked && picture.dark(x, y) != checker_dot(x, y)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
    // "after" starts where the picture ends: ink in its first letter's cell.
    bool ink_after = false;
    for (int y = ImageTopPx; y < ImageTopPx + Dpi / 6; ++y) {
        for (int x = after_x + 1; x < after_x + Dpi / 10; ++x) ink_after = ink_after || picture.dark(x, y);
    }
    EXPECT_TRUE(ink_after);
}

TEST(PaperBitImage, PngHasInkExactlyOnTheDots) {
    const Interpreter paper = interpret(Profile::Epson, checkerboard_stream());
    TempDir dir;
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("letter", why);
    options.dpi = Dpi;
    ASSERT_TRUE(render_png(paper.pages(), options, dir.file("page.png"), why)) << why;
    expect_checkerboard(Picture(dir.file("page.png")), true);
}

TEST(PaperBitImage, PdfFromAPrinterFileKeepsTextAsTextAndThePictureInPlace) {
    KS_NEED_TOOL("pdftotext");
    KS_NEED_TOOL("pdftoppm");
    TempDir dir;
    dir.write("lpt1.prn", checkerboard_stream());
    int status = -1;
    const std::string out = paper_tool(dir, "lpt1.prn -p epson --paper letter -o out.pdf", &status);
    ASSERT_EQ(status, 0) << out;
    const std::string text = run("pdftotext -layout '" + dir.file("out.pdf") + "' -", &status);
    for (const char* line : {"Before the picture", "after", "Below the picture"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    }
    // The picture is an image mask of one bit a dot, at the density's resolution.
    const std::string images = run("pdfimages -list '" + dir.file("out.pdf") + "'", &status);
    EXPECT_NE(images.find("stencil    24     8"), std::string::npos) << images;
    run("pdftoppm -r " + std::to_string(Dpi) + " -png -singlefile '" + dir.file("out.pdf") + "' '" + dir.file("back") +
            "'",
        &status);
    ASSERT_EQ(status, 0);
    // The viewer's own smoothing may soften a dot's edge: the dots' centres are checked, and
    // that nothing is inked off them.
    expect_checkerboard(Picture(dir.file("back.png")), false);
}

TEST(PaperBitImage, DotsFinerThanThePngsPixelsShowAsTheirShareOfInk) {
    // 360 dpi raster at 72 dpi: five dots a pixel each way. A 40 x 40 block fills 8 x 8 pixels
    // black; a line one dot wide, dot 56, greys a fifth of pixel 11 and nothing beside it.
    std::string rows;
    for (int r = 0; r < 40; ++r) rows += "\xff\xff\xff\xff\xff\x00\x00\x80"s;
    const Interpreter paper = interpret(Profile::Epson24, "\x1b.\x00\x0a\x0a\x28\x40\x00"s + rows);
    ASSERT_EQ(only_image(paper).dot_width, 6);
    TempDir dir;
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("letter", why);
    options.dpi = 72;
    ASSERT_TRUE(render_png(paper.pages(), options, dir.file("fine.png"), why)) << why;
    const Picture picture(dir.file("fine.png"));
    auto grey = [&](int x, int y) {
        return (reinterpret_cast<const uint32_t*>(picture.data + static_cast<size_t>(y) * picture.stride)[x] >> 8) &
               0xFF;
    };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_LT(grey(x, y), 8u) << x << "," << y;
        for (int x = 8; x < 11; ++x) EXPECT_EQ(grey(x, y), 255u) << x << "," << y;
        EXPECT_NEAR(grey(11, y), 204, 8) << y;
        for (int x = 12; x < 20; ++x) EXPECT_EQ(grey(x, y), 255u) << x << "," << y;
    }
    for (int x = 0; x < 20; ++x) EXPECT_EQ(grey(x, 8), 255u) << x;
}

}  // namespace
}  // namespace ks::paper
