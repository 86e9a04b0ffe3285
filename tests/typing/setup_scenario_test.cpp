// The Setup key with the real dialog, where the modes meet: a completed setup that changes the
// mode, the category or the port finishes the line first, so that nothing typed is lost,
// struck twice or put in another column; a command is one unit in both modes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "settings/current_settings.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"
#include "typing/typing_checks.h"

namespace ks::test {
namespace {

constexpr uint8_t StandardPrinter = 1;
constexpr uint8_t Diablo = 2;  // head left 08h, no string after a move right

std::string printed(const SimMachine& m) { return {m.printers[0].received.begin(), m.printers[0].received.end()}; }

// Setup, then the answers: category, mode (1 line, 2 character), port.
void setup(Scenario& s, const char* category, const char* mode, const char* port) {
    s.press(bios::Setup);
    s.type(category).press(bios::Enter);
    s.type(mode).press(bios::Enter);
    s.type(port).press(bios::Enter);
}
// "Diablo and Compatibles" on LPT1:, in character or in line mode.
void setup_character(Scenario& s) { setup(s, "3", "2", "1"); }
void setup_line(Scenario& s) { setup(s, "3", "1", "1"); }
void format(Scenario& s, const char* text) { s.press(bios::Format).type(text).press(bios::Enter); }

struct Case {
    const char* name;
    uint8_t mode;  // of the settings file, for "Diablo and Compatibles" on LPT1:
    std::function<void(Scenario&)> keys;
    std::string printed;  // by LPT1:, from the start of the typing run
};

TEST(SetupScenario, AChangeOfModeFinishesTheLineOnce) {
    const Case cases[] = {
        // The line is printed as Enter prints it, command in place, before the change; the
        // Enter in character mode then only feeds the paper.
        {"line to character mode", ModeLine,
         [](Scenario& s) {
             s.type("hello");
             format(s, "<27>E");
             s.type("world");
             setup_character(s);
             s.press(bios::Enter);
         },
         "\r" + std::string(10, ' ') +
             "\rhello\x1B"
             "Eworld\r\n\r"
             "\r\n\r"},
        // Characters typed in character mode are on paper already: not struck again.
        {"character to line mode", ModeCharacter,
         [](Scenario& s) {
             s.type("abc");
             setup_line(s);
             s.type("d").press(bios::Enter);
         },
         "\rabc"
         "\r\n\r"
         " "
         "\rd\r\n\r"},
        // The command's marker is gone from the line before character mode could type over
        // it: ESC E and x are both printed, each once.
        {"a command and typing over in character mode", ModeLine,
         [](Scenario& s) {
             format(s, "<27>E");
             s.type("ab");
             setup_character(s);
             s.press(bios::PgUp).press(bios::Right).type("x");
             setup_line(s);
             s.press(bios::Enter);
         },
         "\r  "
         "\r\x1B"
         "Eab\r\n\r"
         "x"
         "\r\n\r"
         "\r\n\r"},
        // No head motion runs over marker bytes: B goes to the margin of the new line, not
        // over the a of the old one.
        {"the head after a change of mode", ModeLine,
         [](Scenario& s) {
             s.type("ab");
             format(s, "<27>");
             s.type("cd");
             setup_character(s);
             for (int i = 0; i < 6; ++i) s.press(bios::Left);
             s.type("B");
         },
         "\r    "
         "\rab\x1B"
         "cd\r\n\r"
         "B"},
        // A setup that keeps the mode, the category and the port leaves the line alone.
        {"the same settings again", ModeLine,
         [](Scenario& s) {
             s.type("ab");
             setup_line(s);
             s.type("c").press(bios::Enter);
         },
         "\r   "
         "\rabc\r\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        write_settings(s, Diablo, c.mode);
        c.keys(s);
        s.run();
        EXPECT_EQ(show(s.printed(0)), show(c.printed));
    }
}

// The finished line is the previous line: row 0 shows it, and Move brings it back with its
// command in either mode.
TEST(SetupScenario, TheFinishedLineIsThePreviousLine) {
    Scenario s;
    write_settings(s, StandardPrinter, ModeLine);
    s.type("a");
    format(s, "<1>");
    s.type("b");
    setup(s, "2", "2", "1");  // the same printer, character mode, LPT1:
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.row_text(6).substr(0, 28), "Character Keystrike Printing");
        EXPECT_EQ(m.row_text(0).substr(0, 3), "ab ");
        EXPECT_EQ(m.row_text(1).substr(0, 1), " ");
        EXPECT_EQ(m.cursor().column, 0);
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 1 ");
        EXPECT_EQ(show(printed(m)), show("\r  \b  \b\ra\x01"
                                         "b\r\n\r"));
        m.printers[0].received.clear();
    });
    setup(s, "2", "1", "1");  // back to line mode: an empty line, nothing sent
    s.press(bios::Move).press(bios::Enter);
    s.run();
    EXPECT_EQ(show(s.printed(0)), show("\r\ra\x01"
                                       "b\r\n\r"));
    EXPECT_EQ(s.text(0), "ab");
    EXPECT_EQ(s.text(6), "Line Keystrike Printing");
}

