// The Setup key with a stand-in for the dialog: the dialog runs from inside the loop, the
// mode is taken from the settings again, and a change of mode finishes the line first.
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

// A change of mode finishes the line before it applies: printed as Enter prints it, and the
// run goes on with an empty line in the new mode.
TEST(SetupKey, AChangeOfModeFinishesTheLineFirst) {
    TypingRun t{StandardPrinter, ModeLine};
    t.setup.choose = [](CurrentSettings& s) { s.mode = ModeCharacter; };
    t.type("ab");
    t.then([](SimMachine& m) { m.printers[0].received.clear(); });
    t.press(bios::Setup);
    t.then([&](SimMachine& m) {
        EXPECT_EQ(t.state.typing_state, TypingCharacter);
        EXPECT_EQ(printed(m), "\rab\r\n\r");
        EXPECT_EQ(m.row_text(0).substr(0, 3), "ab ");
        EXPECT_EQ(m.row_text(1).substr(0, 1), " ");
        EXPECT_EQ(m.row_text(23).substr(69, 6), "Pos 1 ");
    });
    t.run();
}

// When the old printer takes no bytes, the line is finished after the change, on the new
// printer from a carriage return; a line typed in character mode is on the old paper already,
// so the new printer gets only the carriage return.
TEST(SetupKey, ALineFinishedOnTheNewPrinter) {
    for (const uint8_t mode : {ModeLine, ModeCharacter}) {
        SCOPED_TRACE(int(mode));
        TypingRun t{StandardPrinter, mode};
        t.type("ab");
        t.then([&](SimMachine&) {
            t.state.current_settings.port = 1;  // LPT2:
            t.engine.finish_line(true);
        });
        t.press(bios::Move).press(bios::Enter);
        t.run();
        const std::string lpt2{t.sim.printers[1].received.begin(), t.sim.printers[1].received.end()};
        const std::string line = mode == ModeLine ? "\rab\r\n\r" : "\r";
        // Move brings the finished line back as the previous line.
        const std::string again = mode == ModeLine ? "\r\rab\r\n\r" : "\r\r\n\r";
        EXPECT_EQ(show(lpt2), show(line + again));
    }
}

}  // namespace
}  // namespace ks::test
