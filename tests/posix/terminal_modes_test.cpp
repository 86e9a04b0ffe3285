// The bytes keystrike sends to its terminal to set and restore the terminal's modes, read
// from the master side of a pseudo terminal that the binary runs on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "posix/binary.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

struct PtyRun {
    std::string output;
    int status = -1;
};

// What to do once the output (since the step before) holds `cue`: send the program a signal,
// or write keys to it.
struct Step {
    std::string cue;
    std::string keys;
    int signal_number = 0;
};

// Runs keystrike on a pseudo terminal of 80x25 under TERM and takes the steps in turn. Reads
// everything until it ends.
PtyRun run_on_pty(const char* term, const std::vector<Step>& steps) {
    PtyRun run;
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    TempDir work;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, slave, fd);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addchdir_np(&actions, work.path().c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string binary = keystrike_path();
    std::string env_term = std::string("TERM=") + term;
    std::string env_home = "HOME=" + work.path();
    std::string env_xdg = "XDG_CONFIG_HOME=" + work.path();
    std::string env_lang = "LANG=C.UTF-8";
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    char* envp[] = {env_term.data(), env_home.data(), env_xdg.data(), env_lang.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(slave);
    if (spawned != 0) {
        ::close(master);
        return run;
    }
    size_t step = 0;
    size_t step_from = 0;  // where the output since the last step begins
    ks::test::poll_until(
        [&] {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) return true;  // the slave side is closed: the program has ended
                run.output.append(buffer, static_cast<size_t>(n));
            }
            if (step < steps.size() && run.output.find(steps[step].cue, step_from) != std::string::npos) {
                const Step& s = steps[step++];
                step_from = run.output.size();
                if (s.signal_number != 0) kill(pid, s.signal_number);
                if (!s.keys.empty() &&
                    ::write(master, s.keys.data(), s.keys.size()) != static_cast<ssize_t>(s.keys.size())) {
                    return true;
                }
            }
            return false;
        },
        ks::test::Patience, std::chrono::milliseconds(0));
    ::close(master);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(TerminalModes, AltSendsEscModifyOtherKeysAndTheKeypadAreSetThenRestored) {
    const PtyRun run = run_on_pty("xterm-256color", {{"Keystrike", "\033[18~"}});  // F7
    EXPECT_EQ(run.status, 0);
    const std::string& out = run.output;
    const size_t alternate_on = out.find("\033[?1049h");
    const size_t modes_on = out.find("\033[?1036;1039s\033[?1036h\033[?1039h\033[>4;1m");
    const size_t keypad_on = out.find("\033[?1h\033=");
    const size_t modes_off = out.rfind("\033[>4m\033[?1036;1039r");
    const size_t keypad_off = out.rfind("\033[?1l\033>");
    const size_t alternate_off = out.rfind("\033[?1049l");
    ASSERT_NE(alternate_on, std::string::npos);
    ASSERT_NE(modes_on, std::string::npos);
    ASSERT_NE(keypad_on, std::string::npos);
    ASSERT_NE(modes_off, std::string::npos);
    ASSERT_NE(keypad_off, std::string::npos);
    ASSERT_NE(alternate_off, std::string::npos);
    EXPECT_LT(modes_on, modes_off);
    EXPECT_LT(keypad_on, keypad_off);
    EXPECT_LT(alternate_on, alternate_off);
    EXPECT_LT(modes_off, alternate_off);
    EXPECT_EQ(out.find("\033[?1036h", modes_off), std::string::npos);  // nothing turned on again
}

// A stop from outside (SIGTSTP) puts the terminal back as close() does, and the program, once
// it goes on, sets it up again and draws the whole screen. (Run in a session of its own, the
// program's process group is orphaned, so the kernel lets it go on at once.)
TEST(TerminalModes, AStopPutsTheTerminalBackAndGoingOnDrawsTheScreenAgain) {
    const PtyRun run = run_on_pty("xterm-256color", {{"Pos", "", SIGTSTP}, {"Pos", "\033[18~"}});
    EXPECT_EQ(run.status, 0);
    const std::string& out = run.output;
    const size_t first_screen = out.find("Pos");
    ASSERT_NE(first_screen, std::string::npos);
    const size_t modes_off = out.find("\033[>4m\033[?1036;1039r", first_screen);
    ASSERT_NE(modes_off, std::string::npos);
    const size_t alternate_off = out.find("\033[?1049l", modes_off);
    ASSERT_NE(alternate_off, std::string::npos);
    const size_t alternate_on = out.find("\033[?1049h", alternate_off);
    ASSERT_NE(alternate_on, std::string::npos);
    const size_t modes_on = out.find("\033[?1036;1039s\033[?1036h\033[?1039h\033[>4;1m", alternate_on);
    ASSERT_NE(modes_on, std::string::npos);
    EXPECT_NE(out.find("Pos", modes_on), std::string::npos);  // the screen again
}

}  // namespace
}  // namespace ks::posix::test
