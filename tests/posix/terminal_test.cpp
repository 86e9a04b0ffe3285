// The keystrike binary in a real terminal (tmux): what it draws, how it treats a terminal
// that is too small, and that every way out puts the terminal back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

const std::string TitleTop = "╔═══════════════════════╗";
const std::string TitleName = "║       Keystrike       ║";

class TitleUnderTerm : public ::testing::TestWithParam<const char*> {};

TEST_P(TitleUnderTerm, TitleScreenOnTheAlternateScreenThenTheTerminalIsBack) {
    TmuxSession::Options options;
    options.term = GetParam();
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text(TitleName)) << t.screen();
    EXPECT_EQ(t.row(2), std::string(28, ' ') + TitleTop);
    EXPECT_EQ(t.row(5), std::string(28, ' ') + TitleName);
    EXPECT_EQ(t.row(8), std::string(28, ' ') + "║      Version 2.0      ║");
    // --version says the version the title shows.
    TempDir home;
    const std::string version = t.row(8).substr(t.row(8).find("Version ") + 8, 3);
    EXPECT_EQ(run_keystrike({"--version"}, t.work().path(), home.path()).out, "keystrike " + version + "\n");
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    // Bold (and bright, where the terminal has 16 colours) for the name.
    const std::string with_attributes = t.tmux({"capture-pane", "-t", "0", "-p", "-e", "-S", "5", "-E", "5"});
    const std::string bold_name =
        std::string(GetParam()) == "screen" ? "\033[1m       Keystrike" : "\033[1m\033[97m       Keystrike";
    EXPECT_NE(with_attributes.find(bold_name), std::string::npos) << with_attributes;
    t.keys({"F7"});
    ASSERT_EQ(t.wait_exit(std::chrono::milliseconds(10000)), 0) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.pane("#{keypad_flag}"), "0");
    EXPECT_EQ(t.pane("#{keypad_cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Terms, TitleUnderTerm, ::testing::Values("tmux-256color", "screen", "xterm-256color"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

// The Linux console's database has no keypad strings: the program switches the keypad to
// application mode itself (ESC =) and back (ESC >) when it leaves.
TEST(LinuxConsole, F7SwitchesTheKeypadBack) {
    TmuxSession::Options options;
    options.term = "linux";
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    EXPECT_EQ(t.pane("#{keypad_flag}"), "1");
    t.keys({"F7"});
    ASSERT_EQ(t.wait_exit(), 0) << t.screen();
    EXPECT_EQ(t.pane("#{keypad_flag}"), "0");
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
}

// Clock ticks of CPU time a process has used (user and system).
long cpu_ticks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// The line "Hi" printed: the head back, the line, carriage return, line feed, carriage return.
const std::string HiPrinted = "\r  \rHi\r\n\r";

bool wait_for_file(const TempDir& dir, const std::string& name, const std::string& content) {
    return ks::test::poll_until([&] { return dir.read(name) == content; });
}

struct Size {
    int columns;
    int rows;
};

void PrintTo(const Size& s, std::ostream* out) { *out << s.columns << "x" << s.rows; }

class BigEnough : public ::testing::TestWithParam<Size> {};

// The program's screen at the top left, the status line on row 23; row 24 is never needed.
TEST_P(BigEnough, TheProgramRunsAndPrints) {
    TmuxSession::Options options;
    options.columns = GetParam().columns;
    options.rows = GetParam().rows;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    EXPECT_EQ(t.row(23), std::string(69, ' ') + "Pos 1");
    EXPECT_EQ(t.row(6), "Line Keystrike Printing");
    EXPECT_EQ(t.screen().find("needs a terminal"), std::string::npos);
    t.type("Hi");
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.row(1) == "Hi"; })) << t.screen();
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y}"), "2,1");
    t.keys({"Enter"});
    EXPECT_TRUE(wait_for_file(t.work(), "lpt1.prn", HiPrinted)) << t.work().read("lpt1.prn");
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BigEnough, ::testing::Values(Size{80, 24}, Size{80, 25}, Size{120, 40}),
                         [](const auto& info) {
                             return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
                         });

