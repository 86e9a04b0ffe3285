// The field editor as a prompt's user meets it: what typing and the editing keys leave in the
// caller's buffer and on the screen, and which outcome each way out gives.
#include <vector>

#include "field_fixture.h"

namespace ks::test {
namespace {

using bios::Backspace;
using bios::Enter;

// Scripts keys for the field editor, runs the edit in the sim and compares what can differ
// afterwards: the outcome, the accepted text, the caller's buffer and the cells of the row. Keys
// are queued first and consumed once edit() runs, so a script has to end with a key that accepts
// or cancels. Positions handed to note_cursor() are filled in during that run. Buffer and editor
// live on between the edits of one test, so a case that needs a known start calls set_text(). The
// constants place the wide field, whose last column is 77.
constexpr uint8_t Row = 3;
constexpr uint8_t Column = 9;
constexpr uint8_t Size = 80;

// One extended character is four bytes: the marker C0h, the number 29h (41), the set 1 and the
// marker again. Every check of room or length below counts it as four.
const std::string Extended = "\xC0\x29\x01\xC0";  // 1,41 (e acute)

using FieldEditorTest = FieldFixture;

// Size 3 leaves room for two bytes beside the NUL. The extended character needs four, so it is
// refused both before and after the 'a', and the 'c' finds the field full.
TEST_F(FieldEditorTest, SelectionFieldTakesTwoCharactersAndNoExtendedOne) {
    fill_row(23, 'X');
    alt_keypad(0x82).type("a").alt_keypad(0x82).type("bc").press(Enter);
    ASSERT_EQ(edit(3, 11, 23), SimEnd::Returned);
    EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged);
    EXPECT_EQ(text(), "ab");
    EXPECT_EQ(stored(), "ab");
    // Three columns, 11 to 13; the text stays on screen and the cursor goes to column 0.
    EXPECT_EQ(cells(23, 10, 5), "Xab X");
    EXPECT_EQ(sim.cursor().row, 23);
    EXPECT_EQ(sim.cursor().column, 0);
}

TEST_F(FieldEditorTest, NarrowFieldScrollsOneColumnAtATime) {
    // Two control characters need four columns of a three-column field.
    CursorPosition at;
    // ^A^B puts the cursor at offset 4, but the window shows three columns. It has to start at
    // offset 2, which leaves ^B visible and the cursor on column 11 + 2 = 13.
    press(ctrl_letter('a')).press(ctrl_letter('b')).note_cursor(at).press(Enter);
    ASSERT_EQ(edit(3, 11, 23), SimEnd::Returned);
    EXPECT_EQ(text(), "\x01\x02");
    EXPECT_EQ(cells(23, 11, 3), "^B ");  // the window starts at ^B
    EXPECT_EQ(at.column, 13);
}

// The outcome follows the keys and not a comparison of texts. A deleting key with nothing to
// delete, Alt+0, and a letter typed and erased again all give AcceptedChanged with the text as it
// was. Moving, toggling Ins and keys without a meaning give AcceptedUnchanged.
TEST_F(FieldEditorTest, Outcomes) {
    struct Case {
        const char* name;
        const char* initial;
        std::vector<uint16_t> keys;
        FieldOutcome outcome;
        std::string text;
    };
    using O = FieldOutcome;
    // clang-format off
    const Case cases[] = {
        {"Enter on an untouched field", "", {Enter}, O::AcceptedUnchanged, ""},
        {"Backspace on an empty field", "", {Backspace, Enter}, O::AcceptedChanged, ""},
        {"Del at the end", "", {bios::Del, Enter}, O::AcceptedChanged, ""},
        {"CtrlEnd with nothing after", "", {bios::CtrlEnd, Enter}, O::AcceptedChanged, ""},
        {"CtrlPgDn with nothing after", "", {bios::CtrlPgDn, Enter}, O::AcceptedChanged, ""},
        {"Alt+0 types nothing", "", {alt_digit(0), Enter}, O::AcceptedChanged, ""},
        {"typed, then erased", "", {key_word_for('a'), Backspace, Enter}, O::AcceptedChanged, ""},
        {"moving only", "abc",
         {bios::Right, bios::End, bios::Left, bios::Ins, bios::Home, bios::Home, bios::Left, Enter},
         O::AcceptedUnchanged, "abc"},
        {"keys without a meaning", "abc",
         {bios::function_key(3), bios::PgUp, bios::CtrlLeft, bios::CtrlPgUp, bios::F11, Enter},
         O::AcceptedUnchanged, "abc"},
        {"an initial text kept", "abc", {Enter}, O::AcceptedUnchanged, "abc"},
    };
    // clang-format on
    for (const Case& c : cases) {
        set_text(c.initial);
        for (uint16_t key : c.keys) press(key);
        ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned) << c.name;
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(text(), c.text) << c.name;
        EXPECT_EQ(result.length, c.text.size()) << c.name;
        EXPECT_EQ(stored(), c.text) << c.name;
    }
}

