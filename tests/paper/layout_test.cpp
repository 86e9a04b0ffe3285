// Where keystrike-paper puts the text on the sheet: margins, tab stops, absolute positions and
// a long line, on Letter and on A4, read back from the PDF with pdftotext -bbox; ink off the
// sheet named on standard error; forms that cannot be read refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "paper/paper_support.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using namespace std::string_literals;
using posix::test::TempDir;
using test::find;
using test::paper_tool;
using test::run;
using test::Word;
using test::words;

TEST(PaperLayout, MarginsTabsPositionsAndALongLineOnLetterAndA4) {
    KS_NEED_TOOL("pdftotext");
    // Margins at columns 10 and 70 (1 and 7 inches), a field 3 inches past the left margin,
    // tab stops 20 and 40 columns in, a line of 120 letters that wraps at the right margin,
    // and lines down to the 68th.
    std::string bytes =
        "\x1bl\x0a\x1bQ\x46Name:\x1b$\xb4\x00"
        "Ada\r\n"s
        "\x1b"
        "D\x14\x28\x00"
        "one\ttwo\tthree\r\n"s;
    auto word = [](int i) { return std::string(1, static_cast<char>('a' + i)) + "longword"; };
    for (int i = 0; i < 12; ++i) bytes += word(i) + " ";
    bytes += "\r\n";
    while (std::count(bytes.begin(), bytes.end(), '\n') < 67) bytes += "\n";
    bytes += "bottom";
    TempDir dir;
    dir.write("in.prn", bytes);
    struct Sheet {
        const char* paper;
        int pages;  // 66 lines on Letter, 70 on A4
    };
    for (const Sheet sheet : {Sheet{"letter", 2}, Sheet{"a4", 1}}) {
        SCOPED_TRACE(sheet.paper);
        int status = -1;
        EXPECT_EQ(paper_tool(dir, "in.prn -p epson --paper "s + sheet.paper + " -o out.pdf", &status), "");
        ASSERT_EQ(status, 0);
        const std::vector<Word> all = words(dir.file("out.pdf"));
        auto x_of = [&](const std::string& text) {
            const Word* w = find(all, text);
            return w ? w->x_min : -1.0;
        };
        EXPECT_NEAR(x_of("Name:"), 72, 0.5);
        EXPECT_NEAR(x_of("Ada"), 72 + 3 * 72, 0.5);
        EXPECT_NEAR(x_of("one"), 72, 0.5);
        EXPECT_NEAR(x_of("two"), 72 + 2 * 72, 0.5);
        EXPECT_NEAR(x_of("three"), 72 + 4 * 72, 0.5);
        // 60 columns a line: six words of ten on each of two lines, every one inside the margins.
        for (int i = 0; i < 12; ++i) {
            const Word* w = find(all, word(i));
            ASSERT_TRUE(w) << i;
            EXPECT_NEAR(w->x_min, 72 + (i % 6) * 72, 0.5) << i;
            EXPECT_LE(w->x_max, 7 * 72 + 0.5) << i;
            EXPECT_NEAR(w->y_min, find(all, word(0))->y_min + (i / 6) * 12, 0.5) << i;
        }
        const Word* bottom = find(all, "bottom");
        ASSERT_TRUE(bottom);
        EXPECT_EQ(bottom->page, sheet.pages);
        const std::string info = run("pdfinfo '" + dir.file("out.pdf") + "'", &status);
        EXPECT_EQ(std::atoi(info.c_str() + info.find("Pages:") + 6), sheet.pages) << info;
    }
}

TEST(PaperLayout, MarginsOfTheSheetMoveTheTextAndShortenThePage) {
    KS_NEED_TOOL("pdftotext");
    std::string bytes;
    for (int i = 1; i <= 61; ++i) bytes += "row" + std::to_string(i) + "\r\n";
    TempDir dir;
    dir.write("in.prn", bytes + std::string(100, 'x'));
    int status = -1;
    // Half an inch all round: 60 lines of 10 inches, 75 columns of 7.5 inches.
    EXPECT_EQ(paper_tool(dir, "in.prn --paper letter --margins 0.5in -o out.pdf", &status), "");
    ASSERT_EQ(status, 0);
    const std::vector<Word> all = words(dir.file("out.pdf"));
    ASSERT_TRUE(find(all, "row1"));
    EXPECT_NEAR(find(all, "row1")->x_min, 36, 0.5);
    EXPECT_NEAR(find(all, "row1")->y_min, 36, 4);
    EXPECT_EQ(find(all, "row60")->page, 1);
    EXPECT_EQ(find(all, "row61")->page, 2);
    ASSERT_TRUE(find(all, std::string(75, 'x')));
    EXPECT_TRUE(find(all, std::string(25, 'x')));
    EXPECT_EQ(paper_tool(dir, "in.prn --margins 5,5 -o out.pdf", &status),
              "keystrike-paper: '5,5' is not a set of margins LEFT,TOP,RIGHT,BOTTOM or one for all (millimetres, or "
              "with a unit: 0.25in)\n");
    EXPECT_EQ(status, 2);
}

TEST(PaperLayout, InkOffTheSheetIsNamedOnStandardError) {
    // A form of 70 lines on Letter: lines 67 to 70 fall below the sheet.
    std::string bytes =
        "\x1b"
        "C\x46";
    for (int i = 1; i <= 70; ++i) bytes += "L" + std::to_string(i) + "\r\n";
    TempDir dir;
    dir.write("in.prn", bytes);
    int status = -1;
    const std::string err = paper_tool(dir, "in.prn -p epson --paper letter -o out.txt", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err,
              "keystrike-paper: page 1, line 67, column 1: struck below the sheet (kept in the page, not on paper)\n"
              "keystrike-paper: page 1, line 68, column 1: struck below the sheet (kept in the page, not on paper)\n"
              "keystrike-paper: page 1, line 69, column 1: struck below the sheet (kept in the page, not on paper)\n"
              "keystrike-paper: page 1, line 70, column 1: struck below the sheet (kept in the page, not on paper)\n");
    // Kept in the page, and in the text grid's warnings.
    const std::string grid = dir.read("out.txt");
    EXPECT_NE(grid.find("    24840|L70"), std::string::npos) << grid;
    EXPECT_NE(grid.find("! page 1, byte "), std::string::npos) << grid;
}

TEST(PaperLayout, AFormWhosePagesCannotBeReadIsAnError) {
    TempDir dir;
    dir.write("in.prn", "text");
    // A page tree whose only kid is itself.
    dir.write("loop.pdf",
              "%PDF-1.4\n"
              "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "2 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 >> endobj\n"
              "trailer << /Root 1 0 R >>\n"
              "%%EOF\n");
    for (const char* out : {"out.pdf", "out.png"}) {
        int status = -1;
        EXPECT_EQ(paper_tool(dir, "in.prn --form loop.pdf -o "s + out, &status),
                  "keystrike-paper: loop.pdf: page 1 of the form cannot be read\n")
            << out;
        EXPECT_EQ(status, 1) << out;
    }
}

}  // namespace
}  // namespace ks::paper
