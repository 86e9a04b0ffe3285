// keystrike in tmux printing on paper:OUT: the bytes kept in OUT.prn as they are sent, the
// pages drawn when the run ends, read back with pdftotext.
#include <gtest/gtest.h>

#include <signal.h>

#include "paper/paper_support.h"
#include "posix/tmux_session.h"

namespace ks::posix::test {
namespace {

using paper::test::run;

// Setup: "Diablo and Compatibles", line mode, LPT1:.
const char* const SetupDiabloLineModeLpt1[] = {"3", "1", "1"};

// The lines of pdftotext's layout, without blank ones and leading blanks.
std::vector<std::string> pdf_lines(const std::string& pdf) {
    std::vector<std::string> lines;
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \f");
        if (first == std::string::npos) continue;
        line = line.substr(first);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

TEST(PaperSession, DiabloReverseFeedPutsTheLineWhereTheTypistDid) {
    KS_NEED_TOOL("pdftotext");
    TmuxSession::Options options;
    options.args = {"--lpt1", "paper:out.pdf"};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.keys({"S-F1"});
    for (const char* answer : SetupDiabloLineModeLpt1) {
        t.type(answer);
        t.keys({"Enter"});
    }
    ASSERT_TRUE(t.wait_for_text("Diablo and Compatibles")) << t.screen();
    // Line 1, a line left blank, line 3; then back up two lines for line 2.
    t.type("first line");
    t.keys({"Enter"});
    t.keys({"Down"});
    t.type("third line");
    t.keys({"Enter"});
    t.keys({"Up", "Up"});
    t.type("second line");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for([&](const std::string&) {
        return t.work().read("out.prn").find("second line") != std::string::npos;
    })) << t.screen();
    // The bytes are in out.prn while the program runs; the reverse feeds are Diablo's ESC LF.
    EXPECT_NE(t.work().read("out.prn").find("\x1b\n\x1b\n"), std::string::npos);
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0) << t.work().read(".stderr");
    // Drawn and moved into place: the program has nothing to say (a sanitizer may).
    EXPECT_EQ(t.work().read(".stderr").find("keystrike:"), std::string::npos) << t.work().read(".stderr");
    ASSERT_TRUE(t.work().exists("out.pdf"));
    EXPECT_EQ(pdf_lines(t.work().file("out.pdf")),
              (std::vector<std::string>{"first line", "second line", "third line"}));
}

TEST(PaperSession, SigtermDrawsThePagesAndTheProfileOptionWins) {
    TmuxSession::Options options;
    options.args = {"--lpt1", "paper:out.txt", "--paper-profile", "epson"};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.type("kept");
    t.keys({"Enter"});
    ASSERT_TRUE(
        t.wait_for([&](const std::string&) { return t.work().read("out.prn").find("kept") != std::string::npos; }));
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
    const std::string text = t.work().read("out.txt");
    EXPECT_NE(text.find("        0|kept\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace ks::posix::test