TEST_F(FieldEditorTest, EveryAcceptAndCancelKey) {
    struct Case {
        const char* name;
        uint16_t key;
        uint8_t shift;
        bool accepts;
    };
    constexpr uint8_t N = shift_flags::NumLock;
    constexpr uint8_t S = shift_flags::NumLock | shift_flags::LeftShift;
    const Case cases[] = {
        {"Enter", Enter, N, true},
        {"keypad Enter", bios::KeypadEnter, N, true},
        {"Ctrl+J", ctrl_letter('j'), N, true},
        {"Exit (F7)", bios::Exit, N, true},
        {"Alt+=", bios::AltEquals, N, true},
        {"F2", bios::F2, N, true},
        {"Shift+F2", bios::shift_function_key(2), S, true},
        {"Tab", bios::Tab, N, true},
        {"Shift+Tab", bios::ShiftTab, S, true},
        {"Up", bios::Up, N, true},
        {"grey Up", bios::grey(bios::Up), N, true},
        {"Down", bios::Down, N, true},
        {"Cancel (F1)", bios::Cancel, N, false},
        {"Esc", bios::Esc, N, false},
        {"Ctrl+[", 0x1A1B, N, false},
    };
    for (const Case& c : cases) {
        set_text("old");
        // No erasing is needed: the 'n' is the first key typed and clears "old" by itself.
        type("new").press(c.key, c.shift);
        ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned) << c.name;
        EXPECT_EQ(result.outcome, c.accepts ? FieldOutcome::AcceptedChanged : FieldOutcome::Cancelled) << c.name;
        // Buffer and screen part ways on a cancel: the caller still finds "old" while the row
        // reads "new".
        EXPECT_EQ(stored(), c.accepts ? "new" : "old") << c.name;
        EXPECT_EQ(cells(Row, Column, 4), "new ") << c.name;  // the screen keeps what was typed
        EXPECT_EQ(sim.cursor().column, 0) << c.name;
    }
}

TEST_F(FieldEditorTest, ControlCodesAndAltKeysTypeBytes) {
    CursorPosition at;
    // Alt+5 types the byte 05h, Alt+0 nothing and Alt+Q a capital Q, so these five keys leave four
    // bytes. Three of those are control codes shown in two columns each: 2 + 2 + 1 + 2 = 7, the
    // cursor's offset.
    press(ctrl_letter('a')).press(alt_digit(5)).press(alt_digit(0)).press(alt_letter('q'));
    press(ctrl_letter('m')).note_cursor(at).press(Enter);  // Ctrl+M is not Enter
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged);
    EXPECT_EQ(text(), "\x01\x05Q\x0D");
    EXPECT_EQ(cells(Row, Column, 8), "^A^EQ^M ");
    EXPECT_EQ(at.column, Column + 7);
}

