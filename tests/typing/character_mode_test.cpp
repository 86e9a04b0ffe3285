// Character mode: every typed character is printed at once and the cursor keys move the head.
// The printer is a "Standard Printer": head left is a backspace, and every move right ends
// with a blank and a backspace.
#include <gtest/gtest.h>

#include <string>

#include "settings/current_settings.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "typing/typing_checks.h"

namespace ks::test {
namespace {

constexpr uint8_t StandardPrinter = 1;
constexpr uint8_t DiabloPrinter = 2;

struct CharacterMode : ::testing::Test {
    Scenario s;
    CharacterMode() { write_settings(s, StandardPrinter, ModeCharacter); }

    // The bytes after the run's first carriage return.
    std::string after_start() {
        const std::string all = s.printed(0);
        EXPECT_EQ(all.substr(0, 1), "\r");
        return all.substr(1);
    }
    std::string pos() { return s.text(23).substr(69); }
};

TEST_F(CharacterMode, TypedCharactersArePrintedAtOnce) {
    s.type("a");
    s.then([](SimMachine& m) { EXPECT_EQ(m.row_text(23).substr(69, 5), "Pos 2"); });
    s.type("b");
    s.run();
    EXPECT_EQ(after_start(),
              "a \b"
              "b \b");
    EXPECT_EQ(pos(), "Pos 3");
    EXPECT_EQ(s.text(1), "ab");
}

TEST_F(CharacterMode, LeftThenTypingPrintsOverTheCharacter) {
    s.type("ab").press(bios::Left).type("x");
    s.run();
    EXPECT_EQ(after_start(),
              "a \b"
              "b \b"
              "\b"
              "x \b");
    EXPECT_EQ(s.text(1), "ax");
    EXPECT_EQ(s.sim.cursor().column, 2);
    EXPECT_EQ(pos(), "Pos 3");
}

TEST_F(CharacterMode, BackspaceAndDelOnlyMoveTheHead) {
    s.type("abc").press(bios::Backspace).press(bios::Backspace).press(bios::Del).press(bios::CtrlEnd);
    s.then([](SimMachine& m) {
        EXPECT_EQ(std::string(m.printers[0].received.begin(), m.printers[0].received.end()),
                  "\r"
                  "a \b"
                  "b \b"
                  "c \b"
                  "\b"
                  "\b"
                  "  \b");
        EXPECT_EQ(m.row_text(1).substr(0, 4), "abc ");
        EXPECT_EQ(m.cursor().column, 2);
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
    });
    // The line kept its length: End goes past all three.
    s.press(bios::End);
    s.run();
    EXPECT_EQ(s.sim.cursor().column, 3);
}

TEST_F(CharacterMode, EnterFeedsThePaperWithoutPrintingTheLine) {
    s.type("abc").press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(),
              "a \b"
              "b \b"
              "c \b"
              "\r\n\r");
    EXPECT_EQ(s.text(0), "abc");
    EXPECT_EQ(s.text(1), "");
    EXPECT_EQ(pos(), "Pos 1");
}

TEST_F(CharacterMode, MoveGivesTheLastLineAsATemplate) {
    s.type("abc").press(bios::Enter);
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    s.press(bios::Move).press(bios::Right).type("X");
    s.run();
    EXPECT_EQ(s.printed(0),
              "\r"
              "  \b"
              "X \b");
    EXPECT_EQ(s.text(1), "aXc");
    EXPECT_EQ(s.text(0), "abc");
}

// Typing over a character does not make the line longer, so a full line can still be typed
// over; only a character added at its end is refused.
TEST_F(CharacterMode, AFullLineCanBeTypedOverButNotExtended) {
    s.type(std::string(198, 'a'));
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    s.type("y");
    s.then([](SimMachine& m) {
        EXPECT_EQ(m.bells(), 1u);
        EXPECT_TRUE(m.printers[0].received.empty());
    });
    s.press(bios::Home).press(bios::Home).press(bios::Left);
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    s.type("x");
    s.run();
    EXPECT_EQ(s.printed(0), "x \b");
    EXPECT_EQ(s.sim.bells(), 1u);
    EXPECT_EQ(s.text(1).substr(0, 3), "xaa");
}

TEST_F(CharacterMode, FormatSendsTheCommandAtOnce) {
    s.type("ab");
    s.then([](SimMachine& m) { m.printers[0].received.clear(); });
    s.press(bios::Format).type("<27>E").press(bios::Enter);
    s.then([](SimMachine& m) {
        EXPECT_EQ(std::string(m.printers[0].received.begin(), m.printers[0].received.end()),
                  "\x1B"
                  "E");
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
        EXPECT_EQ(m.row_text(1).substr(0, 3), "ab ");
        EXPECT_EQ(m.row_text(3), std::string(80, ' '));
        m.printers[0].received.clear();
    });
    // Nothing entered the line, and the slot is free again: seventeen commands all go out.
    for (int i = 0; i < 17; ++i) s.press(bios::Format).type("<7>").press(bios::Enter);
    s.press(bios::Enter);
    s.run();
    EXPECT_EQ(s.printed(0), std::string(17, '\x07') + "\r\n\r");
    EXPECT_EQ(s.text(0), "ab");
    EXPECT_EQ(s.sim.bells(), 0u);
}

TEST(CharacterModeDiablo, UpAndDownMoveThePaper) {
    Scenario s;
    write_settings(s, DiabloPrinter, ModeCharacter);
    s.press(bios::Up).press(bios::Down);
    s.run();
    EXPECT_EQ(s.printed(0),
              "\r"
              "\x1B\n"
              "\n");
}

}  // namespace
}  // namespace ks::test
