// keystrike-paper --watch in tmux: the page appears as the file grows, the head's cell is
// marked, new pages are followed, a resize redraws, and nothing runs while nothing arrives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "paper/watch.h"
#include "posix/tmux_session.h"
#include "support/settings_file.h"

namespace ks::paper {
namespace {

using posix::test::TmuxSession;

long cpu_ticks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i >= 14) ticks += std::stol(field);
    }
    return ticks;
}

void append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

TEST(PaperWatch, FrameMarksTheHeadAndShowsThePageAroundIt) {
    Interpreter paper(Profile::Diablo);
    paper.feed("one\r\ntwo\x1b\n");
    const std::string frame = watch_frame(paper, "in.prn", 5, 60);
    EXPECT_NE(frame.find("one"), std::string::npos);
    EXPECT_NE(frame.find("two"), std::string::npos);
    EXPECT_NE(frame.find("\x1b[7m"), std::string::npos);  // the head's cell
    EXPECT_NE(frame.find(" page 1  line 1  column 4"), std::string::npos) << frame;
}

TEST(PaperWatch, FollowsTheFileLiveAndSleepsBetween) {
    TmuxSession::Options options;
    options.program = "keystrike-paper";
    options.args = {"--watch", "out.prn", "--profile", "epson"};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    // The file does not exist yet: the view waits for it.
    ASSERT_TRUE(t.wait_for_text("page 1  line 1  column 1")) << t.screen();
    const std::string file = t.work().file("out.prn");
    append(file, "Dear Sir,\r\n");
    ASSERT_TRUE(t.wait_for_text("Dear Sir,")) << t.screen();
    EXPECT_TRUE(t.wait_for_text("line 2  column 1")) << t.screen();

    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LE(cpu_ticks(pid) - before, sysconf(_SC_CLK_TCK) / 20) << "busy while nothing arrives";

    append(file, "typed on\fpage two here");
    ASSERT_TRUE(t.wait_for_text("page two here")) << t.screen();
    EXPECT_TRUE(t.wait_for_text("page 2  line 1  column 14")) << t.screen();
    EXPECT_EQ(t.screen().find("Dear Sir,"), std::string::npos);

    t.resize(40, 10);
    EXPECT_TRUE(t.wait_for([](const std::string& s) {
        return s.find("page two here") != std::string::npos && s.find(" page 2  line 1") != std::string::npos;
    })) << t.screen();
    t.type("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(PaperWatch, WithoutAProfileFollowsThePrinterCategoryInForce) {
    TmuxSession::Options options;
    options.program = "keystrike-paper";
    options.args = {"--watch", "out.prn"};
    options.files = {{"ks{ks}.set", ks::test::settings_bytes(2, 2, 0, 0)},  // Diablo and Compatibles
                     {"out.prn", "one\r\n\r\n\x1b\ntwo"}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    // A daisy wheel feeds back a line for ESC LF: "two" on the second line.
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(1) == "two"; })) << t.screen();
    EXPECT_NE(t.row(24).find("diablo"), std::string::npos) << t.row(24);
    // Setup saves "Epson/IBM": ESC LF is no command there, and the page is read again.
    t.work().write("ks{ks}.set", ks::test::settings_bytes(4, 2, 0, 0));
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(2) == "two"; })) << t.screen();
    EXPECT_NE(t.row(24).find("epson"), std::string::npos) << t.row(24);
    t.keys({"C-c"});  // as q
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace ks::paper
