/*
 * Checks script drawing, cursor movement, attributes, clearing, number output and timed pauses
 * against a simulated machine, and number parsing on its own. The fixture's tests do their screen
 * work inside sim.run and then read the cells, cursor, bells or clock that the sim recorded. A
 * test has one sim and one Screen for its whole length, so the cursor and attribute that one draw
 * leaves are where the next begins.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "machine/sim/sim_machine.h"

namespace ks {
namespace {

// Runs a piece of screen work on a fresh sim machine.
struct ScreenTest : ::testing::Test {
    SimMachine sim;
    Screen screen{sim};

    // The length is passed in because a script may hold zero bytes as parameters, which a search
    // for the terminator would take for its end.
    void draw(const char* script, std::size_t length) {
        std::string s(script, length);
        s.push_back('\0');
        sim.run([&](Machine&) { screen.draw_script(s.c_str()); });
    }
    template <std::size_t N>
    void draw(const char (&script)[N]) {
        // N counts the literal's own closing zero, which is not part of the script.
        draw(script, N - 1);
    }
    std::string text(int row, int from, int count) const { return sim.row_text(row).substr(from, count); }
};

TEST_F(ScreenTest, PositionWithZeroParametersDoesNotEndTheScript) {
    // 10h takes the column and then the row, so 05h 03h puts "far" at row 3, column 5. The
    // literals are split because "\x03fa" would read f and a as further hex digits.
    draw(
        "\x10\x05\x03"
        "far\x10\x00\x00"
        "Word");
    EXPECT_EQ(text(0, 0, 4), "Word");
    EXPECT_EQ(text(3, 5, 3), "far");
    EXPECT_EQ(sim.cursor().row, 0);
    EXPECT_EQ(sim.cursor().column, 4);
}

TEST_F(ScreenTest, ClearScreenLeavesTheCursorAndBlanksWithNormalAttribute) {
    draw(
        "\x12\x10\x0A\x04"
        "xyz"
        "\x0C");
    // The text began at column 10 and is three characters long, so the cursor stays at 13. 12h had
    // set attribute 70h, yet the blanks must have 07h.
    EXPECT_EQ(sim.cursor().row, 4);
    EXPECT_EQ(sim.cursor().column, 13);
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(sim.cell(4, c).character, ' ');
        EXPECT_EQ(sim.cell(4, c).attribute, 0x07);
    }
}

// The attribute is kept in the Screen and not reset when a script starts, so the second draw is
// still bold until 1Ch.
TEST_F(ScreenTest, BoldCarriesAcrossScripts) {
    draw(
        "\x1D"
        "a");
    draw("b");
    EXPECT_EQ(sim.cell(0, 0).attribute, 0x0F);
    EXPECT_EQ(sim.cell(0, 1).attribute, 0x0F);
    EXPECT_EQ(screen.current_attribute, 0x0F);
    draw(
        "\x1C"
        "c");
    EXPECT_EQ(sim.cell(0, 2).attribute, 0x07);
}

TEST_F(ScreenTest, AttributeControlBytes) {
    struct Case {
        uint8_t before;
        uint8_t control;
        uint8_t after;
    };
    // From {70h, 1Dh} on: bold sets and clears bit 3 alone, whatever the other bits are.
    const Case cases[] = {
        {0x7F, 0x14, 0x09}, {0x70, 0x15, 0x77}, {0x0F, 0x1C, 0x07}, {0x07, 0x1D, 0x0F}, {0x0F, 0x12, 0x70},
        {0x70, 0x13, 0x07}, {0x01, 0x14, 0x01}, {0x08, 0x15, 0x0F}, {0x70, 0x1D, 0x78}, {0xF8, 0x1C, 0xF0},
        {0xFF, 0x1C, 0xF7}, {0x0F, 0x1D, 0x0F}, {0x07, 0x1C, 0x07},
    };
    for (const Case& c : cases) {
        // Set directly, so that no case depends on the result of the one before.
        screen.current_attribute = c.before;
        sim.run([&](Machine&) { screen.draw_byte(c.control); });
        EXPECT_EQ(screen.current_attribute, c.after) << std::hex << int(c.before) << " " << int(c.control);
    }
}

TEST_F(ScreenTest, CursorControlBytes) {
    draw(
        "\x10\x14\x06"
        "ab\x19"
        "c");  // cursor left overwrites b
    EXPECT_EQ(text(6, 20, 2), "ac");
    draw(
        "\x0D"
        "Z");
    EXPECT_EQ(text(6, 0, 1), "Z");
    // The cursor is at row 6, column 1 after the Z; 0Ah goes down a row and also back to column 0.
    draw(
        "\x0A"
        "N");
    EXPECT_EQ(text(7, 0, 1), "N");
    // 08h goes to the top left corner and not one column back.
    draw(
        "\x08"
        "H");
    EXPECT_EQ(text(0, 0, 1), "H");
}

TEST_F(ScreenTest, ClearToEndOfRowKeepsTheCursorAndTheRowBefore) {
    draw(
        "\x10\x00\x02"
        "keep this\x10\x04\x02\x12\x0B");
    // The clearing starts at the cursor's own column: columns 0 to 3 keep "keep", and column 4
    // onwards is blank, with 07h in spite of the 12h before it.
    EXPECT_EQ(sim.row_text(2).substr(0, 10), "keep      ");
    EXPECT_EQ(sim.cursor().column, 4);
    EXPECT_EQ(sim.cell(2, 79).attribute, 0x07);
}

TEST_F(ScreenTest, BytesOutsideTheTableAreGlyphs) {
    // 07h shows a glyph and makes no sound; FFh ends the table, so it is a character too.
    draw("\x07\x01\x1F\xFF\x11");
    EXPECT_EQ(sim.row_text(0).substr(0, 5), std::string("\x07\x01\x1F\xFF\x11"));
    EXPECT_EQ(sim.bells(), 0u);
}

TEST_F(ScreenTest, PutGlyphInLastColumnLeavesCursorInColumn80) {
    sim.run([&](Machine&) {
        screen.set_cursor(79, 5);
        screen.put_glyph('x');
        // Linear addressing: the next character lands at column 0 of the next row.
        screen.put_glyph('y');
    });
    EXPECT_EQ(sim.cell(5, 79).character, 'x');
    EXPECT_EQ(sim.cell(6, 0).character, 'y');
    // The column runs on past 79 and the row stays 5: cell 5 * 80 + 80 = 480 is the same as row 6,
    // column 0.
    EXPECT_EQ(sim.cursor().column, 81);
}

TEST_F(ScreenTest, ClearRectangleTakesCornersInEitherOrder) {
    draw(
        "\x10\x00\x00\x12"
        "XXXXXXXXXX\x0A"
        "XXXXXXXXXX\x0A"
        "XXXXXXXXXX");
    // The arguments are column, row, column, row, and both corners are included: columns 2 to 7 of
    // rows 1 and 2 are cleared, and row 0 is untouched.
    sim.run([&](Machine&) { screen.clear_rectangle(7, 2, 2, 1); });
    EXPECT_EQ(sim.row_text(0).substr(0, 10), "XXXXXXXXXX");
    EXPECT_EQ(sim.row_text(1).substr(0, 10), "XX      XX");
    EXPECT_EQ(sim.row_text(2).substr(0, 10), "XX      XX");
    EXPECT_EQ(sim.cell(1, 4).attribute, 0x07);
    EXPECT_EQ(sim.cell(1, 1).attribute, 0x70);
}

TEST_F(ScreenTest, WriteNumber) {
    const std::pair<uint16_t, const char*> cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {4096, "4096"}, {65535, "65535"}};
    for (auto [value, expected] : cases) {
        sim.run([&](Machine&) {
            screen.set_cursor(0, 0);
            // Clears the row, so that digits from an earlier case cannot pass for this one's.
            screen.draw_byte(0x0B);
            screen.write_number(value);
        });
        // Six columns are compared, one more than the longest number, to show that nothing follows
        // the digits.
        EXPECT_EQ(sim.row_text(0).substr(0, 6), (std::string(expected) + "      ").substr(0, 6));
    }
}

// The end is the index of the first character that is not a digit. The value wraps at 16 bits and
// is still ok: 70000 - 65536 = 4464. Without a digit at the very start, even after a space or a
// minus sign, ok is false.
TEST(ParseNumber, DigitsAtTheStart) {
    struct Case {
        const char* text;
        uint16_t value;
        std::size_t end;
        bool ok;
    };
    // clang-format off
    const Case cases[] = {
        {"12a", 12, 2, true},      {"a12", 0, 0, false},   {"", 0, 0, false},
        {"65535", 65535, 5, true}, {"65536", 0, 5, true},  {"70000>", 4464, 5, true},
        {"007", 7, 3, true},       {" 5", 0, 0, false},    {"-5", 0, 0, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ParsedNumber n = parse_number(c.text);
        EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.end, c.end) << c.text;
        EXPECT_EQ(n.ok, c.ok) << c.text;
    }
}

// The pause ends at the first clock reading at least n hundredths after the start.
uint32_t measured_pause(SimMachine& sim, Screen& screen, uint16_t n, uint32_t start, uint32_t step) {
    sim.clock_hundredths = start;
    sim.clock_step = step;
    uint32_t first = 0, last = 0;
    bool seen = false;
    // Called at each clock reading of the pause: the first one is kept as the start, and the last
    // one is the reading that ended it.
    sim.on_time_read = [&](SimMachine& m) {
        if (!seen) first = m.clock_hundredths;
        seen = true;
        last = m.clock_hundredths;
    };
    sim.run([&](Machine&) { screen.pause_hundredths(n); });
    // The hook refers to this function's locals, so it must be gone before they are.
    sim.on_time_read = nullptr;
    return last - first;
}

TEST_F(ScreenTest, PauseCountsHundredthsOnTheDosClock) {
    EXPECT_EQ(measured_pause(sim, screen, 100, 8 * 360000, 1), 100u);
    EXPECT_EQ(measured_pause(sim, screen, 200, 8 * 360000 + 37, 1), 200u);
    // With steps of 7, 21 steps give 147, which is too few, and the 22nd gives 154.
    EXPECT_EQ(measured_pause(sim, screen, 150, 8 * 360000 + 99, 7), 154u);  // first reading past it
    // Even a pause of 0 reads the clock once more after the start, which costs one step.
    EXPECT_EQ(measured_pause(sim, screen, 0, 8 * 360000, 1), 1u);
}

TEST_F(ScreenTest, PauseAcrossAMinuteBoundaryWaitsTheFullTime) {
    // This is 8:12:59.50, so the seconds fall back to 0 during the pause. The second case, 5999,
    // is one hundredth short of a full minute.
    const uint32_t second_59 = 8 * 360000 + 12 * 6000 + 59 * 100 + 50;
    EXPECT_EQ(measured_pause(sim, screen, 100, second_59, 1), 100u);
    EXPECT_EQ(measured_pause(sim, screen, 5999, second_59, 1), 5999u);
}

}  // namespace
}  // namespace ks