struct StopCase {
    const char* term;
    Size size;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.term << " " << c.size.columns << "x" << c.size.rows; }

class StopAndGoOn : public ::testing::TestWithParam<StopCase> {};

// A stop (SIGTSTP) clears the terminal and hands it back; going on draws the whole screen again,
// with what was typed, the cursor where it was and shown, under 16, 8 and no colours.
TEST_P(StopAndGoOn, TheWholeScreenIsDrawnAgain) {
    TmuxSession::Options options;
    options.term = GetParam().term;
    options.columns = GetParam().size.columns;
    options.rows = GetParam().size.rows;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    t.type("Hi");
    ASSERT_TRUE(t.wait_for_text("Pos 3")) << t.screen();
    const int rows = GetParam().size.rows;
    std::vector<std::string> before;
    for (int r = 0; r < rows; ++r) before.push_back(t.row(r));
    const size_t mark = t.output().size();
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    // In a session of its own the program's process group is orphaned: the kernel lets it go on
    // at once after the stop.
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    EXPECT_TRUE(t.wait_for([&](const std::string&) {
        const std::string after = t.output().substr(mark);
        if (after.find("Pos") == std::string::npos || after.find("Hi") == std::string::npos) return false;
        for (int r = 0; r < rows; ++r)
            if (t.row(r) != before[r]) return false;
        return true;
    })) << t.screen();
    for (int r = 0; r < rows; ++r) EXPECT_EQ(t.row(r), before[r]) << r;
    EXPECT_EQ(t.row(1), "Hi");
    EXPECT_EQ(t.row(23), std::string(69, ' ') + "Pos 3");
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y},#{cursor_flag}"), "2,1,1");
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terms, StopAndGoOn,
                         ::testing::Values(StopCase{"tmux-256color", {80, 25}}, StopCase{"screen", {80, 24}},
                                           StopCase{"vt100", {80, 24}}),
                         [](const auto& info) {
                             std::string name = info.param.term;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name + "_" + std::to_string(info.param.size.rows);
                         });

TEST(SmallTerminal, SaysTheSizeItNeedsAndCarriesOnWhenItGrows) {
    TmuxSession::Options options;
    options.columns = 60;
    options.rows = 20;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("needs a terminal of 80 columns by 24 rows")) << t.screen();
    EXPECT_NE(t.screen().find("This one has 60 columns by 20 rows"), std::string::npos) << t.screen();
    EXPECT_NE(t.screen().find("Ctrl+C ends Keystrike."), std::string::npos) << t.screen();
    t.resize(80, 24);
    EXPECT_TRUE(t.wait_for_text("Pos")) << t.screen();
    EXPECT_EQ(t.screen().find("needs a terminal"), std::string::npos);
    // Smaller again and back: the message, then the same screen drawn again.
    const std::string status_screen = t.screen();
    t.resize(80, 23);
    EXPECT_TRUE(t.wait_for_text("This one has 80 columns by 23 rows.")) << t.screen();
    t.resize(80, 24);
    EXPECT_TRUE(t.wait_for([&](const std::string& s) { return s == status_screen; })) << t.screen();
}

// On a pane too narrow for a line of the message, its lines break between words.
TEST(SmallTerminal, TheMessageWrapsBetweenWordsOnANarrowPane) {
    TmuxSession::Options options;
    options.columns = 23;
    options.rows = 20;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Ctrl+C ends Keystrike.")) << t.screen();
    const std::string message =
        "Keystrike needs a terminal of 80 columns by 24 rows. This one has 23 columns by 20 rows. Please make it "
        "larger: keys typed meanwhile wait until then. Ctrl+C ends Keystrike.";
    std::string joined;
    for (int r = 0; r < 20; ++r) {
        const std::string row = t.row(r);
        if (row.empty()) continue;
        EXPECT_NE(row.front(), ' ') << r;
        joined += (joined.empty() ? "" : " ") + row;
    }
    EXPECT_EQ(joined, message) << t.screen();
}

