// A private X server (Xvfb) for the tests that run real terminal emulators, the processes
// started on it, and xdotool to type into their windows as a person would (XTest).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ks::posix::test {

// Whether a program is on PATH.
bool on_path(const std::string& program);

class XDisplay {
public:
    XDisplay();  // starts Xvfb on a free display; ok() says whether it came up
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"

    // Starts a program on the display with the environment given (DISPLAY is added), its
    // output to log_path; returns its process id, or -1.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log_path);
    // Whether a process that spawn started has ended (it is then reaped).
    bool ended(pid_t pid);
    // Runs an X client (xdotool, xmodmap) on the display and waits for it; its standard output.
    std::string run(const std::string& program, const std::vector<std::string>& args);
    std::string xdotool(const std::vector<std::string>& args) { return run("xdotool", args); }
    // Gives free key codes the characters that a US keymap lacks, so that xdotool can type
    // them without changing the keymap while a terminal reads it.
    void add_keysyms(const std::vector<std::string>& keysyms);
    // A visible window of the display that has a name (a top window, not the root or a child),
    // waiting for one to be mapped; empty if none comes in time.
    std::string wait_for_window(std::chrono::milliseconds patience);

private:
    std::string name_;
    pid_t server_ = -1;
    std::vector<pid_t> children_;
};

}  // namespace ks::posix::test
