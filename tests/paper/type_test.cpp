// The type commands: ESC k draws each typeface in an installed face (the mono face when it is
// missing) and the text still reads; ESC p gives each character its published width; ESC X
// sets the pitch and the point size, ESC c the horizontal motion index; read back from the
// page model, the PDF (pdffonts, pdftotext -bbox) and the PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper/fonts.h"
#include "paper/paper_support.h"
#include "paper/text_grid.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;
using posix::test::TempDir;
using test::find;
using test::paper_tool;
using test::run;
using test::words;

constexpr int32_t Inch360 = UnitsPerInch / 360;
constexpr int32_t Inch120 = UnitsPerInch / 120;

// Where each strike of the first page starts.
std::vector<int32_t> xs(const Interpreter& paper) {
    std::vector<int32_t> out;
    for (const Strike& s : paper.pages()[0].strikes) out.push_back(s.x);
    return out;
}

TEST(PaperType, ProportionalWidthsAsTheManualsPublishThem) {
    struct Case {
        const char* what;
        Profile profile;
        std::string bytes;
        std::vector<int32_t> x;  // of each strike after the first at 0
    };
    // "!%." on 24 pins are 18, 36, 18/360 (the ESC/P2 table); on 9 pins 5, 12, 6/120 (the FX
    // table); ESC ! 2 is the same switch; ESC X 1 48 (24 point) widens them by 24/10.5; double
    // width doubles them; ESC c's HMI overrides them; ESC p 0 returns to the pitch.
    const std::vector<Case> cases = {
        {"24 pins", Profile::Epson24, "\x1bp\x01!%.", {0, 18 * Inch360, 54 * Inch360}},
        {"9 pins", Profile::Epson, "\x1bp\x01!%.", {0, 5 * Inch120, 17 * Inch120}},
        {"master select", Profile::Epson24, "\x1b!\x02!%.", {0, 18 * Inch360, 54 * Inch360}},
        {"24 point", Profile::Epson24, "\x1bX\x01\x30\x00!%."s, {0, 41 * Inch360, 123 * Inch360}},
        {"double width", Profile::Epson24, "\x1bp\x01\x1bW\x01!%.", {0, 36 * Inch360, 108 * Inch360}},
        {"HMI", Profile::Epson24, "\x1bp\x01\x1b\x63\x28\x00!%."s, {0, 40 * Inch360, 80 * Inch360}},
        {"off", Profile::Epson24, "\x1bp\x01\x1bp\x00!%."s, {0, 216, 432}},
        {"ESC X pitch", Profile::Epson24, "\x1bX\x18\x00\x00!%."s, {0, 24 * Inch360, 48 * Inch360}},
        {"ESC P ends HMI", Profile::Epson24, "\x1b\x63\x28\x00\x1bP!%."s, {0, 216, 432}},
    };
    for (const Case& c : cases) {
        const Interpreter paper = interpret(c.profile, c.bytes);
        EXPECT_TRUE(paper.warnings().empty()) << c.what << "\n" << text_grid(paper.pages(), paper.warnings());
        EXPECT_EQ(xs(paper), c.x) << c.what;
    }
    // A proportional strike says so (its glyph keeps its shape); a fixed one does not.
    EXPECT_TRUE(interpret(Profile::Epson24, "\x1bp\x01W").pages()[0].strikes[0].attributes & attribute::Proportional);
    EXPECT_FALSE(interpret(Profile::Epson24, "W").pages()[0].strikes[0].attributes & attribute::Proportional);
}

TEST(PaperType, ProportionalLinesWrapAtTheRightMargin) {
    // 'W' is 57/360 inch: 30 of them pass 8 inches (2880/360) after 50; the 51st starts the
    // next line at the left margin.
    const Interpreter paper = interpret(Profile::Epson24, "\x1bp\x01" + std::string(60, 'W'));
    const auto& strikes = paper.pages()[0].strikes;
    ASSERT_EQ(strikes.size(), 60u);
    EXPECT_EQ(strikes[49].y, 0);
    EXPECT_EQ(strikes[49].x, 49 * 57 * Inch360);
    EXPECT_EQ(strikes[50].x, 0);
    EXPECT_EQ(strikes[50].y, Lpi6);
    // The text grid lays a proportional line out a character a cell, blanks where the space is.
    const Interpreter words = interpret(Profile::Epson24, "\x1bp\x01Wim next, 24 pt");
    EXPECT_NE(text_grid(words.pages(), words.warnings()).find("0 p|Wim next, 24 pt\n"), std::string::npos)
        << text_grid(words.pages(), words.warnings());
}