// Keys typed behind the message do nothing until the terminal is big enough, and none is lost;
// then they act in the order typed.
TEST(SmallTerminal, KeysTypedBehindTheMessageWaitForTheScreen) {
    TmuxSession::Options options;
    options.columns = 79;
    options.rows = 24;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("This one has 79 columns by 24 rows.")) << t.screen();
    // The typing run has begun behind the message: its carriage return is the printer's
    // only byte.
    ASSERT_TRUE(wait_for_file(t.work(), "lpt1.prn", "\r")) << t.work().read("lpt1.prn");
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    t.type("Hi");
    t.keys({"Enter"});
    t.type("x");
    // A second to act, were the keys to act; the keys waiting unread must not keep the
    // program awake meanwhile.
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = cpu_ticks(pid) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 20) << used << " ticks in one second";
    EXPECT_EQ(t.work().read("lpt1.prn"), "\r");
    EXPECT_NE(t.screen().find("This one has 79 columns by 24 rows."), std::string::npos) << t.screen();

    t.resize(80, 24);
    EXPECT_TRUE(wait_for_file(t.work(), "lpt1.prn", HiPrinted + " ")) << t.work().read("lpt1.prn");
    EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.row(0) == "Hi" && t.row(1) == "x"; })) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

// The keyboard probe at start-up stores a key and reads it back: behind the message it must
// still see its own key, or the program would take the keyboard for a standard one, which has
// no F11 (an enhanced keyboard's F11 is a key the program refuses with the bell).
TEST(SmallTerminal, AtStartTheKeyboardIsStillFoundEnhanced) {
    TmuxSession::Options options;
    options.columns = 79;
    options.rows = 24;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("This one has 79 columns by 24 rows.")) << t.screen();
    // Grown only once the typing run has begun behind the message, long after the probe.
    ASSERT_TRUE(wait_for_file(t.work(), "lpt1.prn", "\r")) << t.work().read("lpt1.prn");
    t.resize(80, 24);
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    // tmux flags a bell only in a window that is not the current one.
    t.tmux({"set-window-option", "-g", "monitor-bell", "on"});
    t.tmux({"new-window", "-d", "sleep 600"});
    t.tmux({"select-window", "-t", ":1"});
    t.tmux({"send-keys", "-t", ":0.0", "F11"});
    const auto bell = [&]() { return t.tmux({"display-message", "-t", ":0", "-p", "#{window_bell_flag}"}) == "1\n"; };
    EXPECT_TRUE(ks::test::poll_until(bell));
}

TEST(SmallTerminal, CtrlCEndsTheProgramAndRestoresTheTerminal) {
    TmuxSession::Options options;
    options.columns = 60;
    options.rows = 20;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Ctrl+C ends Keystrike.")) << t.screen();
    t.type("abc");
    t.keys({"C-c"});
    EXPECT_EQ(t.wait_exit(), 128 + SIGINT);
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.work().read("lpt1.prn").find('a'), std::string::npos);
}

// Every way out leaves the screen cleared with the cursor at the bottom left; this shows
// where the terminal has no alternate screen to go back from.
struct ShutdownCase {
    const char* term;
    Size size;
    bool by_signal;
};

void PrintTo(const ShutdownCase& c, std::ostream* out) {
    *out << c.term << " " << c.size.columns << "x" << c.size.rows << (c.by_signal ? " by SIGTERM" : " by F7");
}

class ShutdownWithoutAlternateScreen : public ::testing::TestWithParam<ShutdownCase> {};

TEST_P(ShutdownWithoutAlternateScreen, LeavesAClearedScreenWithTheCursorBottomLeft) {
    const ShutdownCase& c = GetParam();
    TmuxSession::Options options;
    options.term = c.term;
    options.columns = c.size.columns;
    options.rows = c.size.rows;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    t.type("Hello");
    ASSERT_TRUE(t.wait_for_text("Pos 6")) << t.screen();
    if (c.by_signal) {
        const int pid = t.keystrike_pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
    } else {
        t.keys({"F7"});
        EXPECT_EQ(t.wait_exit(), 0);
    }
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    const std::string screen = t.screen();
    EXPECT_EQ(screen.find_first_not_of(" \n"), std::string::npos) << screen;
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y}"), "0," + std::to_string(c.size.rows - 1));
}

