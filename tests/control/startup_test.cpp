// Start-up and shutdown as the user sees them: the title screen, the DOS version check, the
// cleared screen at the end.
#include <gtest/gtest.h>

#include "support/keys.h"
#include "support/scenario.h"

namespace ks::test {
namespace {

// The whole program runs on a simulated machine, and the tests check the screen, the break vector
// and the ports at its start and end. Screens that are up only for a while are caught in
// on_time_read, which runs at each clock read of a timed pause; the first and last clock values
// seen there give the length of the pause in hundredths of a second. Hooks and keys have to be set
// before run, which plays the scenario through.
struct Expected {
    int row;
    int column;
    std::string text;
    uint8_t attribute;
};

std::string repeat(char c, int n) { return std::string(n, c); }

// The title box: rows 2 to 9 from column 28 to column 52.
const Expected TitleCells[] = {
    {2, 28, "\xC9" + repeat('\xCD', 23) + "\xBB", 0x07},
    {3, 28, "\xBA" + repeat(' ', 23) + "\xBA", 0x07},
    {4, 28, "\xBA", 0x07},
    {4, 29, "      Vellumcraft      ", 0x0F},
    {4, 52, "\xBA", 0x07},
    {5, 28, "\xBA", 0x07},
    {5, 29, "       Keystrike       ", 0x0F},
    {5, 52, "\xBA", 0x07},
    {6, 28, "\xBA" + repeat(' ', 23) + "\xBA", 0x07},
    {7, 28, "\xCC" + repeat('\xCD', 23) + "\xB9", 0x07},
    {8, 28, "\xBA      Version 2.0      \xBA", 0x07},
    {9, 28, "\xC8" + repeat('\xCD', 23) + "\xBC", 0x07},
};

TEST(Startup, TitleScreenCellsAndOneSecondPause) {
    Scenario s;
    // Look at the screen while the title pause reads the clock.
    bool captured = false;
    // Row by row, 80 cells to a row: row 4, column 29 is at 4 * 80 + 29 = 349.
    std::array<SimCell, 80 * 25> title{};
    uint32_t first = 0, last = 0;
    s.sim.on_time_read = [&](SimMachine& m) {
        if (m.row_text(2)[28] != '\xC9') return;  // only while the title is up
        // The cells are copied at the first sighting only, while the end time below moves on with
        // each clock read.
        if (!captured) {
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 80; ++c) title[r * 80 + c] = m.cell(r, c);
            first = m.clock_hundredths;
            captured = true;
        }
        last = m.clock_hundredths;
    };
    s.run();
    // Without a capture the cells would all be zero and the comparisons below would mean nothing.
    ASSERT_TRUE(captured);
    EXPECT_EQ(last - first, 100u);

    // Marks the cells that the table covers, 8 rows of 25, so that the last loop can check the
    // other 1800.
    std::array<bool, 80 * 25> checked{};
    for (const Expected& e : TitleCells) {
        for (int i = 0; i < static_cast<int>(e.text.size()); ++i) {
            const SimCell& cell = title[e.row * 80 + e.column + i];
            // The cast matters for box characters: where char is signed, '\xC9' is negative and
            // would not equal the cell's C9h.
            EXPECT_EQ(cell.character, static_cast<uint8_t>(e.text[i])) << "row " << e.row << " col " << e.column + i;
            EXPECT_EQ(cell.attribute, e.attribute) << "row " << e.row << " col " << e.column + i;
            checked[e.row * 80 + e.column + i] = true;
        }
    }
    // Everything else is blank, normal attribute.
    for (int i = 0; i < 80 * 25; ++i) {
        if (checked[i]) continue;
        EXPECT_EQ(title[i].character, ' ') << "cell " << i;
        EXPECT_EQ(title[i].attribute, 0x07) << "cell " << i;
    }
}

TEST(Startup, ShutdownClearsTheScreenAndLeavesTheCursorOnRow24) {
    Scenario s;
    s.press(bios::Exit);
    s.run();
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.text(r), "") << "row " << r;
    EXPECT_EQ(s.sim.cursor().row, 24);
    EXPECT_EQ(s.sim.cursor().column, 0);
    ASSERT_TRUE(s.sim.return_code().has_value());
}

TEST(Startup, BreakVectorIsHookedAndPutBack) {
    Scenario s;
    // An arbitrary address to recognize later, set before the run so that start-up finds it as the
    // old vector.
    const FarPointer before{0x0070, 0x0123};
    s.sim.dos_set_vector(0x1B, before);
    FarPointer during{};
    // Runs when the program looks for a key, ahead of Exit, and so while the hook is in place.
    s.then([&](SimMachine& m) { during = m.vector(0x1B); });
    s.press(bios::Exit);
    s.run();
    EXPECT_NE(during.segment, before.segment);
    EXPECT_EQ(s.sim.vector(0x1B).segment, before.segment);
    EXPECT_EQ(s.sim.vector(0x1B).offset, before.offset);
}

TEST(Startup, DosVersionZeroReportsAndEndsWithoutTouchingAPort) {
    Scenario s;
    s.sim.version = {0, 0};
    uint32_t shown_from = 0, shown_to = 0;
    bool shown = false;
    s.sim.on_time_read = [&](SimMachine& m) {
        // Searching backwards from position 0 finds the text only at the very start of the row.
        if (m.row_text(23).rfind("ERROR:  Must Use DOS Version 2.0 or Higher", 0) != 0) return;
        if (!shown) shown_from = m.clock_hundredths;
        shown = true;
        shown_to = m.clock_hundredths;
        EXPECT_EQ(m.cell(23, 0).attribute, 0x0F);
        // Column 41 is the last character of the 42-character message, so both its ends are
        // checked for bold.
        EXPECT_EQ(m.cell(23, 41).attribute, 0x0F);
        for (int r = 0; r < 23; ++r) EXPECT_EQ(m.row_text(r), std::string(80, ' '));
    };
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown_to - shown_from, 200u);
    EXPECT_EQ(s.text(23), "");
    EXPECT_EQ(s.sim.cursor().row, 24);
    EXPECT_EQ(s.sim.cursor().column, 0);
    for (int p = 0; p < 4; ++p) {
        // The counts are unsigned, so a sum of zero means that neither call was made.
        EXPECT_EQ(s.sim.printers[p].status_reads + s.sim.printers[p].print_calls, 0u);
        EXPECT_TRUE(s.sim.serial[p].init_parameters.empty());
        EXPECT_EQ(s.sim.serial[p].status_reads, 0u);
    }
    EXPECT_EQ(s.sim.keys.size(), 1u);  // no key was read
}

}  // namespace
}  // namespace ks::test