TEST_F(FieldEditorTest, TypeoverStepsInFrontOfTabLineFeedAndFormFeed) {
    set_text("p\tq\nr\fs");
    press(bios::Ins);  // a bound key: the first typed key no longer clears the text
    // '1' replaces the 'p', but '2' stands before the tab and is inserted instead of overwriting
    // it. Right then steps over the tab, and the same happens at the line feed and the form feed.
    // '8' is typed at the end of the text and is appended.
    type("12").press(bios::Right).type("34").press(bios::Right).type("56").press(bios::Right).type("78");
    press(Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(text(), "12\t34\n56\f78");
    EXPECT_EQ(cells(Row, Column, 15), "12^I34^J56^L78 ");
}

TEST_F(FieldEditorTest, TypeoverReplacesAWholeCharacterAndDoesNotOutliveTheCall) {
    set_text("a" + Extended +
             "\x01"
             "b");
    // Right passes the 'a'. Then 'x' replaces all four bytes of the extended character and 'y' the
    // control character; replacing byte by byte would leave parts of the extended character in the
    // text.
    press(bios::Ins).press(bios::Right).type("xy").press(Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(text(), "axyb");
    // The control character's two columns shrank to one: nothing of it is left behind.
    EXPECT_EQ(cells(Row, Column, 5), "axyb ");

    set_text("ab");
    // Ins is not pressed here. If typeover had carried over from the previous edit, 'x' would
    // replace the 'b' and the text would be "ax".
    press(bios::Right).type("x").press(Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(text(), "axb");
}

TEST_F(FieldEditorTest, TypeoverKeepsTheCharacterWhenTheNewOneDoesNotFit) {
    set_text("ab");
    // Four bytes in place of the 'a' would make five with the 'b', where two fit. The 'a' must
    // survive the refusal, and the attempt still counts as a change.
    press(bios::Ins).alt_keypad(0x82).press(Enter);
    ASSERT_EQ(edit(3, 11, 23), SimEnd::Returned);
    EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged);
    EXPECT_EQ(text(), "ab");
}

TEST_F(FieldEditorTest, ExtendedCharactersTakeOneColumnAndGoAsAWhole) {
    CursorPosition typed, erased;
    type("a").alt_keypad(0x82);          // 1,41: code-page byte 82h
    press(bios::Compose).type("4 24 ");  // 4,24: no code-page byte
    type("b").note_cursor(typed);
    // From offset 4, Left goes in front of the 'b' to offset 3. Backspace then removes all four
    // bytes of 4,24 and moves back a single column, to offset 2.
    press(bios::Left).press(Backspace).note_cursor(erased);
    press(bios::End).press(Backspace).press(Backspace).press(Enter);  // 'b', then 1,41
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(typed.column, Column + 4);
    EXPECT_EQ(erased.column, Column + 2);
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(cells(Row, Column, 3), "a  ");
}

TEST_F(FieldEditorTest, ExtendedCharacterBytesAndGlyphs) {
    type("a").alt_keypad(0x82).press(bios::Compose).type("4 24 ").type("b").press(Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(text(), "a" + Extended +
                          "\xC0\x18\x04\xC0"
                          "b");
    // 1 + 4 + 4 + 1 bytes, for four characters on screen.
    EXPECT_EQ(result.length, 10);
    EXPECT_EQ(cells(Row, Column, 5),
              "a\x82\xFE"
              "b ");  // FEh stands in where no glyph exists

    // A character number of 0 puts a 00h byte inside the text; the length still counts it.
    alt_keypad(0x03).type("z").press(Enter);  // 03h is 5,0
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    // The explicit length 5 is needed because a string made from the literal alone would end at
    // the 00h byte. stored() would stop there too, so the check goes through text().
    EXPECT_EQ(text(), std::string("\xC0\x00\x05\xC0"
                                  "z",
                                  5));
    EXPECT_EQ(cells(Row, Column, 2), "\x03z");
}

TEST_F(FieldEditorTest, HomeTakesTheNextKeyAndDropsAnyOther) {
    type("ab");
    press(bios::Home).press(Enter);         // dropped
    press(bios::Home).press(bios::Cancel);  // dropped
    press(bios::Home).type("z");            // dropped
    type("c");
    // The text is "abc" here. Home Home Left goes to the start for the 'x', and Home Home Right to
    // the end for the 'y', which gives "xabcy".
    press(bios::Home).press(bios::Home).press(bios::Left).type("x");
    press(bios::Home).press(bios::Home).press(bios::Right).type("y");
    // This Enter is swallowed with the two Homes and does not accept the field, so the 'w' still
    // lands in the text and a further Enter has to end the edit.
    press(bios::Home).press(bios::Home).press(Enter).type("w");  // the third key dropped too
    press(Enter);
    ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned);
    EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged);
    EXPECT_EQ(text(), "xabcyw");
}

// A first typed character replaces the initial text unless a key with a meaning came before it. F3
// has none, so "hello" still goes; after Del the 'x' joins the remaining "ello".
TEST_F(FieldEditorTest, FirstTypedKeyReplacesTheText) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        std::string text;
    };
    const uint16_t x = key_word_for('x');
    const Case cases[] = {
        {"typed at once", {x}, "x"},
        {"after End", {bios::End, x}, "hellox"},
        {"after Right", {bios::Right, x}, "hxello"},
        {"after Del", {bios::Del, x}, "xello"},
        {"after a key without a meaning", {bios::function_key(3), x}, "x"},
        {"an extended character", {0x0082}, Extended},
    };
    for (const Case& c : cases) {
        set_text("hello");
        // The word 0082h has to arrive with Alt in its shift state, as a number typed on the
        // keypad does.
        for (uint16_t key : c.keys) press(key, key == 0x0082 ? shift_flags::Alt : shift_flags::NumLock);
        press(Enter);
        ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned) << c.name;
        EXPECT_EQ(text(), c.text) << c.name;
        // The extended character is four bytes of text but one cell on screen, so the padding must
        // be counted from the glyph.
        const std::string shown = c.text == Extended ? "\x82" : c.text;
        EXPECT_EQ(cells(Row, Column, 7), shown + std::string(7 - shown.size(), ' ')) << c.name;
    }
}