INSTANTIATE_TEST_SUITE_P(Terms, ShutdownWithoutAlternateScreen,
                         ::testing::Values(ShutdownCase{"linux", {80, 25}, false},
                                           ShutdownCase{"vt100", {80, 24}, false},
                                           ShutdownCase{"linux", {100, 30}, true}),
                         [](const auto& info) {
                             return std::string(info.param.term) + "_" + std::to_string(info.param.size.rows) +
                                    (info.param.by_signal ? "_SIGTERM" : "_F7");
                         });

struct TermCase {
    const char* name;
    const char* term;  // empty: unset
    const char* error;
};

void PrintTo(const TermCase& c, std::ostream* out) { *out << c.name; }

class UnusableTerm : public ::testing::TestWithParam<TermCase> {};

TEST_P(UnusableTerm, OneLineOnStderrAndStatus2BeforeAnythingIsDrawn) {
    TmuxSession::Options options;
    options.term = GetParam().term;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_EQ(t.wait_exit(), 2);
    const std::string needed =
        "Keystrike needs TERM to name a terminal that can move the cursor, such as xterm-256color, "
        "screen-256color or linux\n";
    EXPECT_EQ(t.work().read(".stderr"), std::string("keystrike: ") + GetParam().error + "; " + needed);
    EXPECT_EQ(t.screen().find_first_not_of(" \n"), std::string::npos) << t.screen();
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_FALSE(t.work().exists("lpt1.prn"));
}

INSTANTIATE_TEST_SUITE_P(Terms, UnusableTerm,
                         ::testing::Values(TermCase{"Unset", "", "TERM is not set"},
                                           TermCase{"Dumb", "dumb", "TERM=dumb cannot move the cursor"},
                                           TermCase{
                                               "Unknown", "no-such-terminal",
                                               "TERM=no-such-terminal is not in the terminal database (terminfo)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Linux console sends Ctrl+F4 as F4: that is Move there.
TEST(LinuxConsole, F4IsMove) {
    TmuxSession::Options options;
    options.term = "linux";
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos 1")) << t.screen();
    t.type("Hi");
    t.keys({"Enter"});
    ASSERT_TRUE(wait_for_file(t.work(), "lpt1.prn", HiPrinted)) << t.work().read("lpt1.prn");
    t.bytes("\033[[D");
    EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.row(1) == "Hi"; })) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

// The key sequences the program adds to the terminal database are taught to ncurses only once
// input has come or the program first waits: keys typed while the title stands (the console's
// F4, which only those sequences know) act as they do later.
TEST(LinuxConsole, KeysTypedDuringTheTitleDecodeAsLaterOnes) {
    TmuxSession::Options options;
    options.term = "linux";
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text(TitleName)) << t.screen();
    t.type("Hi");
    t.keys({"Enter"});
    t.bytes("\033[[D");
    EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.row(1) == "Hi"; }))
        << t.screen() << t.work().read("lpt1.prn");
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Idle, WaitingForAKeyUsesNextToNoCpu) {
    TmuxSession t(TmuxSession::Options{});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    const long before = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = cpu_ticks(pid) - before;
    EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 20) << used << " ticks in one second";  // at most 5%
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ExitStatus, IsTheProgramsReturnCode) {
    // Settings that choose COM1:, which has nothing attached: the port cannot be opened at
    // start-up and the program ends with code 36.
    TmuxSession::Options options;
    const char settings[20] = {'\xFF',
                               'Q',
                               'V',
                               'M',
                               16,
                               0,
                               0,
                               0,
                               0x01,
                               0x11,
                               0x01,
                               0,
                               0,
                               0,
                               0,
                               0,
                               /* category */ 0,
                               /* mode */ 2,
                               /* port COM1: */ 4,
                               /* serial */ '\xE3'};
    options.files = {{"ks{ks}.set", std::string(settings, sizeof settings)}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for_text("Error Initializing Port")) << t.screen();
    EXPECT_EQ(t.wait_exit(), 36);
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
}

