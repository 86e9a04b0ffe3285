// An idle keystrike sleeps: waiting for a key on the typing screen, in the setup dialog and at
// the busy prompt it does not wake up. A poll loop would show as voluntary context switches
// even where it costs too little CPU to see.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

// The voluntary context switches of a process so far (each sleep in the kernel is one).
long voluntary_switches(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// Wake-ups of the process over two seconds in which nothing happens to it. A few are allowed
// for the moment the screen was still being drawn.
long wake_ups_over_2_seconds(int pid) {
    // Once the last screen update and the terminal's answer have settled: a quiet moment.
    ks::test::poll_until([&] {
        const long quiet_from = voluntary_switches(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return voluntary_switches(pid) - quiet_from <= 1;
    });
    const long before = voluntary_switches(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return voluntary_switches(pid) - before;
}

constexpr long AFewWakeUps = 4;

TEST(Idle, AWaitingProgramDoesNotWakeUp) {
    TempDir printer;
    const std::string pipe = printer.file("pipe.prn");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    TmuxSession::Options options;
    options.args = {"--lpt1", "file:" + pipe};  // a named pipe that nobody reads: a busy printer
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    // The printer's set-up bytes at start-up already find it busy.
    ASSERT_TRUE(t.wait_for_text("*PRINTER BUSY*", std::chrono::milliseconds(20000))) << t.screen();
    const int pid = t.keystrike_pid();
    ASSERT_GT(pid, 0);
    EXPECT_LE(wake_ups_over_2_seconds(pid), AFewWakeUps) << "at the busy prompt";

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    EXPECT_LE(wake_ups_over_2_seconds(pid), AFewWakeUps) << "on the typing screen";

    t.keys({"S-F1"});
    ASSERT_TRUE(t.wait_for_text("Select Printer Category")) << t.screen();
    EXPECT_LE(wake_ups_over_2_seconds(pid), AFewWakeUps) << "in the setup dialog";

    t.keys({"F1"});  // Cancel
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.keys({"F7"});
    EXPECT_GE(t.wait_exit(std::chrono::milliseconds(10000)), 0);
    ::close(reader);
}

}  // namespace
}  // namespace ks::posix::test
