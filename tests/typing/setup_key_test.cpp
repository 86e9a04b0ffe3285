// The Setup key with a stand-in for the dialog: the dialog runs from inside the loop, the
// mode is taken from the settings again, and the line carries on as it was.
#include <gtest/gtest.h>

#include <string>

#include "typing/typing_run.h"

namespace ks::test {
namespace {

constexpr uint8_t StandardPrinter = 1;

std::string printed(const SimMachine& m) { return {m.printers[0].received.begin(), m.printers[0].received.end()}; }

TEST(SetupKey, WithoutADialogTheKeyIsRefused) {
    TypingRun t{StandardPrinter, ModeLine};
    t.engine.set_setup_dialog(nullptr);
    t.type("ab").press(bios::Setup);
    t.run();
    EXPECT_EQ(t.sim.bells(), 1u);
    EXPECT_EQ(t.text(1), "ab");
}

TEST(SetupKey, TheLineAndTheHeadStayAndRowsZeroAndOneAreDrawnAgain) {
    TypingRun t{StandardPrinter, ModeLine};
    t.type("first").press(bios::Enter).type("abc").press(bios::Left);
    t.then([](SimMachine& m) { m.printers[0].received.clear(); });
    t.press(bios::Setup);
    t.then([&](SimMachine&) { EXPECT_EQ(t.state.typing_state, TypingLine); });
    t.run();
    EXPECT_EQ(t.setup.runs, 1u);
    EXPECT_EQ(printed(t.sim), "");
    EXPECT_EQ(t.text(0), "first");
    EXPECT_EQ(t.text(1), "abc");
    EXPECT_EQ(t.text(23).substr(69), "Pos 3");
    EXPECT_EQ(t.sim.cursor().column, 2);
}

TEST(SetupKey, CharacterModeFollowsBitZeroOfTheMode) {
    for (uint8_t mode : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{0xFE}}) {
        TypingRun t{StandardPrinter, ModeLine};
        t.setup.choose = [mode](CurrentSettings& s) { s.mode = mode; };
        t.press(bios::Setup);
        t.then([&](SimMachine&) {
            EXPECT_EQ(t.state.typing_state, (mode & 1) ? TypingCharacter : TypingLine) << int(mode);
        });
        t.run();
    }
}

TEST(SetupKey, AMarkerBrokenInCharacterModeIsPlainBytesInLineMode) {
    TypingRun t{StandardPrinter, ModeLine};
    t.setup.choose = [](CurrentSettings& s) { s.mode = s.mode == ModeLine ? ModeCharacter : ModeLine; };
    t.type("a").press(bios::Format).type("<1>").press(bios::Enter).type("b");
    t.press(bios::Setup);
    t.press(bios::Home).press(bios::Home).press(bios::Left).press(bios::Right).type("x");  // over the first 255
    t.press(bios::Setup);
    t.then([](SimMachine& m) {
        // 'a', 'x', the slot byte 0, a lone 255 and 'b': five characters, no command.
        EXPECT_EQ(m.row_text(1).substr(0, 6), std::string("ax\x00\xFF"
                                                          "b ",
                                                          6));
        EXPECT_EQ(m.cursor().column, 2);
        EXPECT_EQ(m.row_text(3), std::string(80, ' '));
        m.printers[0].received.clear();
    });
    t.press(bios::End).press(bios::Backspace).press(bios::Backspace).press(bios::Enter);
    t.run();
    // End passes three characters, Backspace takes two back; Enter prints what is left.
    EXPECT_EQ(printed(t.sim), std::string("  \b  \b  \b"
                                          "\b\b"
                                          "\r"
                                          "ax\x00"
                                          "\r\n\r",
                                          18));
}

}  // namespace
}  // namespace ks::test