TEST(StartUpDirectory, ADeletedOneIsReportedAndTheRunGoesOn) {
    TmuxSession::Options options;
    options.directory_deleted = true;
    options.args = {"--lpt1", "none"};  // the default lpt1.prn cannot be made in a directory that is gone
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for_text("ERROR:  Invalid Drive Specification")) << t.screen() << t.work().read(".stderr");
    // The typing screen follows; nothing is attached to LPT1, so the first carriage return
    // finds the printer busy.
    ASSERT_TRUE(t.wait_for_text("Line Keystrike Printing")) << t.screen();
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", std::chrono::milliseconds(15000))) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0) << t.work().read(".stderr");
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
}

struct SignalCase {
    int signal_number;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class LeavingBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(LeavingBySignal, RestoresTheTerminal) {
    TmuxSession t(TmuxSession::Options{});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, GetParam().signal_number), 0);
    EXPECT_EQ(t.wait_exit(), 128 + GetParam().signal_number);
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.pane("#{keypad_flag}"), "0");
}

TEST(LeavingWhenTheTerminalCloses, TheProgramEnds) {
    TmuxSession t(TmuxSession::Options{});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    t.tmux({"kill-server"});
    const auto running = [pid]() {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        return !line.empty() && line.substr(line.rfind(')') + 2, 1) != "Z";  // a zombie has ended
    };
    EXPECT_TRUE(ks::test::poll_until([&] { return !running(); })) << "keystrike still runs after its terminal closed";
}

// The terminal is a pseudo terminal that is not the program's controlling terminal, so
// closing it sends no SIGHUP: the program must notice the hang-up itself and end instead of
// polling a dead line.
TEST(LeavingWhenTheTerminalCloses, WithoutAHangUpSignalTheProgramEnds) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_path = ptsname(master);
    const winsize size{25, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);

    TempDir work;
    TempDir home;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slave_path.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string binary = keystrike_path();
    std::vector<std::string> env_strings = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/config",
                                            "TERM=xterm-256color", "LANG=C.UTF-8"};
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);

    // Past the title screen, reading what it draws so that it never waits on a full pty.
    std::string drawn;
    EXPECT_TRUE(ks::test::poll_until([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0) drawn.append(buffer, static_cast<size_t>(n));
        return drawn.find("Pos") != std::string::npos;
    })) << drawn;
    ::close(master);

    int status = 0;
    pid_t ended = 0;
    ks::test::poll_until([&] { return (ended = waitpid(pid, &status, WNOHANG)) != 0; });
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(ended, pid) << "keystrike still runs after its terminal closed";
}

// Every signal whose default action ends the process, from outside (the faults among them
// sent with kill, as a crash would raise them).
std::vector<SignalCase> ending_signals() {
    // clang-format off
    std::vector<SignalCase> cases = {
        {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},     {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},   {SIGVTALRM, "SIGVTALRM"},
        {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},   {SIGIO, "SIGIO"},
        {SIGPWR, "SIGPWR"},   {SIGRTMIN, "SIGRTMIN"},   {SIGRTMAX, "SIGRTMAX"}, {SIGABRT, "SIGABRT"},
        {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},     {SIGSYS, "SIGSYS"},
    };
    // clang-format on
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer its own handler reports these and the terminal is left as it is.
    for (SignalCase c : {SignalCase{SIGSEGV, "SIGSEGV"}, SignalCase{SIGBUS, "SIGBUS"}, SignalCase{SIGFPE, "SIGFPE"}}) {
        cases.push_back(c);
    }
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, LeavingBySignal, ::testing::ValuesIn(ending_signals()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ks::posix::test
