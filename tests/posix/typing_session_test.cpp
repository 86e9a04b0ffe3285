// Whole sessions of the keystrike binary in tmux, from the title screen to the end: the keys
// a terminal sends for typing, editing, modified function keys, Alt and Ctrl keys, compose
// and UTF-8 input, the keypad and the setup dialog. Each session is also run on the
// simulated PC with the PC keys the terminal's keys stand for; the terminal must show the
// same screen and the printer must get the same bytes.
#include <gtest/gtest.h>

#include "posix/glyphs.h"
#include "posix/tmux_session.h"
#include "support/keys.h"
#include "support/scenario.h"

namespace ks::posix::test {
namespace {

using ks::test::Scenario;
using ks::test::show;

struct PcKey {
    uint16_t word;
    uint8_t shift = 0;
};

// One thing the user does at the terminal, and the PC keys it stands for.
struct Step {
    enum class Kind { Key, Text, Bytes } kind;
    std::string input;
    std::vector<PcKey> pc;
};

// clang-format off
Step key(std::string name, uint16_t word, uint8_t shift = 0) { return {Step::Kind::Key, std::move(name), {{word, shift}}}; }
// clang-format on
Step text(std::string s) {
    Step step{Step::Kind::Text, s, {}};
    for (char c : s)
        step.pc.push_back(
            {ks::test::key_word_for(c), static_cast<uint8_t>(ks::test::shift_for(c) & ~shift_flags::NumLock)});
    return step;
}
// clang-format off
Step utf8(std::string s, std::vector<PcKey> pc) { return {Step::Kind::Text, std::move(s), std::move(pc)}; }
Step bytes(std::string raw, uint16_t word, uint8_t shift) { return {Step::Kind::Bytes, std::move(raw), {{word, shift}}}; }
// clang-format on

constexpr uint8_t Ctrl = shift_flags::Ctrl;
constexpr uint8_t Shift = shift_flags::LeftShift;
constexpr uint8_t Alt = shift_flags::Alt;

struct Session {
    const char* name;
    std::vector<Step> steps;
    Step exit_key;
    const char* expected_printed;  // the exact bytes, where the case states them; else nullptr
    bool settings_written = false;
    const char* stty = nullptr;  // the terminal's settings (stty arguments), where the case sets them
};

std::string sim_screen(const Scenario& s) {
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += shown_row(s.row(r)) + "\n";
    return screen;
}

std::string trimmed_rows(const std::string& capture) {
    std::string out;
    std::string line;
    int rows = 0;
    for (char c : capture) {
        if (c != '\n') {
            line += c;
            continue;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        line.clear();
        if (++rows == 25) break;
    }
    return out;
}

void play_on_sim(Scenario& s, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        for (const PcKey& k : step.pc) s.press(k.word, static_cast<uint8_t>(k.shift | shift_flags::NumLock));
    }
}

void play_on_terminal(TmuxSession& t, const Step& step) {
    switch (step.kind) {
        case Step::Kind::Key: t.keys({step.input}); break;
        case Step::Kind::Text: t.type(step.input); break;
        case Step::Kind::Bytes: t.bytes(step.input); break;
    }
}

bool ends_in_esc(const Step& step) {
    return step.input == "Escape" || (!step.input.empty() && step.input.back() == '\033');
}

// What the PC shows after the first n steps: the screen and the bells it has rung.
struct SimView {
    std::string screen;
    unsigned bells;
};
SimView sim_after(const std::vector<Step>& steps, size_t n) {
    Scenario s;
    play_on_sim(s, std::vector<Step>(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n)));
    s.run();
    return {sim_screen(s), s.sim.bells()};
}

// clang-format off
const Session Sessions[] = {
    {"TypingAndEditing",
     {text("Hello wrld"), key("Left", 0x4BE0), key("Left", 0x4BE0), key("Left", 0x4BE0), text("o"),
      key("End", 0x4FE0), key("BSpace", 0x0E08), text("d!"), key("Home", 0x47E0), key("DC", 0x53E0), text("h"),
      key("C-Right", 0x74E0, Ctrl), key("IC", 0x52E0), text("X"), key("C-Left", 0x73E0, Ctrl), key("Right", 0x4DE0),
      key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     nullptr},
    {"PrintsTheLineWithTheHeadFollowing",
     {text("Hi"), key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     "\r  \rHi\r\n\r"},
    {"ModifiedFunctionKeysAndMove",
     {text("abc"), key("Enter", 0x1C0D), key("C-F4", 0x6100, Ctrl), key("End", 0x4FE0), text("d"),
      key("F2", 0x3C00), key("S-F2", 0x5500, Shift), key("C-F1", 0x5E00, Ctrl), key("M-F1", 0x6800, Alt),
      key("F11", 0x8500), key("F12", 0x8600), key("S-F10", 0x5D00, Shift), key("C-F10", 0x6700, Ctrl),
      key("Enter", 0x1C0D), key("S-F8", 0x5B00, Shift), text("<27>E"), key("Enter", 0x1C0D), text("x"),
      key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     nullptr},
    {"AltAndCtrlKeys",
     {text("one"), key("M-a", 0x1E00, Alt), key("M-1", 0x7800, Alt), key("M--", 0x8200, Alt), key("C-a", 0x1E01, Ctrl),
      key("C-e", 0x1205, Ctrl), key("Tab", 0x0F09), key("BTab", 0x0F00, Shift), text("two"),
      bytes("\033[27;5;13~", 0x1C0A, Ctrl), key("C-BSpace", 0x0E7F, Ctrl), key("Escape", 0x011B), text("z"),
      key("C-j", 0x240A, Ctrl)},
     key("M-=", 0x8300, Alt),
     nullptr},
    {"ComposeAndUtf8Input",
     {text("x"), key("C-Space", 0x0300, Ctrl), text("e'"), key("C-@", 0x0300, Ctrl), text("ss"),
      utf8("é½ü", {{0x0082}, {0x00AB}, {0x0081}}), utf8("€", {}), key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     "\r      \rx\x82\xE1\x82\xAB\x81\r\n\r"},
    // The keypad's application forms come only with NumLock off: - and + are then KeypadMinus
    // and KeypadPlus (as Shift with NumLock on reads on a PC), which the typing screen does not
    // bind; 4 is Left.
    {"KeypadInApplicationMode",
     {text("1"), key("KP+", 0x4E2B, Shift), key("KP-", 0x4A2D, Shift), key("KP*", 0x372A), key("KP/", 0xE02F),
      key("KP4", 0x4B00), text("2"), key("KPEnter", 0xE00D)},
     key("F7", 0x4100),
     "\r    \r1*2/\r\n\r"},
    {"SetupDialog",
     {key("S-F1", 0x5400, Shift), text("2"), key("Enter", 0x1C0D), text("1"), key("Enter", 0x1C0D), text("1"),
      key("Enter", 0x1C0D), text("ab"), key("Left", 0x4BE0), key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     nullptr, true},
    // A terminal whose Backspace sends 08h, as stty erase ^H tells: 08h is Backspace and 7Fh
    // Ctrl+Backspace (which the typing screen does not bind).
    {"BackspaceSendsCtrlH",
     {text("abcX"), bytes("\x08", 0x0E08, 0), text("d"), bytes("\x7f", 0x0E7F, Ctrl), key("Enter", 0x1C0D)},
     key("F7", 0x4100),
     "\r     \rabcd\r\n\r", false, "erase ^H"},
};
// clang-format on

struct SessionCase {
    const Session* session;
    const char* term;
};

std::vector<SessionCase> all_cases() {
    std::vector<SessionCase> cases;
    for (const char* term : {"tmux-256color", "screen", "xterm-256color"}) {
        for (const Session& s : Sessions) cases.push_back({&s, term});
    }
    return cases;
}

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.session->name << " under " << c.term; }

class TerminalSession : public ::testing::TestWithParam<SessionCase> {};

TEST_P(TerminalSession, SameScreenAndPrinterBytesAsThePc) {
    const Session& session = *GetParam().session;

    Scenario before_exit;
    play_on_sim(before_exit, session.steps);
    before_exit.run();
    Scenario whole;
    play_on_sim(whole, session.steps);
    play_on_sim(whole, {session.exit_key});
    ASSERT_EQ(whole.run(), SimEnd::Terminated);

    TmuxSession::Options options;
    options.term = GetParam().term;
    if (session.stty != nullptr) options.stty = session.stty;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    // Each step is typed once the terminal shows what the PC shows after the one before (and
    // has rung as many bells), so the program has read every key so far: a key that follows an
    // Esc alone must come after the Esc delay, or the two are Alt with the key.
    SimView view = sim_after(session.steps, 0);
    const unsigned first_bells = view.bells;
    ASSERT_TRUE(t.wait_for([&](const std::string& s) { return trimmed_rows(s) == view.screen; }))
        << t.screen() << "\nexpected\n"
        << view.screen;
    const size_t bells_before = t.bells();
    std::string shown;
    for (size_t i = 0; i < session.steps.size(); ++i) {
        const SimView after = sim_after(session.steps, i + 1);
        if (ends_in_esc(session.steps[i])) {
            ASSERT_TRUE(after.screen != view.screen || after.bells != view.bells)
                << "step " << i << " ends in Esc and shows nothing: the next key could not wait for it";
        }
        view = after;
        play_on_terminal(t, session.steps[i]);
        const size_t bells = bells_before + (view.bells - first_bells);
        ASSERT_TRUE(t.wait_for([&](const std::string& s) {
            return (shown = trimmed_rows(s)) == view.screen && t.bells() >= bells;
        })) << "after step "
            << i << " (" << session.steps[i].input << "), " << t.bells() - bells_before << " bells of "
            << bells - bells_before << ":\n"
            << shown << "expected\n"
            << view.screen;
    }
    const std::string expected = sim_screen(before_exit);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(t.pane("#{cursor_x},#{cursor_y}"),
              std::to_string(before_exit.sim.cursor().column) + "," + std::to_string(before_exit.sim.cursor().row));

    play_on_terminal(t, session.exit_key);
    EXPECT_EQ(t.wait_exit(), *whole.sim.return_code());
    EXPECT_EQ(show(t.work().read("lpt1.prn")), show(whole.printed(0)));
    if (session.expected_printed != nullptr) {
        EXPECT_EQ(show(t.work().read("lpt1.prn")), show(session.expected_printed));
    }
    if (session.settings_written) {
        ASSERT_TRUE(whole.read_file("ks{ks}.set"));
        EXPECT_EQ(show(t.work().read("ks{ks}.set")), show(*whole.read_file("ks{ks}.set")));
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, TerminalSession, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    std::string term = info.param.term;
    for (char& c : term)
        if (c == '-') c = '_';
    return std::string(info.param.session->name) + "_" + term;
});

}  // namespace
}  // namespace ks::posix::test