// A line recalled in character mode keeps its commands as units: each is one '*' on screen and
// no column on paper, the head does not move over it, and typing cannot replace it.
TEST(SetupScenario, ARecalledCommandIsOneUnitInCharacterMode) {
    Scenario s;
    write_settings(s, Diablo, ModeLine);
    s.type("ab");
    format(s, "<27>");
    s.type("cd").press(bios::Enter);
    setup_character(s);
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    s.press(bios::Move).press(bios::Right).press(bios::Right).press(bios::Right).type("X");
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 4 ");  // X printed at column 3, where c was
        EXPECT_EQ(m.bells(), 0u);
    });
    s.press(bios::Left).press(bios::Left).type("Y");  // on the '*': refused
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.bells(), 1u);
        EXPECT_EQ(m.row_text(3).substr(0, 13), "Command: <27>");
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
    });
    s.press(bios::Enter);
    s.then([](SimMachine& m) {
        EXPECT_EQ(show(printed(m)), show("\r  X\b\r\n\r"));
        m.printers[0].received.clear();
    });
    setup_line(s);
    s.press(bios::Move).press(bios::Enter);  // the command comes back whole with the line
    s.run();
    EXPECT_EQ(show(s.printed(0)), show("\r\rab\x1B"
                                       "Xd\r\n\r"));
}

// Format in character mode sends its command without a slot of the line's table, even when a
// recalled line holds all sixteen.
TEST(SetupScenario, FormatInCharacterModeNeedsNoSlot) {
    Scenario s;
    write_settings(s, Diablo, ModeLine);
    for (int i = 0; i < 16; ++i) format(s, "<1>");
    s.press(bios::Enter);
    setup_character(s);
    s.press(bios::Move);
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    format(s, "<27>E");
    s.run();
    EXPECT_EQ(s.sim.bells(), 0u);
    EXPECT_EQ(show(s.printed(0)), show("\x1B"
                                       "E"));
    EXPECT_EQ(s.text(1), std::string(16, '*'));
}

// A change of port mid-line: the line is printed and its head returned on the old printer;
// the new one starts with an empty line at its margin.
TEST(SetupScenario, AChangeOfPortFinishesTheLineOnTheOldPrinter) {
    Scenario s;
    write_settings(s, Diablo, ModeLine);
    s.type("ab");
    setup(s, "3", "1", "2");  // LPT2:
    s.type("c").press(bios::Enter);
    s.run();
    EXPECT_EQ(show(s.printed(0)), show("\r  \rab\r\n\r"));
    EXPECT_EQ(show(s.printed(1)), show(" \rc\r\n\r"));
}

// The sim machine keeps one status per printer: a busy LPT1: holds up nothing on LPT2:, and
// the busy prompt comes only when the dialog moves the typing to LPT1:.
TEST(SetupScenario, ABusyLpt1DoesNotHoldUpLpt2) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(1, 2, 1, 0));  // "Standard Printer", line mode, LPT2:
    s.sim.printers[0].busy_polls = 1'000'000'000;
    s.type("ab").press(bios::Enter);
    s.then([](SimMachine& m) {
        EXPECT_NE(m.row_text(23).substr(0, 14), "*PRINTER BUSY*");
        EXPECT_EQ(m.printers[0].status_reads, 0u);
    });
    setup(s, "2", "1", "1");  // LPT1:
    s.type("c").then([](SimMachine& m) { EXPECT_EQ(m.row_text(23).substr(0, 14), "*PRINTER BUSY*"); });
    s.press(bios::Exit);
    s.run();
    EXPECT_EQ(show(s.printed(1)), show("\r"
                                       "  \b"
                                       "  \b"
                                       "\r"
                                       "ab"
                                       "\r\n\r"));
    EXPECT_EQ(s.printed(0), "");
}

}  // namespace
}  // namespace ks::test
