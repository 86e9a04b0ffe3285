// The keys in the real terminal emulators: the keystrike binary runs in each emulator on a
// private X server, xdotool types one table of key groups into it as a person would, and the
// bytes the printer got (LPT1 as a file) and the settings file are compared with what the
// simulated PC gives for the PC keys those groups stand for. A new terminal is one row of
// Emulators; a key group a terminal keeps for itself is left out for it with the reason.
//
// One session per emulator types the whole table; the groups are judged in order, each by
// the printer bytes it adds on the simulated PC. An emulator that is installed but does not
// start here is skipped with the reason; one that is missing fails under CI.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <thread>

#include "posix/binary.h"
#include "posix/x_display.h"
#include "support/keys.h"
#include "support/poll_until.h"
#include "support/scenario.h"

namespace ks::posix::test {
namespace {

using ks::test::Scenario;
using ks::test::show;
using std::chrono::milliseconds;

struct PcKey {
    uint16_t word;
    uint8_t shift = 0;
};

// One thing the typist does: a key by its X name (with xdotool's modifiers: "ctrl+F4"), or
// text typed as it is; and the PC keys it stands for.
struct Step {
    enum class Kind { Key, Text } kind;
    std::string input;
    std::vector<PcKey> pc;
};

Step key(std::string name, uint16_t word, uint8_t shift = 0) {
    return {Step::Kind::Key, std::move(name), {{word, shift}}};
}
Step text(const std::string& s) {
    Step step{Step::Kind::Text, s, {}};
    for (char c : s) {
        step.pc.push_back(
            {ks::test::key_word_for(c), static_cast<uint8_t>(ks::test::shift_for(c) & ~shift_flags::NumLock)});
    }
    return step;
}
Step utf8(std::string s, std::vector<PcKey> pc) { return {Step::Kind::Text, std::move(s), std::move(pc)}; }

constexpr uint8_t Ctrl = shift_flags::Ctrl;
constexpr uint8_t Shift = shift_flags::LeftShift;
constexpr uint8_t Alt = shift_flags::Alt;
const Step Enter = key("Return", 0x1C0D);

struct KeyGroup {
    const char* name;
    std::vector<Step> steps;
};

// clang-format off
// The keys the program binds, in groups whose effect shows in the printed line.
const KeyGroup KeyGroups[] = {
    {"letters, digits and signs", {text("The quick brown fox, 1+2=3 (ok)?"), Enter}},
    {"cursor and editing keys",
     {text("Hello wrld"), key("Left", 0x4BE0), key("Left", 0x4BE0), key("Left", 0x4BE0), text("o"), key("End", 0x4FE0),
      key("BackSpace", 0x0E08), text("d!"), key("Home", 0x47E0), key("Delete", 0x53E0), text("h"),
      key("ctrl+Right", 0x74E0, Ctrl), key("Insert", 0x52E0), text("X"), key("ctrl+Left", 0x73E0, Ctrl),
      key("Right", 0x4DE0), key("Insert", 0x52E0), Enter}},
    {"Home Home Left and Right",
     {text("bc"), key("Home", 0x47E0), key("Home", 0x47E0), key("Left", 0x4BE0), text("a"), key("Home", 0x47E0),
      key("Home", 0x47E0), key("Right", 0x4DE0), text("d"), Enter}},
    {"Ctrl+H (Home)",
     {text("bc"), key("ctrl+h", 0x2308, Ctrl), key("ctrl+h", 0x2308, Ctrl), key("Left", 0x4BE0), text("a"), Enter}},
    {"PgUp and PgDn", {text("abc"), key("Prior", 0x49E0), text("X"), key("Next", 0x51E0), text("Y"), Enter}},
    {"Up and Down", {key("Up", 0x48E0), key("Down", 0x50E0), key("Down", 0x50E0)}},
    {"Ctrl+End", {text("abcd"), key("Left", 0x4BE0), key("Left", 0x4BE0), key("ctrl+End", 0x75E0, Ctrl), Enter}},
    {"Ctrl+PgDn", {text("abc"), key("ctrl+Next", 0x76E0, Ctrl), text("z"), Enter}},
    {"Ctrl+F4 (Move)", {text("abc"), Enter, key("ctrl+F4", 0x6100, Ctrl), key("End", 0x4FE0), text("d"), Enter}},
    {"Shift+F8 (Format)", {key("shift+F8", 0x5B00, Shift), text("<27>E"), Enter, text("x"), Enter}},
    {"Alt+-", {text("a"), key("alt+minus", 0x8200, Alt), text("b"), Enter}},
    {"function keys with Shift, Ctrl and Alt",
     {text("f"), key("F2", 0x3C00), key("shift+F2", 0x5500, Shift), key("ctrl+F1", 0x5E00, Ctrl),
      key("alt+F1", 0x6800, Alt), key("shift+F10", 0x5D00, Shift), key("ctrl+F10", 0x6700, Ctrl),
      key("alt+F10", 0x7100, Alt), text("g"), Enter}},
    {"F11 and F12", {text("h"), key("F11", 0x8500), key("F12", 0x8600), text("i"), Enter}},
    {"Alt with letters and digits", {text("one"), key("alt+a", 0x1E00, Alt), key("alt+1", 0x7800, Alt), text("two"), Enter}},
    {"Ctrl with letters",
     {text("abc"), key("ctrl+y", 0x1519, Ctrl), key("ctrl+y", 0x1519, Ctrl), text("X"), key("ctrl+k", 0x250B, Ctrl),
      key("ctrl+j", 0x240A, Ctrl)}},
    {"Tab, Shift+Tab and Esc",
     {text("t"), key("Tab", 0x0F09), key("shift+Tab", 0x0F00, Shift), key("Escape", 0x011B), text("u"), Enter}},
    {"keypad cursor and editing keys (NumLock off)",
     {text("abc"), key("KP_Left", 0x4B00), key("KP_Left", 0x4B00), key("KP_Delete", 0x5300), key("KP_Insert", 0x5200),
      text("X"), key("KP_Insert", 0x5200), key("KP_End", 0x4F00), text("!"), key("KP_Enter", 0xE00D)}},
    {"keypad * and / and Enter", {text("k"), key("KP_Multiply", 0x372A), key("KP_Divide", 0xE02F), key("KP_Enter", 0xE00D)}},
    // NumLock off: KeypadMinus and KeypadPlus, which the typing line does not bind.
    {"keypad - and + (NumLock off)",
     {text("m"), key("KP_Subtract", 0x4A2D, Shift), key("KP_Add", 0x4E2B, Shift), text("n"), Enter}},
    // xdotool types these keypad keys at their NumLock level.
    {"keypad digits (NumLock on)", {key("KP_1", 0x4F31), key("KP_2", 0x5032), key("KP_5", 0x4C35), Enter}},
    {"compose (Ctrl+2, Ctrl+Space)",
     {text("x"), key("ctrl+2", 0x0300, Ctrl), text("e'"), key("ctrl+space", 0x0300, Ctrl), text("ss"), Enter}},
    {"characters of the keyboard layout", {utf8("\xc3\xa9\xc2\xbd\xc3\xbc", {{0x0082}, {0x00AB}, {0x0081}}), Enter}},
    {"Shift+F1 (Setup)",
     {key("shift+F1", 0x5400, Shift), text("2"), Enter, text("1"), Enter, text("1"), Enter, text("ab"),
      key("Left", 0x4BE0), Enter}},
};
const Step ExitKey = key("F7", 0x4100);
// clang-format on

struct Emulator {
    const char* name;
    const char* program;
    const char* term;                             // the TERM it sets by default
    std::vector<std::string> command;             // "{}" is replaced by the script that runs keystrike
    std::map<std::string, std::string> left_out;  // key group: why the terminal cannot send it
    bool backspace_ctrl_h = false;                // Backspace set to send ^H, and stty erase ^H
};

const std::string KeypadSigns = "keypad - and + (NumLock off)";
const std::string FunctionKeys = "F11 and F12";
const std::string CtrlH = "Ctrl+H (Home)";
const std::string CtrlHIsBackspace = "where Backspace sends ^H, Ctrl+H sends it too and is read as Backspace";

// clang-format off
const Emulator Emulators[] = {
    {"xterm", "xterm", "xterm", {"xterm", "-geometry", "80x25", "-e", "{}"}, {}},
    {"rxvt-unicode", "urxvt", "rxvt-unicode-256color", {"urxvt", "-geometry", "80x25", "-e", "{}"},
     {{FunctionKeys, "urxvt sends F11 and F12 as Shift+F1 and Shift+F2, which they are read as (Setup)"}}},
    {"st", "stterm", "st-256color", {"stterm", "-g", "80x25", "-e", "{}"},
     {{KeypadSigns, "st's keypad types - and + (its own NumLock mode, toggled with Ctrl+Shift+NumLock, is on)"}}},
    {"sakura (VTE)", "sakura", "xterm-256color", {"sakura", "-c", "80", "-r", "25", "-e", "{}"},
     {{FunctionKeys, "sakura keeps F11 (full screen)"}}},
    {"kitty", "kitty", "xterm-kitty",
     {"kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o",
      "initial_window_height=25c", "{}"},
     {{KeypadSigns, "kitty's keypad types - and + with NumLock off too"}}},
    {"Konsole", "konsole", "xterm-256color",
     {"konsole", "--nofork", "-p", "TerminalColumns=80", "-p", "TerminalRows=25", "-e", "{}"},
     {{KeypadSigns, "Konsole's keypad types - and + with NumLock off too"},
      {FunctionKeys, "Konsole keeps F11"},
      {"Shift+F1 (Setup)", "Konsole keeps Shift+F1 (\"What's This?\", which takes the next key too)"}}},
    {"foot", "foot", "foot", {"foot", "--window-size-chars=80x25", "{}"}, {}},
    {"alacritty", "alacritty", "alacritty",
     {"alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=25", "-e", "{}"},
     {{KeypadSigns, "alacritty's keypad types - and + with NumLock off too"}}},
    // Backspace set to send 08h, as some users keep it, announced to the tty with stty erase ^H.
    {"xterm, Backspace ^H", "xterm", "xterm",
     {"xterm", "-geometry", "80x25", "-xrm", "*backarrowKey: true", "-xrm", "*backarrowKeyIsErase: false", "-e", "{}"},
     {{CtrlH, CtrlHIsBackspace}}, true},
    {"rxvt-unicode, Backspace ^H", "urxvt", "rxvt-unicode-256color",
     {"urxvt", "-geometry", "80x25", "-xrm", "URxvt.backspacekey: \\010", "-e", "{}"},
     {{FunctionKeys, "urxvt sends F11 and F12 as Shift+F1 and Shift+F2, which they are read as (Setup)"},
      {CtrlH, CtrlHIsBackspace}}, true},
    {"kitty, Backspace ^H", "kitty", "xterm-kitty",
     {"kitty", "--config", "NONE", "-o", "remember_window_size=no", "-o", "initial_window_width=80c", "-o",
      "initial_window_height=25c", "-o", "map backspace send_text all \\x08", "{}"},
     {{KeypadSigns, "kitty's keypad types - and + with NumLock off too"}, {CtrlH, CtrlHIsBackspace}}, true},
};
// clang-format on

void PrintTo(const Emulator& e, std::ostream* out) { *out << e.name; }

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

void play_on_sim(Scenario& s, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        for (const PcKey& k : step.pc) s.press(k.word, static_cast<uint8_t>(k.shift | shift_flags::NumLock));
    }
}

// The printer bytes the simulated PC has sent once the groups up to and including the last
// one given are typed.
std::string sim_printed(const std::vector<const KeyGroup*>& groups, size_t count, bool exit_after) {
    Scenario s;
    for (size_t i = 0; i < count; ++i) play_on_sim(s, groups[i]->steps);
    if (exit_after) play_on_sim(s, {ExitKey});
    s.run();
    return s.printed(0);
}

// keystrike has the terminal once its input is in raw mode.
bool terminal_is_raw(pid_t pid) {
    const std::string tty = "/proc/" + std::to_string(pid) + "/fd/0";
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios t{};
    const bool raw = tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) == 0 && (t.c_lflag & ECHO) == 0;
    close(fd);
    return raw;
}

