// The field's window: a text wider than the field scrolls sideways by the scroll step, and
// Home with Left or Right pages through it.
#include "field_fixture.h"

namespace ks::test {
namespace {

// The printer command field: columns 9 to 77 of row 3, scroll step 10.
constexpr uint8_t Row = 3;
constexpr uint8_t Column = 9;
constexpr uint8_t Size = 80;

using FieldWindowTest = FieldFixture;

std::string blanks(int n) { return std::string(n, ' '); }

TEST_F(FieldWindowTest, WideFieldScrollsByTenAndStartOfLineBringsItBack) {
    fill_row(Row, 'X');
    CursorPosition at68, at69, at_end;
    std::string row68, row69, row_start;
    type(long_text(68)).note_cursor(at68).note_row(Row, row68);
    type(long_text(69).substr(68)).note_cursor(at69).note_row(Row, row69);
    code(key::StartOfLine).note_row(Row, row_start);
    type(std::string(12, 'Z')).note_cursor(at_end).press(bios::Enter);  // 10 fit
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);

    // The 68th character leaves the cursor on the last column without scrolling.
    EXPECT_EQ(at68.column, 77);
    EXPECT_EQ(row68.substr(8, 71), "X" + long_text(68) + " X");
    // The 69th moves the window ten columns: column 9 shows the 11th character.
    EXPECT_EQ(at69.column, 68);
    EXPECT_EQ(row69.substr(8, 71), "X" + long_text(69).substr(10) + blanks(10) + "X");
    EXPECT_EQ(row_start.substr(8, 71), "X" + long_text(69) + "X");
    EXPECT_EQ(at_end.column, 19);

    EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged);
    EXPECT_EQ(result.length, 79);
    EXPECT_EQ(text(), std::string(10, 'Z') + long_text(69));
}

TEST_F(FieldWindowTest, HomeLeftAndHomeRightPageThroughTheText) {
    struct Step {
        const char* name;
        std::vector<uint16_t> keys;
        uint8_t cursor_column;
        int first_shown;  // index of the character on column 9
    };
    const uint16_t H = bios::Home, L = bios::Left, R = bios::Right;
    const Step steps[] = {
        {"79 characters typed", {}, 68, 20},
        {"Home Left: to the window's first column", {H, L}, 9, 20},
        {"Home Left there: one left, one step back", {H, L}, 18, 10},
        {"Home Right: to the window's last column", {H, R}, 77, 10},
        {"Home Right there: one right, one step on", {H, R}, 68, 20},
        {"Home Home Left: to the start", {H, H, L}, 9, 0},
        {"Home Right", {H, R}, 77, 0},
        {"Home Left", {H, L}, 9, 0},
        {"Home Left unscrolled: nothing", {H, L}, 9, 0},
        {"Home Home Right: to the end", {H, H, R}, 68, 20},
    };
    constexpr int Count = sizeof steps / sizeof steps[0];
    std::array<CursorPosition, Count> at{};
    std::array<std::string, Count> rows{};
    type(long_text(79));
    for (int i = 0; i < Count; ++i) {
        for (uint16_t key : steps[i].keys) press(key);
        note_cursor(at[i]).note_row(Row, rows[i]);
    }
    press(bios::Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(at[i].column, steps[i].cursor_column) << steps[i].name;
        EXPECT_EQ(rows[i][Column], nth(steps[i].first_shown)) << steps[i].name;
    }
    EXPECT_EQ(text(), long_text(79));
}

TEST_F(FieldWindowTest, ControlCharacterIsCutAtTheWindowEdges) {
    fill_row(Row, 'X');
    std::string scrolled, back;
    CursorPosition past_cut, before_cut;
    type(std::string(9, 'a')).press(ctrl_letter('a')).type(std::string(58, 'b')).note_row(Row, scrolled);
    press(bios::Home).press(bios::Left).note_cursor(past_cut);
    press(bios::Home).press(bios::Left).note_cursor(before_cut);
    code(key::StartOfLine).note_row(Row, back).press(bios::Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    // Window from virtual column 19: the second half of ^A (columns 18 and 19) on column 9.
    EXPECT_EQ(scrolled.substr(8, 4), "XAbb");
    // Home Left stops just past the cut character, and from there steps over it and scrolls.
    EXPECT_EQ(past_cut.column, 10);
    EXPECT_EQ(before_cut.column, 18);
    EXPECT_EQ(back.substr(8, 13), "Xaaaaaaaaa^Ab");

    std::string right_edge;
    type(std::string(68, 'c')).press(ctrl_letter('a')).code(key::StartOfLine).note_row(Row, right_edge);
    press(bios::Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    // ^A on columns 77 and 78: the caret alone, and column 78 stays outside the field.
    EXPECT_EQ(right_edge.substr(76, 3), "c^X");
}

}  // namespace
}  // namespace ks::test
