// A run that ends on a port that did not work says on stderr, once the terminal is restored,
// which port it was and what to do: a port the settings chose that this run does not wire, and
// a printer that left the run at the busy prompt. A settings file that is not a regular file
// does not hold start-up up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/tmux_session.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::posix::test {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t Com1 = 4;
constexpr uint8_t Lpt2 = 1;

// The busy prompt comes after the program's five-second give-up rule.
constexpr auto BusyPatience = 90s;

std::string saved_port(uint8_t port) {
    return ks::test::settings_bytes(/* category */ 0, /* mode */ 2, port, /* serial */ 0xE3);
}

std::string not_wired_note(const std::string& port, const std::string& option, const TmuxSession& t) {
    return "keystrike: the settings (ks{ks}.set) choose " + port + ", which is not wired in this run: wire it with --" +
           option + " TARGET (or '" + option + " = TARGET' in " + t.home().path() +
           "/config/keystrike/keystrike.conf), or start once with --" + option +
           " file:/dev/null and choose another port in Setup (Shift+F1)\n";
}

TEST(PortTrouble, ASavedComPortThatIsNotWiredSaysSoAndTheWayOutWorks) {
    TmuxSession::Options options;
    options.files = {{std::string(ks::test::SettingsName), saved_port(Com1)}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for_text("Error Initializing Port")) << t.screen();
    EXPECT_EQ(t.wait_exit(), 36);  // the program's own behaviour stays
    EXPECT_EQ(t.work().read(".stderr"), not_wired_note("COM1:", "com1", t));

    // The second way out: with COM1: wired to a file the typing run starts, and Setup is reached.
    options.args = {"--com1", "file:/dev/null"};
    TmuxSession again(options);
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(again.wait_for_text("Pos")) << again.screen();
    again.keys({"F7"});
    EXPECT_EQ(again.wait_exit(), 0);
    EXPECT_EQ(again.work().read(".stderr"), "");
}

// A port number nothing listens on: a network printer that is off.
std::string refused_target() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(probe);
    return "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

TEST(PortTrouble, ASavedComPortThatDoesNotAnswerNamesItsTarget) {
    const std::string target = refused_target();
    TmuxSession::Options options;
    options.args = {"--com1", target};
    options.files = {{std::string(ks::test::SettingsName), saved_port(Com1)}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    EXPECT_TRUE(t.wait_for_text("Error Initializing Port")) << t.screen();
    EXPECT_EQ(t.wait_exit(), 36);
    EXPECT_EQ(t.work().read(".stderr"),
              "keystrike: COM1: (" + target +
                  ") did not answer when it was opened: check the printer and its line, or start once with --com1 "
                  "file:/dev/null and choose another port in Setup (Shift+F1)\n");
}

TEST(PortTrouble, ASavedLptPortThatIsNotWiredSaysSoAfterTheBusyPrompt) {
    TmuxSession::Options options;
    options.files = {{std::string(ks::test::SettingsName), saved_port(Lpt2)}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", BusyPatience)) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.pane("#{alternate_on}"), "0");
    EXPECT_EQ(t.work().read(".stderr"), not_wired_note("LPT2:", "lpt2", t));
}

// The way out from that busy prompt: Setup there chooses LPT1: (the file lpt1.prn), where the
// run goes on, and the settings file keeps it.
TEST(PortTrouble, SetupAtTheBusyPromptOfAnUnwiredPortMovesTheRunOn) {
    TmuxSession::Options options;
    options.files = {{std::string(ks::test::SettingsName), saved_port(Lpt2)}};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", BusyPatience)) << t.screen();
    t.keys({"S-F1"});
    for (const char* answer : {"1", "1"}) {  // Dos Text Printer, LPT1:
        t.type(answer);
        t.keys({"Enter"});
    }
    ASSERT_TRUE(t.wait_for_text("LPT1:")) << t.screen();
    t.type("ok");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return s.rfind("ok", 0) == 0; })) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(ks::test::show(t.work().read("lpt1.prn")), ks::test::show("\r  \rok\r\n\r"));
    EXPECT_EQ(ks::test::show(t.work().read(std::string(ks::test::SettingsName))),
              ks::test::show(ks::test::settings_bytes(0, 2, 0, 0)));
    EXPECT_EQ(t.work().read(".stderr"), "");
}

TEST(PortTrouble, ARunLeftAtTheBusyPromptNamesThePortAndTarget) {
    const std::string target = refused_target();

    TmuxSession::Options options;
    options.args = {"--lpt1", target};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", BusyPatience)) << t.screen();
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.work().read(".stderr"),
              "keystrike: the run ended at the busy prompt: LPT1: (" + target + ") did not take the byte\n");
}

// A printer whose network swallows the connection request (its accept queue is full, so the
// kernel drops the SYN): the connection hangs, and still the busy prompt comes by the give-up
// rule and F7 leaves at once.
TEST(PortTrouble, ANetworkPrinterThatNeverAnswersIsBusyInTimeAndF7Leaves) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    const std::string target = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    TmuxSession::Options options;
    options.args = {"--lpt1", target};
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Line Keystrike Printing")) << t.screen();
    const auto drawn = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", BusyPatience)) << t.screen();
    // By the give-up rule: some 5000 waits of a millisecond, seconds (more on a loaded
    // machine), and long before the connection's own time-out of two minutes.
    EXPECT_GE(std::chrono::steady_clock::now() - drawn, 3s);
    EXPECT_LT(std::chrono::steady_clock::now() - drawn, 60s);
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.work().read(".stderr"),
              "keystrike: the run ended at the busy prompt: LPT1: (" + target + ") did not take the byte\n");
    for (const int f : fillers) ::close(f);
    ::close(listener);
}

TEST(PortTrouble, ARunThatEndsNormallySaysNothing) {
    TmuxSession t(TmuxSession::Options{});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.type("ab");
    t.keys({"Enter"});
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_EQ(t.work().read(".stderr"), "");
}

// A settings file that is a named pipe (nobody writes to it) or a directory is a file that
// cannot be read: the defaults, at once.
TEST(PortTrouble, ASettingsFileThatIsNotARegularFileGivesTheDefaults) {
    for (const bool pipe : {true, false}) {
        TmuxSession::Options options;
        options.prepare = [pipe](const TempDir& work) {
            const std::string settings = work.file(std::string(ks::test::SettingsName));
            if (pipe) mkfifo(settings.c_str(), 0600);
            else std::filesystem::create_directory(settings);
        };
        TmuxSession t(options);
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.wait_for_text("Pos")) << (pipe ? "pipe\n" : "directory\n") << t.screen();
        EXPECT_NE(t.screen().find("Dos Text Printer"), std::string::npos) << t.screen();
        t.keys({"F7"});
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

}  // namespace
}  // namespace ks::posix::test
