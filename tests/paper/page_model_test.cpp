// The page model: bytes in, strikes out, per profile.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "paper/page_model.h"
#include "paper/text_grid.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;

constexpr int32_t L = Lpi6;   // one line at 6 lpi
constexpr int32_t C = Cpi10;  // one column at 10 cpi

std::string grid(Profile profile, std::string_view bytes, InterpreterOptions options = {}) {
    const Interpreter in = interpret(profile, bytes, options);
    return text_grid(in.pages());
}

std::string page_header(int n, int32_t length = DefaultPageLines * L) {
    return "== page " + std::to_string(n) + " (length " + std::to_string(length) + ") ==\n";
}

struct GridCase {
    const char* name;
    Profile profile;
    std::string bytes;
    std::string expected;  // the text grid without the first page's header
};

// clang-format off
const std::vector<GridCase> GridCases = {
    {"cr returns to the margin", Profile::Plain, "abc\rX",
     "        0|abc\n"
     "         |X\n"},
    {"lf moves the paper only on plain", Profile::Plain, "ab\ncd",
     "        0|ab\n"
     "      360|  cd\n"},
    {"lf moves the paper only on diablo", Profile::Diablo, "ab\ncd",
     "        0|ab\n"
     "      360|  cd\n"},
    {"lf returns the carriage on epson", Profile::Epson, "ab\ncd",
     "        0|ab\n"
     "      360|cd\n"},
    {"underline by backspace keeps both strikes", Profile::Plain, "word\b\b\b\b____",
     "        0|word\n"
     "         |____\n"},
    {"backspace stops at the margin", Profile::Plain, "a\b\b\bb",
     "        0|a\n"
     "         |b\n"},
    {"blanks move without erasing", Profile::Plain, "abc\r   d",
     "        0|abcd\n"},
    {"bold by double strike", Profile::Epson, "A\bA",
     "        0|A\n"
     "         |A\n"},
    {"tab to the next eighth column", Profile::Plain, "a\tb",
     "        0|a       b\n"},
    {"reverse line feed on diablo", Profile::Diablo, "\n\nab\x1b\ncd",
     "      360|  cd\n"
     "      720|ab\n"},
    {"esc lf is skipped on epson", Profile::Epson, "\nab\x1b\ncd",
     "      360|abcd\n"},
    {"esc lf is skipped on plain", Profile::Plain, "\nab\x1b\ncd",
     "      360|abcd\n"},
    {"epson reverse feed", Profile::Epson, "\n\nab\x1bj\x24" "cd",
     "      360|  cd\n"
     "      720|ab\n"},
    {"diablo half line feeds", Profile::Diablo, "a\x1bU" "b\x1b" "Dc",
     "        0|a c\n"
     "      180| b\n"},
    {"del strikes nothing", Profile::Plain, "a\x7f" "b",
     "        0|ab\n"},
    {"cp437 glyphs", Profile::Plain, "\x80\xe1\xc9\xcd\xbb",
     "        0|Çß╔═╗\n"},
    {"epson attributes", Profile::Epson, "\x1b" "Ea\x1b" "F\x1b" "4b\x1b" "5\x1b-1c\x1b-0\x1bGd\x1bH" "e",
     "        0|abcde\n"
     "        B|^\n"
     "        D|   ^\n"
     "        I| ^\n"
     "        U|  ^\n"},
    {"epson master select", Profile::Epson, std::string("\x1b!\x88" "a\x1b!\x00" "b", 8),
     "        0|ab\n"
     "        B|^\n"
     "        U|^\n"},
    {"epson 12 cpi", Profile::Epson, "\x1bMabc",
     "   0 w180|abc\n"},
    {"epson condensed", Profile::Epson, "\x0f" "ab\x12",
     "   0 w126|ab\n"
     "        C|^^\n"},
    {"epson double width for one line", Profile::Epson, "\x0e" "ab\ncd",
     "   0 w432|ab\n"
     "        W|^^\n"
     "      360|cd\n"},
    {"epson double width until cancelled", Profile::Epson, "\x1bW1" "ab\x1bW0" "c",
     "        0|a b c\n"
     "        W|^ ^\n"},
    {"epson 1/8 inch spacing", Profile::Epson, "\x1b" "0a\nb\nc",
     "        0|a\n"
     "      270|b\n"
     "      540|c\n"},
    {"epson n/72 and n/216 spacing", Profile::Epson, "\x1b" "A\x0c" "a\nb\x1b" "3\x14\nc",
     "        0|a\n"
     "      360|b\n"
     "      560|c\n"},
    {"epson feed n/216", Profile::Epson, "a\x1bJ\x03" "b",
     "        0|a\n"
     "       30| b\n"},
    {"epson reset", Profile::Epson, "\x1b" "E\x1bMa\x1b@b",
     "   0 w180|ab\n"
     "        B|^\n"},
    {"epson graphics data is dots, not text", Profile::Epson, std::string("a\x1bK\x03\x00" "xyzb", 9),
     "        0|ab\n"
     "   0 dots|x 216, 3 x 8 of 36 x 30, 14 inked\n"
     "         |...\n"
     "         |###\n"
     "         |###\n"
     "         |###\n"
     "         |###\n"
     "         |...\n"
     "         |..#\n"
     "         |.#.\n"},
    {"epson data of a skipped command prints nothing", Profile::Epson, "a\x1b&\x00\x41\x41" "xxxxxxxxxxxxb"s,
     "        0|ab\n"},
    {"epson tab list prints nothing", Profile::Epson, std::string("a\x1b" "D\x08\x10\x00" "b", 7),
     "        0|ab\n"},
    {"epson skipped commands take their parameters", Profile::Epson, "a\x1b:\x05\x01\x02" "d\x1b" "8e",
     "        0|ade\n"},
    // ESC $: 1/60 inch from the left margin; ESC \\: signed, 1/120 inch; neither past a margin.
    {"epson absolute position", Profile::Epson, "ab\x1b$\x3c\x00" "c\x1bl\x02\r\x1b$\x06\x00" "d"s,
     "        0|ab d      c\n"},
    {"epson relative position both ways", Profile::Epson, "a\x1b\\\x78\x00" "b\x1b\\\x88\xff" "c\x1b\\\x00\x80" "d"s,
     "        0|a cd       b\n"},
    {"epson absolute position past the right margin is ignored", Profile::Epson, "\x1bQ\x0a" "a\x1b$\x3c\x00" "b"s,
     "        0|ab\n"},
    {"epson left margin for returns and line feeds", Profile::Epson, "\x1bl\x05" "ab\r\ncd\b\b\b" "e",
     "        0|     ab\n"
     "      360|     cd\n"
     "         |     e\n"},
    {"epson right margin wraps the line", Profile::Epson, "\x1bQ\x0a" "abcdefghijkl",
     "        0|abcdefghij\n"
     "      360|kl\n"},
    {"epson margins in columns of the pitch", Profile::Epson, "\x1bM\x1bl\x0c\x1bQ\x0e" "abc",
     "   0 w180|            ab\n"
     " 360 w180|            c\n"},
    {"epson tab stops from the left margin", Profile::Epson, "\x1b" "D\x05\x0c\x00" "a\tb\tc\td\r\n\x1bl\x02\te"s,
     "        0|a    b      cd\n"
     "      360|       e\n"},
    {"epson default tabs every eight columns", Profile::Epson, "a\tb\tc",
     "        0|a       b       c\n"},
    {"epson cleared tabs stay", Profile::Epson, "a\x1b" "D\x00\tb"s,
     "        0|ab\n"},
    {"epson tab past the right margin is ignored", Profile::Epson, "\x1bQ\x0c" "abcdefghij\tk",
     "        0|abcdefghijk\n"},
    {"epson vertical tabs", Profile::Epson, "\x1b" "B\x03\x06\x00" "a\x0b" "b\x0b" "c"s,
     "        0|a\n"
     "     1080|b\n"
     "     2160|c\n"},
    {"epson vertical tab without stops feeds a line", Profile::Epson, "a\x0b" "b",
     "        0|a\n"
     "      360|b\n"},
    {"epson vertical tab with stops cleared returns", Profile::Epson, "ab\x1b" "B\x00\x0b" "c"s,
     "        0|ab\n"
     "         |c\n"},
    {"diablo margins at the head", Profile::Diablo, "   \x1b" "9abcd\x1b" "0\r\n0123456",
     "        0|   abcd\n"
     "      360|   01234\n"
     "      720|   56\n"},
    {"diablo tab stops set and cleared", Profile::Diablo, "     \x1b" "1  \x1b" "1\r\ta\tb\tc\r\n\x1b" "8\r\td\x1b" "2\te",
     "        0|     a bc\n"
     "      360|     de\n"},
    // ESC/P2: 1/180 and 1/360 inch steps, ESC ( U's unit, ESC ( V and ESC ( v, scalable pitch.
    {"epson24 n/180 spacing and feed", Profile::Epson24, "\x1b" "3\x3c" "a\nb\x1bJ\x1e" "c",
     "        0|a\n"
     "      720|b\n"
     "     1080| c\n"},
    {"epson24 n/360 spacing", Profile::Epson24, "\x1b+\x78" "a\nb",
     "        0|a\n"
     "      720|b\n"},
    {"epson24 n/60 spacing", Profile::Epson24, "\x1b" "A\x14" "a\nb",
     "        0|a\n"
     "      720|b\n"},
    {"epson24 absolute and relative vertical position", Profile::Epson24,
     "\x1b(V\x02\x00\xb4\x00" "a\x1b(v\x02\x00\x88\xff" "b\x1b(v\x02\x00\x78\x00" "c"s,
     "      360| b\n"
     "     1080|a c\n"},
    {"epson24 unit of 1/180 inch", Profile::Epson24, "\x1b(U\x01\x00\x14\x1b(V\x02\x00\xb4\x00" "a\x1b\\\xb4\x00" "b"s,
     "     2160|a          b\n"},
    {"epson24 relative position in 1/180", Profile::Epson24, "a\x1b\\\xb4\x00" "b"s,
     "        0|a          b\n"},
    {"epson24 pitch by ESC X", Profile::Epson24, "\x1bX\x1e\x00\x00" "ab"s,
     "   0 w180|ab\n"},
    {"epson24 horizontal motion index", Profile::Epson24, "\x1b" "c\x48\x00" "ab"s,
     "   0 w432|ab\n"},
    {"epson24 typeface is accepted", Profile::Epson24, "\x1bk\x01" "ab",
     "        0|ab\n"},
    {"every profile wraps at column 80", Profile::Plain, std::string(85, 'x'),
     "        0|" + std::string(80, 'x') + "\n"
     "      360|xxxxx\n"},
    {"diablo wraps at column 80", Profile::Diablo, std::string(81, 'y'),
     "        0|" + std::string(80, 'y') + "\n"
     "      360|y\n"},
    {"epson underline is continuous", Profile::Epson, "\x1b-1a b\x1b-0 c",
     "        0|a b c\n"
     "        U|^^^\n"},
    {"daisy wheel underlines what it strikes", Profile::Diablo, "\x1b" "Ea b\x1bR",
     "        0|a b\n"
     "        U|^ ^\n"},
    {"diablo skipped commands print nothing", Profile::Diablo, "a\x1b" "3b\x1b" "Pc",
     "        0|abc\n"},
    {"epson unknown sequence prints nothing", Profile::Epson, "a\x1b~b",
     "        0|ab\n"},
    {"plain escape sequences print nothing", Profile::Plain, "a\x1b" "Eb",
     "        0|ab\n"},
    {"diablo bold and underline", Profile::Diablo, "\x1bWa\x1b&\x1b" "Eb\x1bR",
     "        0|ab\n"
     "        B|^\n"
     "        U| ^\n"},
    {"diablo character and line spacing", Profile::Diablo, "\x1b\x1f\x0b" "ab\x1b\x1e\x07\ncd",
     "   0 w180|ab\n"
     " 270 w180|  cd\n"},
    {"diablo absolute tab", Profile::Diablo, "\x1b\x09\x05" "a",
     "        0|    a\n"},
};
// clang-format on

