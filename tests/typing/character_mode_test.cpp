// Character mode: every typed character is printed at once and the cursor keys move the head.
// The printer is a "Standard Printer": head left is a backspace, and every move right ends
// with a blank and a backspace.
#include <gtest/gtest.h>

#include <string>

#include "typing/typing_run.h"

namespace ks::test {
namespace {

constexpr uint8_t StandardPrinter = 1;
constexpr uint8_t DiabloPrinter = 2;

struct CharacterMode : ::testing::Test {
    TypingRun t{StandardPrinter, ModeCharacter};

    // The bytes after the run's first carriage return.
    std::string after_start() {
        const std::string all = t.printed();
        EXPECT_EQ(all.substr(0, 1), "\r");
        return all.substr(1);
    }
    std::string pos() { return t.text(23).substr(69); }
};

TEST_F(CharacterMode, TypedCharactersArePrintedAtOnce) {
    t.type("a");
    t.then([](SimMachine& m) { EXPECT_EQ(m.row_text(23).substr(69, 5), "Pos 2"); });
    t.type("b");
    t.run();
    EXPECT_EQ(after_start(), "a \b" "b \b");
    EXPECT_EQ(pos(), "Pos 3");
    EXPECT_EQ(t.text(1), "ab");
}

TEST_F(CharacterMode, LeftThenTypingPrintsOverTheCharacter) {
    t.type("ab").press(bios::Left).type("x");
    t.run();
    EXPECT_EQ(after_start(), "a \b" "b \b" "\b" "x \b");
    EXPECT_EQ(t.text(1), "ax");
    EXPECT_EQ(t.sim.cursor().column, 2);
    EXPECT_EQ(pos(), "Pos 3");
}

TEST_F(CharacterMode, BackspaceAndDelOnlyMoveTheHead) {
    t.type("abc").press(bios::Backspace).press(bios::Backspace).press(bios::Del).press(bios::CtrlEnd);
    t.then([](SimMachine& m) {
        EXPECT_EQ(std::string(m.printers[0].received.begin(), m.printers[0].received.end()),
                  "\r" "a \b" "b \b" "c \b" "\b" "\b" "  \b");
        EXPECT_EQ(m.row_text(1).substr(0, 4), "abc ");
        EXPECT_EQ(m.cursor().column, 2);
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
    });
    // The line kept its length: End goes past all three.
    t.press(bios::End);
    t.run();
    EXPECT_EQ(t.sim.cursor().column, 3);
}

TEST_F(CharacterMode, EnterFeedsThePaperWithoutPrintingTheLine) {
    t.type("abc").press(bios::Enter);
    t.run();
    EXPECT_EQ(after_start(), "a \b" "b \b" "c \b" "\r\n\r");
    EXPECT_EQ(t.text(0), "abc");
    EXPECT_EQ(t.text(1), "");
    EXPECT_EQ(pos(), "Pos 1");
}

TEST_F(CharacterMode, MoveGivesTheLastLineAsATemplate) {
    t.type("abc").press(bios::Enter);
    t.then([](SimMachine& m) { m.printers[0].received.clear(); });
    t.press(bios::Move).press(bios::Right).type("X");
    t.run();
    EXPECT_EQ(t.printed(), "\r" "  \b" "X \b");
    EXPECT_EQ(t.text(1), "aXc");
    EXPECT_EQ(t.text(0), "abc");
}

TEST_F(CharacterMode, AFullLineRefusesEvenAnOvertypedCharacter) {
    t.type(std::string(198, 'a'));
    t.press(bios::Home).press(bios::Home).press(bios::Left);
    t.then([](SimMachine& m) { m.printers[0].received.clear(); });
    t.type("x");
    t.run();
    EXPECT_EQ(t.printed(), "");
    EXPECT_EQ(t.sim.bells(), 1u);
    EXPECT_EQ(t.text(1).substr(0, 3), "aaa");
}

TEST_F(CharacterMode, FormatSendsTheCommandAtOnce) {
    t.type("ab");
    t.then([](SimMachine& m) { m.printers[0].received.clear(); });
    t.press(bios::Format).type("<27>E").press(bios::Enter);
    t.then([](SimMachine& m) {
        EXPECT_EQ(std::string(m.printers[0].received.begin(), m.printers[0].received.end()), "\x1B" "E");
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 3 ");
        EXPECT_EQ(m.row_text(1).substr(0, 3), "ab ");
        EXPECT_EQ(m.row_text(3), std::string(80, ' '));
        m.printers[0].received.clear();
    });
    // Nothing entered the line, and the slot is free again: seventeen commands all go out.
    for (int i = 0; i < 17; ++i) t.press(bios::Format).type("<7>").press(bios::Enter);
    t.press(bios::Enter);
    t.run();
    EXPECT_EQ(t.printed(), std::string(17, '\x07') + "\r\n\r");
    EXPECT_EQ(t.text(0), "ab");
    EXPECT_EQ(t.sim.bells(), 0u);
}

TEST(CharacterModeDiablo, UpAndDownMoveThePaper) {
    TypingRun t{DiabloPrinter, ModeCharacter};
    t.press(bios::Up).press(bios::Down);
    t.run();
    EXPECT_EQ(t.printed(), "\r" "\x1B\n" "\n");
}

}  // namespace
}  // namespace ks::test
