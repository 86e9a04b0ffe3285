// The keystrike binary in a terminal: a private tmux server (its own socket, no
// configuration file) running it in one pane, driven with send-keys and read back with
// capture-pane, every wait bounded.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "posix/binary.h"
#include "support/poll_until.h"

namespace ks::posix::test {

class TmuxSession {
public:
    struct Options {
        std::string term = "tmux-256color";  // empty: TERM unset
        int columns = 80;
        int rows = 25;
        std::vector<std::string> args;  // keystrike's arguments
        std::string program;            // another binary of the build to run instead (keystrike-paper)
        std::vector<std::pair<std::string, std::string>> files;  // written into its directory first
        bool directory_deleted = false;                    // keystrike starts in a subdirectory of work() that is gone
        std::function<void(const TempDir& work)> prepare;  // then called, before it starts
        std::vector<std::pair<std::string, std::string>> env;  // more of keystrike's environment
        std::string directory;                                 // keystrike starts here instead of in work()
        std::string stty;  // stty arguments for the pane's terminal before keystrike starts ("erase ^H")
    };

    explicit TmuxSession(Options options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    // The directory keystrike runs in (drive C:, lpt1.prn) and its HOME.
    const TempDir& work() const { return work_; }
    const TempDir& home() const { return home_; }

    // Keys by tmux's names ("F1", "S-F1", "C-Left", "M-a", "Enter"), one argument each.
    void keys(const std::vector<std::string>& names);
    // Characters typed as they are (UTF-8).
    void type(const std::string& text);
    // Bytes as the terminal would send them.
    void bytes(const std::string& raw);
    void resize(int columns, int rows);

    // The pane's text, one line per row, as UTF-8.
    std::string screen();
    // One row of the pane without trailing blanks.
    std::string row(int r);
    // A tmux format for the pane (#{alternate_on}, #{cursor_x}, ...).
    std::string pane(const std::string& format);

    // Everything the program has written to the terminal so far, as it wrote it.
    std::string output() const;
    // The bells the program has rung so far.
    size_t bells() const;

    // Waits (up to the time given) until the screen satisfies the test; false on time-out.
    bool wait_for(const std::function<bool(const std::string&)>& test,
                  std::chrono::milliseconds patience = ks::test::Patience);
    bool wait_for_text(const std::string& text, std::chrono::milliseconds patience = ks::test::Patience);
    // Waits for keystrike to end; its exit status as the shell reports it (128+n for a
    // signal), or -1 on time-out.
    int wait_exit(std::chrono::milliseconds patience = ks::test::Patience);
    // The process id of keystrike, 0 if it is not running.
    int keystrike_pid();

    // Runs tmux on this session's server; gives its standard output (capture false: the
    // command starts the server, which would hold the output open, so none is read).
    std::string tmux(const std::vector<std::string>& args, bool capture = true);

private:
    TempDir work_;
    TempDir home_;
    TempDir sockets_;
    std::string server_;
    std::string program_ = "keystrike";
    bool started_ = false;
};

}  // namespace ks::posix::test