TEST(PageModel, ByteTables) {
    for (const GridCase& c : GridCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid(c.profile, c.bytes), page_header(1) + c.expected);
    }
}

TEST(PageModel, PageBreakKeepsTheLineThatCrossesIt) {
    // 66 lines on the first page, line 67 is the second page's first line.
    std::string bytes;
    for (int i = 1; i <= 67; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    const Interpreter in = interpret(Profile::Plain, bytes);
    ASSERT_EQ(in.pages().size(), 2u);
    EXPECT_EQ(in.pages()[0].strikes.back().y, 65 * L);
    EXPECT_EQ(in.pages()[1].strikes.front().y, 0);
    EXPECT_EQ(in.pages()[1].strikes.size(), std::string("line 67").size() - 1);
    // Whatever the page length, every line arrives on some page.
    for (int length : {1, 7, 66, 100}) {
        const Interpreter shorter = interpret(Profile::Epson, bytes, {length * L});
        size_t strikes = 0;
        for (const Page& p : shorter.pages()) strikes += p.strikes.size();
        size_t ink = 0;
        for (char ch : bytes) ink += ch > ' ';
        EXPECT_EQ(strikes, ink) << length;
        EXPECT_EQ(shorter.pages().size(), static_cast<size_t>((67 + length - 1) / length)) << length;
    }
}

TEST(PageModel, FormFeedsFinishPagesAndATrailingOneAddsNoSheet) {
    std::vector<size_t> finished;
    Interpreter in(Profile::Diablo);
    in.on_page_finished([&](const Page&, size_t index) { finished.push_back(index); });
    in.feed("one\fsix\x0c");
    EXPECT_EQ(in.finished_pages(), 2u);
    EXPECT_EQ(finished, (std::vector<size_t>{0, 1}));
    // The head keeps its column on a daisy wheel, returns on ESC/P.
    EXPECT_EQ(in.head().x, 6 * C);
    in.finish();
    EXPECT_EQ(in.pages().size(), 2u);
    EXPECT_EQ(finished, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(interpret(Profile::Epson, "ab\fc").pages()[1].strikes[0].x, 0);
    // An empty stream still gives one blank page.
    EXPECT_EQ(interpret(Profile::Plain, "").pages().size(), 1u);
}

TEST(PageModel, ReverseFeedStopsAtTheTopWithAWarning) {
    for (const auto& [profile, bytes] :
         {std::pair{Profile::Diablo, std::string("a\x1b\nb")}, std::pair{Profile::Epson, std::string("a\x1bj\x50"
                                                                                                     "b")}}) {
        const Interpreter in = interpret(profile, bytes);
        ASSERT_EQ(in.pages().size(), 1u) << profile_name(profile);
        EXPECT_EQ(in.pages()[0].strikes[1].y, 0);
        ASSERT_EQ(in.warnings().size(), 1u);
        EXPECT_NE(in.warnings()[0].text.find("top of the page"), std::string::npos);
    }
    // On the second page the feed back stops at that page's top: no page is taken back.
    const Interpreter in = interpret(Profile::Diablo, "a\fb\x1b\n\x1b\nc");
    ASSERT_EQ(in.pages().size(), 2u);
    EXPECT_EQ(in.pages()[1].strikes[1].y, 0);
}

TEST(PageModel, SkippedSequencesAreNamedInWarnings) {
    const Interpreter epson = interpret(Profile::Epson, std::string("\x1b*\x28\x01\x00\x41\x42\x43x\x1b~\x1b", 12));
    ASSERT_EQ(epson.warnings().size(), 3u);
    EXPECT_EQ(epson.warnings()[0].offset, 0u);
    EXPECT_NE(epson.warnings()[0].text.find("ESC *"), std::string::npos);
    EXPECT_NE(epson.warnings()[1].text.find("ESC ~"), std::string::npos);
    EXPECT_NE(epson.warnings()[2].text.find("cut short"), std::string::npos);
    EXPECT_EQ(epson.pages()[0].strikes.size(), 1u);  // the x
    const Interpreter plain = interpret(Profile::Plain,
                                        "\x1b"
                                        "E");
    ASSERT_EQ(plain.warnings().size(), 1u);
    EXPECT_NE(plain.warnings()[0].text.find("ESC E"), std::string::npos);
}

TEST(PageModel, PageLengthCommands) {
    // ESC C 3: three lines; the fourth line starts page 2.
    const Interpreter epson = interpret(Profile::Epson,
                                        "\x1b"
                                        "C\x03"
                                        "1\n2\n3\n4");
    ASSERT_EQ(epson.pages().size(), 2u);
    EXPECT_EQ(epson.pages()[0].length, 3 * L);
    EXPECT_EQ(epson.pages()[1].strikes[0].glyph, '4');
    const Interpreter inches = interpret(Profile::Epson, std::string("\x1b"
                                                                     "C\x00\x01",
                                                                     4));
    EXPECT_EQ(inches.pages()[0].length, UnitsPerInch);
    const Interpreter diablo = interpret(Profile::Diablo,
                                         "\x1b\x0c\x02"
                                         "1\n2\n3");
    ASSERT_EQ(diablo.pages().size(), 2u);
    EXPECT_EQ(diablo.pages()[1].strikes[0].y, 0);
}

TEST(PageModel, PositionsStayExactOverManyPages) {
    // 1/8-inch lines over 40 pages: every line lands on an exact multiple of 270.
    std::string bytes =
        "\x1b"
        "0";
    for (int i = 0; i < 40 * 88; ++i) bytes += "x\n";
    const Interpreter in = interpret(Profile::Epson, bytes);
    ASSERT_EQ(in.pages().size(), 40u);
    for (const Page& p : in.pages()) {
        ASSERT_EQ(p.strikes.size(), 88u);
        EXPECT_EQ(p.strikes.back().y, 87 * 270);
    }
}

TEST(PageModel, ALineThatNeverReturnsWrapsOntoLinesAndPages) {
    const Interpreter in = interpret(Profile::Plain, std::string(1'200'000, 'x'));
    // 80 a line, 66 lines a page: nothing piles up, nothing is lost.
    size_t strikes = 0;
    for (const Page& page : in.pages()) {
        strikes += page.strikes.size();
        for (const Strike& s : page.strikes) ASSERT_LT(s.x, 80 * C);
    }
    EXPECT_EQ(strikes, 1'200'000u);
    EXPECT_EQ(in.pages().size(), (1'200'000u + 80 * 66 - 1) / (80 * 66));
    EXPECT_TRUE(in.warnings().empty());
}

TEST(PageModel, ThePrintableAreaSetsPageLengthAndLineWidth) {
    struct Case {
        const char* name;
        PrintableArea area;
        int lines;    // a page's default length
        int columns;  // where a line of 10 cpi wraps
    };
    const Case cases[] = {
        {"letter", printable_area(612, 792), 66, 80},
        {"a4", printable_area(595.276, 841.89), 70, 80},
        // Half-inch edges: 10 inches of Letter; 7.5 inches across, short of the 8-inch line.
        {"letter with margins", printable_area(612, 792, {36, 36, 36, 36}), 60, 75},
        {"a5", printable_area(419.528, 595.276), 49, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterpreterOptions options;
        options.area = c.area;
        const Interpreter in = interpret(Profile::Epson, std::string(200, 'x'), options);
        EXPECT_EQ(in.pages()[0].length, c.lines * L);
        EXPECT_EQ(in.pages()[0].strikes[c.columns].x, 0);
        EXPECT_EQ(in.pages()[0].strikes[c.columns].y, L);
        EXPECT_TRUE(in.warnings().empty());
    }
}

// A page printer's sheet is its printable area: a form length longer than it cannot be kept.
TEST(PageModel, APagePrinterBreaksPagesWithinThePrintableHeightWhateverTheFormLength) {
    InterpreterOptions options;
    options.area = printable_area(612, 792, {18, 18, 18, 18});  // IPP Everywhere's quarter inch
    options.page_printer = true;
    for (const char* length : {"\x46", "\x00\x0c"}) {  // ESC C 70 lines, ESC C 0 12 inches
        SCOPED_TRACE(length[0] == 0 ? "inches" : "lines");
        std::string bytes = std::string(
                                "\x1b"
                                "C") +
                            (length[0] == 0 ? std::string(length, 2) : std::string(length));
        for (int i = 1; i <= 70; ++i) bytes += "x\n";
        const Interpreter in = interpret(Profile::Epson, bytes, options);
        // 756 pt of printable height: 63 lines a sheet, every line kept.
        ASSERT_EQ(in.pages().size(), 2u);
        EXPECT_EQ(in.pages()[0].strikes.size(), 63u);
        EXPECT_EQ(in.pages()[1].strikes.size(), 7u);
        EXPECT_EQ(in.pages()[0].strikes.back().y, 62 * L);
        ASSERT_EQ(in.warnings().size(), 1u);
        EXPECT_EQ(in.warnings()[0].kind, Warning::Kind::FormLength);
        EXPECT_NE(in.warnings()[0].text.find("pages break after 63 lines"), std::string::npos) << in.warnings()[0].text;
    }
    // Not a page printer: the form length is the stream's, ink off the sheet and all.
    options.page_printer = false;
    std::string bytes =
        "\x1b"
        "C\x46";
    for (int i = 1; i <= 70; ++i) bytes += "x\n";
    EXPECT_EQ(interpret(Profile::Epson, bytes, options).pages()[0].strikes.size(), 70u);
}

TEST(PageModel, InkOffTheSheetIsKeptAndNamedOnceALine) {
    // ESC C 70 on Letter: lines 67 to 70 lie below the sheet's edge.
    std::string bytes =
        "\x1b"
        "C\x46";
    for (int i = 1; i <= 70; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    const Interpreter in = interpret(Profile::Epson, bytes);
    ASSERT_EQ(in.pages().size(), 1u);
    EXPECT_EQ(in.pages()[0].strikes.back().y, 69 * L);
    std::vector<std::string> off;
    for (const Warning& w : in.warnings()) {
        if (w.kind == Warning::Kind::OffSheet) off.push_back(w.text);
    }
    ASSERT_EQ(off.size(), 4u);
    EXPECT_EQ(off[0], "line 67, column 1: struck below the sheet (kept in the page, not on paper)");
    // A glyph wider than the whole printable width still prints, at the left margin.
    InterpreterOptions narrow;
    narrow.area = printable_area(10, 792);
    const Interpreter wide = interpret(Profile::Epson, "\x1bW1ab", narrow);
    ASSERT_EQ(wide.pages()[0].strikes.size(), 2u);
    EXPECT_EQ(wide.pages()[0].strikes[1].x, 0);
    ASSERT_EQ(wide.warnings().size(), 2u);
    EXPECT_NE(wide.warnings()[0].text.find("right of the sheet"), std::string::npos);
}

TEST(PageModel, SkipOverPerforationAndItsEnd) {
    // A 10-line form skipping 3: lines 1 to 7 on each page.
    std::string bytes =
        "\x1b"
        "C\x0a\x1bN\x03";
    for (int i = 0; i < 9; ++i) bytes += "x\n";
    Interpreter in = interpret(Profile::Epson, bytes);
    ASSERT_EQ(in.pages().size(), 2u);
    EXPECT_EQ(in.pages()[0].strikes.size(), 7u);
    EXPECT_EQ(in.pages()[1].strikes[0].y, 0);
    // ESC O, and a new page length, end it.
    for (const char* end : {"\x1bO",
                            "\x1b"
                            "C\x0a"}) {
        std::string off =
            "\x1b"
            "C\x0a\x1bN\x03" +
            std::string(end);
        for (int i = 0; i < 9; ++i) off += "x\n";
        EXPECT_EQ(interpret(Profile::Epson, off).pages().size(), 1u) << end;
    }
}

TEST(PageModel, EscP2PageLengthAndFormat) {
    // ESC ( C: 1 inch of 1/360; ESC ( c: printing from 1 inch down to 4 inches.
    const Interpreter length = interpret(Profile::Epson24,
                                         "\x1b(C\x02\x00\x68\x01"
                                         "1\n2\n3\n4\n5\n6\n7"s);
    ASSERT_EQ(length.pages().size(), 2u);
    EXPECT_EQ(length.pages()[0].length, UnitsPerInch);
    EXPECT_EQ(length.pages()[1].strikes[0].glyph, u'7');
    std::string format = "\x1b(c\x04\x00\x68\x01\xa0\x05"s;
    for (int i = 1; i <= 20; ++i) format += std::to_string(i % 10) + "\n";
    const Interpreter in = interpret(Profile::Epson24, format);
    ASSERT_EQ(in.pages().size(), 2u);
    EXPECT_EQ(in.pages()[0].strikes.front().y, UnitsPerInch);
    EXPECT_EQ(in.pages()[0].strikes.size(), 18u);
    EXPECT_EQ(in.pages()[1].strikes.front().y, UnitsPerInch);
    // A top margin at or past the page's end is refused: no line is struck below the page.
    const Interpreter low = interpret(Profile::Epson24, "\x1b(C\x02\x00\x68\x01\x1b(c\x04\x00\x70\x01\xff\x01\fx"s);
    EXPECT_EQ(low.pages().back().strikes[0].y, 0);
    ASSERT_EQ(low.warnings().size(), 1u);
    EXPECT_NE(low.warnings()[0].text.find("page format"), std::string::npos);
    // The 9-pin profile knows no ESC ( and skips it with its data.
    const Interpreter nine = interpret(Profile::Epson,
                                       "\x1b(V\x02\x00\xb4\x00"
                                       "a"s);
    EXPECT_EQ(nine.pages()[0].strikes[0].y, 0);
    EXPECT_EQ(nine.warnings().size(), 1u);
}

TEST(PageModel, DroppedPagesKeepMemoryToThePageAtHand) {
    InterpreterOptions options;
    options.keep_pages = false;
    Interpreter in(Profile::Plain, options);
    size_t handed = 0;
    size_t strikes = 0;
    in.on_page_finished([&](const Page& page, size_t index) {
        EXPECT_EQ(index, handed++);
        strikes += page.strikes.size();
    });
    for (int page = 0; page < 50; ++page) in.feed("text\f");
    EXPECT_LE(in.pages().size(), 2u);
    EXPECT_EQ(in.head().page, 50u);
    in.feed("last");
    in.finish();
    EXPECT_EQ(handed, 51u);
    EXPECT_EQ(strikes, 50u * 4 + 4);
    // A stream of NULs strikes nothing and holds nothing.
    Interpreter zeros(Profile::Epson, options);
    zeros.feed(std::string(1 << 20, '\0'));
    EXPECT_TRUE(zeros.pages().back().strikes.empty());
    EXPECT_TRUE(zeros.warnings().empty());
}

TEST(PageModel, AnyBytesGivePagesWithinTheirBounds) {
    std::mt19937 random(7);
    for (Profile profile : {Profile::Plain, Profile::Epson, Profile::Epson24, Profile::Diablo}) {
        // Random bytes, with escapes and controls far more often than in text.
        std::string bytes;
        for (int i = 0; i < 200'000; ++i) {
            const unsigned roll = random() % 8;
            bytes += static_cast<char>(roll == 0 ? 0x1B : roll == 1 ? random() % 0x20 : random() % 256);
        }
        const Interpreter in = interpret(profile, bytes);
        for (const Page& page : in.pages()) {
            EXPECT_GT(page.length, 0);
            for (const Strike& s : page.strikes) {
                ASSERT_GE(s.x, 0) << profile_name(profile);
                ASSERT_GE(s.y, 0) << profile_name(profile);
                ASSERT_LT(s.y, page.length) << profile_name(profile);
                ASSERT_GT(s.width, 0) << profile_name(profile);
            }
        }
        EXPECT_FALSE(text_grid(in.pages(), in.warnings()).empty());
    }
}

}  // namespace
}  // namespace ks::paper
