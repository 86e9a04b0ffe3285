// The Setup key with the real dialog: a line begun in line mode with a printer command and
// carried on in character mode.
#include <gtest/gtest.h>

#include <string>

#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"
#include "typing/typing_checks.h"

namespace ks::test {
namespace {

std::string printed(const SimMachine& m) { return {m.printers[0].received.begin(), m.printers[0].received.end()}; }

// Setup, then the answers: category, mode (1 line, 2 character), port.
void setup(Scenario& s, const char* category, const char* mode, const char* port) {
    s.press(bios::Setup);
    s.type(category).press(bios::Enter);
    s.type(mode).press(bios::Enter);
    s.type(port).press(bios::Enter);
}

TEST(SetupScenario, ALineWithACommandCarriesOnInCharacterMode) {
    Scenario s;
    write_settings(s, 1, 2);  // "Standard Printer", line mode
    s.type("a").press(bios::Format).type("<1>").press(bios::Enter).type("b");
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    setup(s, "2", "2", "1");  // the same printer, character mode, LPT1:
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.row_text(6).substr(0, 28), "Character Keystrike Printing");
        // The marker's three bytes are three items now, shown as glyphs.
        EXPECT_EQ(m.row_text(1).substr(0, 6), std::string("a\xFF\x00\xFF"
                                                          "b ",
                                                          6));
        EXPECT_EQ(m.cursor().row, 1);
        EXPECT_EQ(m.cursor().column, 5);
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
        EXPECT_EQ(printed(m), "");  // the head stayed where it was
    });
    s.type("c");
    s.press(bios::Format).type("<2>").press(bios::Enter);  // sent at once
    s.press(bios::Enter);                                  // the line is not printed again
    s.then([](SimMachine& m) {
        EXPECT_EQ(printed(m),
                  "c \b"
                  "\x02"
                  "\r\n\r");
        EXPECT_EQ(m.row_text(0).substr(0, 7), std::string("a\xFF\x00\xFF"
                                                          "bc ",
                                                          7));
        m.printers[0].received.clear();
    });
    // Back in line mode the previous line still knows its command.
    setup(s, "2", "1", "1");
    s.press(bios::Move).press(bios::Enter);
    s.run();
    EXPECT_EQ(s.printed(0),
              "\r"
              "\r"
              "a\x01"
              "bc"
              "\r\n\r");
    EXPECT_EQ(s.text(0), "a*bc");
    EXPECT_EQ(s.text(6), "Line Keystrike Printing");
}

// The line's two commands are six one-byte items in character mode, each one a column that
// Left steps over; a head at the margin stays there and nothing is sent for it.
TEST(SetupScenario, TheHeadStopsAtTheMarginWhenLeftPassesCommandBytes) {
    Scenario s;
    write_settings(s, 1, 2);  // "Standard Printer", line mode
    s.press(bios::Format).type("<27>").press(bios::Enter);
    s.press(bios::Format).type("<28>").press(bios::Enter);
    s.type("a");
    setup(s, "2", "2", "1");
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    for (int i = 0; i < 7; ++i) s.press(bios::Left);
    s.run();
    EXPECT_EQ(show(s.printed(0)), show("\b"));  // one step, from column 2 to the margin
    EXPECT_EQ(pos_field(s), "Pos 1");
    EXPECT_EQ(s.sim.cursor().column, 0);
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
