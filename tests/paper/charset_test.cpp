// ESC/P character sets: ESC R n for each country, ESC t's tables and ESC 6/ESC 7, checked
// against a table transcribed apart from the program's (each country's twelve characters as
// a line of text, from Epson's chart) and, for the German set, through the PDF.
#include <gtest/gtest.h>

#include <string>

#include "paper/page_model.h"
#include "paper/paper_support.h"
#include "paper/render.h"
#include "paper/text_grid.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;

// What "#$@[\]^`{|}~" prints as under ESC R n.
struct Country {
    int n;
    const char* name;
    const char* prints;  // UTF-8
};
// clang-format off
const Country Countries[] = {
    {0,  "USA",           "#$@[\\]^`{|}~"},
    {1,  "France",        "#$à°ç§^`éùè¨"},
    {2,  "Germany",       "#$§ÄÖÜ^`äöüß"},
    {3,  "UK",            "£$@[\\]^`{|}~"},
    {4,  "Denmark I",     "#$@ÆØÅ^`æøå~"},
    {5,  "Sweden",        "#¤ÉÄÖÅÜéäöåü"},
    {6,  "Italy",         "#$@°\\é^ùàòèì"},
    {7,  "Spain I",       "₧$@¡Ñ¿^`¨ñ}~"},
    {8,  "Japan",         "#$@[¥]^`{|}~"},
    {9,  "Norway",        "#¤ÉÆØÅÜéæøåü"},
    {10, "Denmark II",    "#$ÉÆØÅÜéæøåü"},
    {11, "Spain II",      "#$á¡Ñ¿é`íñóú"},
    {12, "Latin America", "#$á¡Ñ¿éüíñóú"},
    {13, "Korea",         "#$@[₩]^`{|}~"},
    {64, "Legal",         "#$§°'”¶`©®†™"},
};
// clang-format on

std::string struck(const Interpreter& in) {
    std::string out;
    for (const Page& page : in.pages()) {
        for (const Strike& s : page.strikes) out += utf8_glyph(s.glyph);
    }
    return out;
}

TEST(PaperCharsets, EachCountryPrintsItsTwelveCharacters) {
    for (const Country& c : Countries) {
        SCOPED_TRACE(c.name);
        const std::string bytes = "\x1bR"s + static_cast<char>(c.n) + "#$@[\\]^`{|}~ab";
        const Interpreter in = interpret(Profile::Epson, bytes);
        EXPECT_EQ(struck(in), std::string(c.prints) + "ab");
        EXPECT_TRUE(in.warnings().empty());
    }
    // No set 14; the set in force stays. ESC @ goes back to USA; other profiles know no ESC R.
    const Interpreter in = interpret(Profile::Epson, "\x1bR\x02\x1bR\x0e[\x1b@["s);
    EXPECT_EQ(struck(in), "Ä[");
    ASSERT_EQ(in.warnings().size(), 1u);
    EXPECT_NE(in.warnings()[0].text.find("ESC R"), std::string::npos);
    EXPECT_EQ(struck(interpret(Profile::Diablo, "\x1bR\x02[")), "[");
}

TEST(PaperCharsets, TheItalicTableAndTheUpperControlCodes) {
    // The graphics table (the default) is code page 437; the italic one strikes the lower
    // half's characters, slanted, with the country's set.
    const Interpreter graphics = interpret(Profile::Epson, "\xc4\xe1\x9a"s);
    EXPECT_EQ(struck(graphics), "─ßÜ");
    const Interpreter italic = interpret(Profile::Epson,
                                         "\x1bt\x00\xc1\xdb\x1bR\x02\xdb"
                                         "A\x1bt\x01\xc4"s);
    EXPECT_EQ(struck(italic), "A[ÄA─");
    const auto& strikes = italic.pages()[0].strikes;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(strikes[i].attributes & attribute::Italic) << i;
    EXPECT_FALSE(strikes[3].attributes & attribute::Italic);
    // ESC 7: 80h-9Fh are control codes (8Ah a line feed); ESC 6 prints them again.
    const Interpreter upper = interpret(Profile::Epson,
                                        "\x1b"
                                        "7a\x8a"
                                        "b\x9a\x1b"
                                        "6\x9a"s);
    EXPECT_EQ(upper.pages()[0].strikes[1].y, Lpi6);
    EXPECT_EQ(struck(upper), "abÜ");
}

TEST(PaperCharsets, TheGermanSetReadsBackFromThePdf) {
    KS_NEED_TOOL("pdftotext");
    posix::test::TempDir dir;
    dir.write("in.prn", "\x1bR\x02Gr}~e an die M}ller @ 3, \\[|\r\n"s);
    int status = -1;
    test::paper_tool(dir, "in.prn -p epson -o out.pdf", &status);
    ASSERT_EQ(status, 0);
    const std::string text = test::run("pdftotext '" + dir.file("out.pdf") + "' -", &status);
    EXPECT_NE(text.find("Grüße an die Müller § 3, ÖÄö"), std::string::npos) << text;
}

}  // namespace
}  // namespace ks::paper
