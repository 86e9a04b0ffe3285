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
    EXPECT_EQ(t.pane("#{alternate_on}"), "1");
    // Bold (and bright, where the terminal has 16 colours) for the name.
    const std::string with_attributes = t.tmux({"capture-pane", "-t", "0", "-p", "-e", "-S", "5", "-E", "5"});
    const std::string bold_name = std::string(GetParam()) == "screen"
                                      ? "\033[1m       Keystrike"
                                      : "\033[1m\033[97m       Keystrike";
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
                             for (char& ch : name) if (ch == '-') ch = '_';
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

TEST(SmallTerminal, SaysTheSizeItNeedsAndCarriesOnWhenItGrows) {
    TmuxSession::Options options;
    options.columns = 60;
    options.rows = 20;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("needs a terminal of 80 columns by 25 rows")) << t.screen();
    EXPECT_NE(t.screen().find("This one has 60 columns by 20 rows"), std::string::npos) << t.screen();
    t.resize(80, 25);
    EXPECT_TRUE(t.wait_for_text("Pos")) << t.screen();
    EXPECT_EQ(t.screen().find("needs a terminal"), std::string::npos);
    // Smaller again and back: the message, then the same screen drawn again.
    const std::string status_screen = t.screen();
    t.resize(79, 25);
    EXPECT_TRUE(t.wait_for_text("This one has 79 columns by 25 rows.")) << t.screen();
    t.resize(80, 25);
    EXPECT_TRUE(t.wait_for([&](const std::string& s) { return s == status_screen; })) << t.screen();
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
    const char settings[20] = {'\xFF', 'Q', 'V', 'M', 16, 0, 0, 0, 0x01, 0x11, 0x01, 0, 0, 0, 0, 0,
                               /* category */ 0, /* mode */ 2, /* port COM1: */ 4, /* serial */ '\xE3'};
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
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for_text("ERROR:  Invalid Drive Specification")) << t.screen() << t.work().read(".stderr");
    // The typing screen follows; lpt1.prn cannot be made in a directory that is gone, so the
    // first carriage return finds the printer busy.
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto running = [pid]() {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        return !line.empty() && line.substr(line.rfind(')') + 2, 1) != "Z";  // a zombie has ended
    };
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(running()) << "keystrike still runs after its terminal closed";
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
    const auto started = std::chrono::steady_clock::now();
    while (drawn.find("Pos") == std::string::npos && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) drawn.append(buffer, static_cast<size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(drawn.find("Pos"), std::string::npos);
    ::close(master);

    int status = 0;
    pid_t ended = 0;
    const auto closed = std::chrono::steady_clock::now();
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - closed < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_EQ(ended, pid) << "keystrike still runs after its terminal closed";
}

// Every signal whose default action ends the process, from outside (the faults among them
// sent with kill, as a crash would raise them).
std::vector<SignalCase> ending_signals() {
    std::vector<SignalCase> cases = {
        {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},     {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},   {SIGVTALRM, "SIGVTALRM"},
        {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"},   {SIGIO, "SIGIO"},
        {SIGPWR, "SIGPWR"},   {SIGRTMIN, "SIGRTMIN"},   {SIGRTMAX, "SIGRTMAX"}, {SIGABRT, "SIGABRT"},
        {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},     {SIGSYS, "SIGSYS"},
    };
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
