// keystrike-paper on the command line: outputs by extension, one-line messages for faults.
#include <gtest/gtest.h>

#include "paper/paper_support.h"
#include "posix/binary.h"

namespace ks::paper {
namespace {

using posix::test::TempDir;
using test::paper_tool;
using test::run;

TEST(PaperTool, WritesEachFormatAndReadsStandardInput) {
    TempDir dir;
    dir.write("in.prn",
              "\x1b"
              "Ebold\x1b"
              "F\r\n\x1b\nback");
    int status = -1;
    EXPECT_EQ(paper_tool(dir, "in.prn --profile epson -o out.txt", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_NE(dir.read("out.txt").find("        B|^^^^"), std::string::npos) << dir.read("out.txt");
    EXPECT_EQ(paper_tool(dir, "- -p diablo -o stdin.txt < in.prn", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_NE(dir.read("stdin.txt").find("        0|bold\n         |back\n"), std::string::npos)
        << dir.read("stdin.txt");
    EXPECT_EQ(paper_tool(dir, "in.prn --paper letter -o out.pdf", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("out.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(paper_tool(dir, "in.prn --dpi 50 -o out.png", &status), "");
    EXPECT_EQ(dir.read("out.png").substr(1, 3), "PNG");
}

TEST(PaperTool, EachFaultGetsOneLine) {
    TempDir dir;
    dir.write("in.prn", "x");
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"in.prn", 2, "keystrike-paper: where to? -o OUT.pdf, OUT.png or OUT.txt (try --help)\n"},
        {"-o out.pdf", 2, "keystrike-paper: which INPUT.prn? (try --help)\n"},
        {"in.prn --profile ibm -o x.pdf", 2, "keystrike-paper: unknown profile 'ibm' (plain, epson, epson24 or diablo)\n"},
        {"in.prn --paper a9 -o x.pdf", 2, "keystrike-paper: 'a9' is not a paper size (a4, letter, legal, or WxH in mm or in, as 210x297mm)\n"},
        {"in.prn --dpi 5 -o x.png", 2, "keystrike-paper: '5' is not a resolution from 10 to 1200 dpi\n"},
        {"in.prn --dpi 1201 -o x.png", 2, "keystrike-paper: '1201' is not a resolution from 10 to 1200 dpi\n"},
        {"in.prn --dpi 72x -o x.png", 2, "keystrike-paper: '72x' is not a resolution from 10 to 1200 dpi\n"},
        {"in.prn --dpi '' -o x.png", 2, "keystrike-paper: '' is not a resolution from 10 to 1200 dpi\n"},
        {"in.prn --bogus", 2, "keystrike-paper: unknown option '--bogus' (try --help)\n"},
        {"in.prn -o", 2, "keystrike-paper: -o needs a value (try --help)\n"},
        {"missing.prn -o x.pdf", 1, "keystrike-paper: missing.prn: No such file or directory\n"},
        {"in.prn -o x.doc", 1, "keystrike-paper: 'x.doc' does not end in .pdf, .png or .txt\n"},
        {"in.prn --form in.prn -o x.pdf", 1, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = paper_tool(dir, c.args, &status);
        EXPECT_EQ(status, c.status) << c.args;
        if (c.message) EXPECT_EQ(out, c.message) << c.args;
        else EXPECT_EQ(out.rfind("keystrike-paper: in.prn: ", 0), 0u) << out;
    }
    int status = -1;
    EXPECT_NE(paper_tool(dir, "--help", &status).find("Usage: keystrike-paper INPUT.prn"), std::string::npos);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ks::paper