// Each case starts from six characters in seven columns, as ^A takes two. CtrlEnd and CtrlPgDn
// both cut from the cursor to the end: after two steps right "ab" is left, after one step "a".
// Columns freed by a shorter text must turn blank.
TEST_F(FieldEditorTest, DeletingKeysRedrawAndBlankTheRest) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        std::string text;
    };
    // clang-format off
    const Case cases[] = {
        {"Backspace", {bios::Right, bios::Right, bios::Right, Backspace}, "ab\x01" "ef"},
        {"Backspace at the start", {Backspace}, "abc\x01" "ef"},
        {"Del", {bios::Right, bios::Right, bios::Right, bios::Del}, "abc" "ef"},
        {"Del at the end", {bios::End, bios::Del}, "abc\x01" "ef"},
        {"CtrlEnd", {bios::Right, bios::Right, bios::CtrlEnd}, "ab"},
        {"CtrlPgDn", {bios::Right, bios::CtrlPgDn}, "a"},
    };
    // clang-format on
    for (const Case& c : cases) {
        fill_row(Row, 'X');
        set_text(
            "abc\x01"
            "ef");
        for (uint16_t key : c.keys) press(key);
        press(Enter);
        ASSERT_EQ(edit(Size, Column, Row), SimEnd::Returned) << c.name;
        EXPECT_EQ(result.outcome, FieldOutcome::AcceptedChanged) << c.name;
        EXPECT_EQ(text(), c.text) << c.name;
        std::string shown;
        for (char ch : c.text) shown += ch == '\x01' ? std::string("^A") : std::string(1, ch);
        EXPECT_EQ(cells(Row, Column, 8), shown + std::string(8 - shown.size(), ' ')) << c.name;
        EXPECT_EQ(cells(Row, Column - 1, 1), "X") << c.name;  // nothing outside the field
        // Blanking must stop at column 77, so the X on 78 and 79 stays.
        EXPECT_EQ(cells(Row, 78, 2), "XX") << c.name;
    }
}

// The size includes the NUL: size 4 keeps three bytes. With size 5, 'a' and an extended character
// need five bytes where four fit, so the character is dropped whole; size 6 holds both. A marker
// that does not begin a complete character ends the text, even with room to spare.
TEST_F(FieldEditorTest, LongInitialTextIsCutToWholeCharacters) {
    struct Case {
        const char* name;
        uint8_t size;
        std::string initial;
        std::string kept;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", 4, "abcdef", "abc"},
        {"exactly full", 3, "ab", "ab"},
        {"extended character that does not fit", 5, "a" + Extended + "b", "a"},
        {"extended character that fits", 6, "a" + Extended + "b", "a" + Extended},
        {"a marker without its character", 10, "a\xC0" "bcde", "a"},
        {"sizes above 80 count as 80", 120, long_text(100), long_text(79)},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Cancelled: the caller's buffer is cut all the same.
        set_text(c.initial);
        press(bios::Esc);
        ASSERT_EQ(edit(c.size, 0, Row), SimEnd::Returned) << c.name;
        EXPECT_EQ(result.outcome, FieldOutcome::Cancelled) << c.name;
        EXPECT_EQ(stored(), c.kept) << c.name;

        // The cancelled edit has already shortened the buffer, so the long text must be put back
        // for the accepting edit to have something to cut.
        set_text(c.initial);
        press(Enter);
        ASSERT_EQ(edit(c.size, 0, Row), SimEnd::Returned) << c.name;
        // Cutting the initial text does not count as a change, although the caller gets back less
        // than was passed in.
        EXPECT_EQ(result.outcome, FieldOutcome::AcceptedUnchanged) << c.name;
        EXPECT_EQ(text(), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace ks::test