void type_step(XDisplay& x, const Step& step) {
    if (step.kind == Step::Kind::Key) x.xdotool({"key", step.input});
    else x.xdotool({"type", "--delay", "30", step.input});
    // Esc alone stays alone: the next key waits out the Esc delay.
    std::this_thread::sleep_for(milliseconds(step.input == "Escape" ? 150 : 40));
}

// The lines of an emulator's log that say what went wrong, or its last words.
std::string why_not_started(const std::string& log) {
    std::string errors;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("err") != std::string::npos || line.find("fail") != std::string::npos ||
            line.find("cannot") != std::string::npos) {
            errors += line + "\n";
        }
        start = end + 1;
    }
    if (errors.empty()) errors = log.size() > 400 ? log.substr(log.size() - 400) : log;
    return errors.size() > 600 ? errors.substr(0, 600) : errors;
}

class EmulatorKeysOnce : public ::testing::TestWithParam<Emulator> {};

TEST_P(EmulatorKeysOnce, EveryKeyGroupPrintsWhatThePcPrints) {
    const Emulator& emulator = GetParam();
    if (!on_path(emulator.program) || !on_path("Xvfb") || !on_path("xdotool")) {
        const std::string reason =
            std::string(emulator.program) + ", Xvfb or xdotool is not installed (tools/install-deps)";
        if (in_ci()) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    XDisplay x;
    if (!x.ok()) {
        if (in_ci()) FAIL() << "Xvfb did not start";
        GTEST_SKIP() << "Xvfb did not start";
    }

    TempDir work;
    TempDir home;
    mkdir((home.path() + "/config").c_str(), 0700);
    mkdir((home.path() + "/run").c_str(), 0700);
    const std::string script = work.file("run.sh");
    work.write("run.sh",
               "#!/bin/sh\n"
               "cd '" +
                   work.path() + "' || exit 1\n" + (emulator.backspace_ctrl_h ? "stty erase '^H'\n" : "") +
                   "echo \"$TERM\" > term.txt\n"
                   "sh -c 'echo $$ > pid.txt; exec \"$0\" --lpt1 \"file:$1\"' '" +
                   keystrike_path() + "' '" + work.file("lpt1.prn") +
                   "' 2> stderr.txt\n"
                   "echo $? > status.txt\n");
    chmod(script.c_str(), 0755);
    std::vector<std::string> command;
    for (const std::string& a : emulator.command) command.push_back(a == "{}" ? script : a);
    const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                          "HOME=" + home.path(),
                                          "XDG_CONFIG_HOME=" + home.path() + "/config",
                                          "XDG_RUNTIME_DIR=" + home.path() + "/run",
                                          "LANG=C.UTF-8",
                                          "LC_ALL=C.UTF-8",
                                          "NO_AT_BRIDGE=1",
                                          "LIBGL_ALWAYS_SOFTWARE=1"};
    x.add_keysyms({"eacute", "onehalf", "udiaeresis"});
    const pid_t emulator_pid = x.spawn(command, env, home.file("emulator.log"));
    ASSERT_GT(emulator_pid, 0);
    // Started: keystrike has the terminal (its input is raw) in a window of the emulator.
    bool emulator_ended = false;
    const bool started = ks::test::poll_until(
                             [&] {
                                 if (x.ended(emulator_pid)) emulator_ended = true;
                                 const pid_t keystrike =
                                     static_cast<pid_t>(std::atoi(read_all(work.file("pid.txt")).c_str()));
                                 return emulator_ended || (keystrike > 0 && terminal_is_raw(keystrike));
                             },
                             milliseconds(30000)) &&
                         !emulator_ended && !x.wait_for_window(milliseconds(5000)).empty();
    if (!started) {
        const std::string reason = std::string(emulator.name) +
                                   " did not start under Xvfb: " + why_not_started(read_all(home.file("emulator.log")));
        std::cout << "SKIPPED " << reason << "\n";
        GTEST_SKIP() << reason;
    }
    // Past the title screen: the typing run has begun once its first carriage return reaches
    // the printer file (the terminal modes are set before the title).
    ASSERT_TRUE(ks::test::poll_until([&] { return !read_all(work.file("lpt1.prn")).empty(); }))
        << emulator.name << ": no typing run";
    // Keys go to the window with the input focus, and there is no window manager to give it.
    // The window is looked up again: some emulators map another before their own.
    x.xdotool({"mousemove", "50", "50"});
    x.xdotool({"windowfocus", "--sync", x.wait_for_window(milliseconds(5000))});

    std::vector<const KeyGroup*> typed;
    for (const KeyGroup& group : KeyGroups) {
        if (auto why = emulator.left_out.find(group.name); why != emulator.left_out.end()) {
            std::cout << emulator.name << ": left out \"" << group.name << "\": " << why->second << "\n";
            continue;
        }
        typed.push_back(&group);
        for (const Step& step : group.steps) type_step(x, step);
    }
    type_step(x, ExitKey);
    EXPECT_TRUE(ks::test::poll_until([&] { return !read_all(work.file("status.txt")).empty(); }, milliseconds(15000)))
        << emulator.name << ": keystrike did not end after F7";

    EXPECT_EQ(read_all(work.file("term.txt")), std::string(emulator.term) + "\n") << "the emulator's TERM";
    const std::string printed = read_all(work.file("lpt1.prn"));
    const std::string expected = sim_printed(typed, typed.size(), true);
    // Each group by the bytes it adds on the simulated PC, in order. After a group that
    // printed otherwise, the next group's bytes are looked for further on; once they cannot be
    // found, the groups left are not judged.
    std::vector<std::string> after(typed.size() + 1);
    for (size_t i = 0; i <= typed.size(); ++i) after[i] = sim_printed(typed, i, false);
    auto added = [&](size_t i) { return after[i + 1].substr(std::min(after[i].size(), after[i + 1].size())); };
    // What the program prints before any key (the head's return).
    EXPECT_TRUE(printed.starts_with(after[0])) << show(printed);
    size_t at = after[0].size();
    bool lost = false;
    for (size_t i = 0; i < typed.size(); ++i) {
        const std::string bytes = added(i);
        const char* verdict = "not judged";
        if (!lost && printed.compare(at, bytes.size(), bytes) == 0) {
            verdict = "passed";
            at += bytes.size();
        } else if (!lost) {
            verdict = "FAILED";
            const size_t end_of_line = printed.find("\r\n", at);
            ADD_FAILURE() << emulator.name << ": the key group \"" << typed[i]->name << "\" printed otherwise"
                          << "\n  printed:  "
                          << show(printed.substr(at, end_of_line == std::string::npos ? 80 : end_of_line + 2 - at))
                          << "\n  expected: " << show(bytes);
            const size_t next = i + 1 < typed.size() ? printed.find(added(i + 1), at) : std::string::npos;
            lost = next == std::string::npos;
            if (!lost) at = next;
        }
        std::cout << emulator.name << ": " << verdict << " \"" << typed[i]->name << "\"\n";
    }
    EXPECT_EQ(show(printed), show(expected));
    EXPECT_EQ(read_all(work.file("status.txt")), "0\n");

    Scenario whole;
    for (const KeyGroup* g : typed) play_on_sim(whole, g->steps);
    play_on_sim(whole, {ExitKey});
    whole.run();
    if (auto settings = whole.read_file("ks{ks}.set")) {
        EXPECT_EQ(show(work.read("ks{ks}.set")), show(*settings)) << "the settings file";
    }
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorKeysOnce, ::testing::ValuesIn(Emulators), [](const auto& info) {
    std::string name;
    for (char c : std::string(info.param.program)) name += (c == '-' ? '_' : c);
    return info.param.backspace_ctrl_h ? name + "_backspace_ctrl_h" : name;
});

}  // namespace
}  // namespace ks::posix::test