TEST(PaperType, TypefacesAndSizesEachProfileKnows) {
    struct Case {
        const char* what;
        Profile profile;
        std::string bytes;
        Typeface face;
        int half_points;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"default", Profile::Epson24, "a", Typeface::Default, 21, false},
        {"Roman", Profile::Epson24,
         "\x1bk\x00"
         "a"s,
         Typeface::Roman, 21, false},
        {"Sans Serif H", Profile::Epson24,
         "\x1bk\x0b"
         "a",
         Typeface::SansSerifH, 21, false},
        {"OCR-A", Profile::Epson24,
         "\x1bk\x06"
         "a",
         Typeface::OcrA, 21, false},
        {"no such face", Profile::Epson24,
         "\x1bk\x0c"
         "a",
         Typeface::Default, 21, true},
        {"9-pin Sans Serif", Profile::Epson,
         "\x1bk\x01"
         "a",
         Typeface::SansSerif, 21, false},
        {"9-pin Courier", Profile::Epson,
         "\x1bk\x02"
         "a",
         Typeface::Default, 21, true},
        {"32 point Roman", Profile::Epson24,
         "\x1bk\x00\x1bX\x00\x40\x00"
         "a"s,
         Typeface::Roman, 64, false},
        {"21 point Courier", Profile::Epson24,
         "\x1bk\x02\x1bX\x00\x2a\x00"
         "a"s,
         Typeface::Courier, 42, false},
        {"no 32 point Courier", Profile::Epson24,
         "\x1bk\x02\x1bX\x00\x40\x00"
         "a"s,
         Typeface::Courier, 21, true},
        {"ESC M ends the size", Profile::Epson24,
         "\x1bX\x00\x40\x00\x1bM"
         "a"s,
         Typeface::Default, 21, false},
        {"ESC @ ends the face", Profile::Epson24,
         "\x1bk\x01\x1b@"
         "a",
         Typeface::Default, 21, false},
        {"9-pin ESC X", Profile::Epson,
         "\x1bX\x00\x40\x00"
         "a"s,
         Typeface::Default, 21, true},
    };
    for (const Case& c : cases) {
        const Interpreter paper = interpret(c.profile, c.bytes);
        ASSERT_EQ(paper.pages()[0].strikes.size(), 1u) << c.what;
        const Strike& s = paper.pages()[0].strikes[0];
        EXPECT_EQ(typeface(s), c.face) << c.what;
        EXPECT_EQ(HalfPoints[s.size], c.half_points) << c.what;
        EXPECT_EQ(glyph_height(s), TextLineHeight * c.half_points / 21) << c.what;
        EXPECT_EQ(!paper.warnings().empty(), c.warned) << c.what << "\n" << text_grid(paper.pages(), paper.warnings());
    }
}

TEST(PaperType, EachTypefaceReachesThePdfInItsFaceAndReadsRight) {
    KS_NEED_TOOL("pdffonts");
    KS_NEED_TOOL("pdftotext");
    // The face each typeface is drawn in, by the PDF's font name; a typeface with no
    // installed face (Prestige) is drawn in the mono face.
    const std::vector<std::pair<std::string, std::string>> faces = {
        {"\x1bk\x00"s, "NimbusRoman"}, {"\x1bk\x01", "NimbusSans"}, {"\x1bk\x02", "NimbusMonoPS"},
        {"\x1bk\x04", "Z003"},         {"\x1bk\x06", "OCRA"},       {"\x1bk\x03"s, "DejaVuSansMono"},
    };
    for (const auto& [select, name] : faces) {
        SCOPED_TRACE(name);
        const Font& f = font_of(interpret(Profile::Epson24, select + "a").pages()[0].strikes[0]);
        if (f.family == "DejaVu Sans Mono" && name != "DejaVuSansMono") {
            if (std::getenv("CI")) FAIL() << name << " is not installed (tools/install-deps)";
            continue;  // not installed here: the fallback is checked below
        }
        TempDir dir;
        dir.write("in.prn", select + "Typeface test 123\r\n\x1bp\x01Proportional line\r\n");
        int status = -1;
        const std::string out = paper_tool(dir, "in.prn -p epson24 -o out.pdf", &status);
        ASSERT_EQ(status, 0) << out;
        const std::string fonts = run("pdffonts '" + dir.file("out.pdf") + "'", &status);
        EXPECT_NE(fonts.find("+" + name), std::string::npos) << fonts;
        const std::string text = run("pdftotext -layout '" + dir.file("out.pdf") + "' -", &status);
        EXPECT_NE(text.find("Proportional line"), std::string::npos) << text;
        // Each word of the fixed-pitch line starts in its 10 cpi cell: 7.2 points a column.
        const auto all = words(dir.file("out.pdf"));
        for (const auto& [word, column] : std::vector<std::pair<std::string, int>>{{"test", 9}, {"123", 14}}) {
            const test::Word* w = find(all, word);
            ASSERT_NE(w, nullptr) << word << " in:\n" << text;
            EXPECT_NEAR(w->x_min, column * 7.2, 3.6) << word;
        }
    }
}

TEST(PaperType, ProportionalWordsLieWhereTheirWidthsAddUp) {
    KS_NEED_TOOL("pdftotext");
    // "Wim" then a blank: 57 + 17 + 47 + 30 = 151/360 inch to "next", 30.2 points.
    TempDir dir;
    dir.write("in.prn", "\x1bk\x00\x1bp\x01Wim next\r\n"s);
    int status = -1;
    ASSERT_EQ(paper_tool(dir, "in.prn -p epson24 -o out.pdf", &status), "");
    const auto all = words(dir.file("out.pdf"));
    const test::Word* next = find(all, "next");
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR(next->x_min, 151 / 5.0, 0.5);
    // A 24-point line stands taller: its ink reaches more than twice as far down as 10.5 point.
    dir.write("big.prn", "\x1bX\x00\x30\x00HHHH\r\n"s);
    ASSERT_EQ(paper_tool(dir, "big.prn -p epson24 --dpi 72 -o big.png", &status), "");
    dir.write("small.prn", "HHHH\r\n"s);
    ASSERT_EQ(paper_tool(dir, "small.prn -p epson24 --dpi 72 -o small.png", &status), "");
    const auto big = test::png_ink(dir.file("big.png"), 72, 4, 3);
    const auto small = test::png_ink(dir.file("small.png"), 72, 4, 3);
    EXPECT_EQ(small[1], "....") << test::show(small);
    EXPECT_EQ(big[1], "####") << test::show(big);
}

}  // namespace
}  // namespace ks::paper
