// The typing loop in line mode as the user meets it, with the default settings: "Dos Text
// Printer" on LPT1:, whose head moves right by a blank and whose head-left string is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/keys.h"
#include "support/scenario.h"
#include "typing/typing_checks.h"

namespace ks::test {
namespace {

// The run itself begins with a carriage return.
std::string after_start(const Scenario& s) {
    const std::string all = s.printed(0);
    // This byte belongs to start-up; it is checked here and taken off so that the tests compare
    // only what their own keys sent.
    EXPECT_EQ(all.substr(0, 1), Cr) << show(all);
    return all.substr(1);
}

TEST(LineMode, TypedCharactersMoveTheHeadAndShowOnRowOne) {
    Scenario s;
    s.type("ab");
    // The script holds no Exit, so the run ends when the program asks for a key after b.
    EXPECT_EQ(s.run(), SimEnd::WaitingForKey);
    EXPECT_EQ(s.text(1), "ab");
    EXPECT_EQ(s.text(0), "");
    // Typing sends one blank for each character; the letters themselves go out with Enter.
    EXPECT_EQ(after_start(s), "  ");
    EXPECT_EQ(pos_field(s), "Pos 3");
    // Column 69 is the P of the label and column 73 the first digit, so the label and the number
    // have different attributes.
    EXPECT_EQ(s.attr(23, 69), 0x0F);
    EXPECT_EQ(s.attr(23, 73), 0x07);
    EXPECT_EQ(s.sim.cursor().row, 1);
    EXPECT_EQ(s.sim.cursor().column, 2);
}

TEST(LineMode, EnterPrintsTheLineAndKeepsItAsThePreviousLine) {
    Scenario s;
    s.type("ab").press(bios::Enter);
    s.run();
    // The first carriage return brings the head back from the two blanks, so that ab is printed
    // from the margin.
    EXPECT_EQ(after_start(s), bytes("  ") + Cr + "ab" + Cr + Lf + Cr);
    EXPECT_EQ(s.text(0), "ab");
    EXPECT_EQ(s.text(1), "");
    EXPECT_EQ(pos_field(s), "Pos 1");
}

TEST(LineMode, EnterOnAnEmptyLineFeedsThePaperAndKeepsThePreviousLine) {
    Scenario s;
    s.type("ab").press(bios::Enter).press(bios::Enter);
    s.run();
    // The second Enter adds just the closing Cr, Lf, Cr, because there is no text to go back and
    // print.
    EXPECT_EQ(after_start(s), bytes("  ") + Cr + "ab" + Cr + Lf + Cr + Cr + Lf + Cr);
    EXPECT_EQ(s.text(0), "ab");
}

TEST(LineMode, TheHeadFollowsTheCursorWithTheCategorysStrings) {
    // "Standard Printer": head left is a backspace; a move right is a blank, a blank and a
    // backspace.
    Scenario s;
    // The settings must be written before the run, which reads them at start-up.
    write_settings(s, 1, 2);
    s.type("ab").press(bios::Left).press(bios::Left).press(bios::Right).press(bios::Enter);
    s.run();
    // In order: a and b, each a net move of one to the right; two Lefts, one backspace each; then
    // the Right. Enter prints from the margin wherever the head stands.
    EXPECT_EQ(after_start(s), bytes("  \b"
                                    "  \b"
                                    "\b\b"
                                    "  \b") +
                                  Cr + "ab" + Cr + Lf + Cr);
}

TEST(LineMode, ExitAndCancelSendNothingForTheLine) {
    for (uint16_t key : {bios::Exit, bios::Cancel}) {
        Scenario s;
        s.type("abc").press(key);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        // The three blanks come from typing abc; the quitting key adds no byte, not even a
        // carriage return.
        EXPECT_EQ(after_start(s), "   ");
    }
}

// A line of 100 characters printed, so that row 0 has something to line up.
void type_previous_line(Scenario& s) { s.type(run_of(100)).press(bios::Enter); }

TEST(LineMode, TheSeventyNinthCharacterScrollsTheWindowTenItems) {
    Scenario s;
    type_previous_line(s);
    s.type(run_of(79));
    s.run();
    // The 79th character would put the cursor in column 79, so the window moves from item 0 to
    // item 10. Items 10 to 78 remain on row 1, with the cursor behind them in column 69, and row 0
    // moves along to stay lined up.
    EXPECT_EQ(s.text(1), run_of(69, 10));
    EXPECT_EQ(s.text(0), run_of(79, 10));
    EXPECT_EQ(s.sim.cursor().column, 69);
    EXPECT_EQ(pos_field(s), "Pos 80");
}

TEST(LineMode, RightPastColumnSeventyEightScrollsTheWindow) {
    Scenario s;
    type_previous_line(s);
    s.type(run_of(100)).press(bios::Home).press(bios::Home).press(bios::Left);
    // PgDn stops at column 78 because the line goes on beyond the window. The Right after it would
    // reach column 79, so the window moves by 10 and item 79 lands in column 69.
    s.press(bios::PgDn);
    s.then([](SimMachine& m) { EXPECT_EQ(m.cursor().column, 78); });
    s.press(bios::Right);
    s.run();
    EXPECT_EQ(s.text(1), run_of(79, 10));
    EXPECT_EQ(s.text(0), run_of(79, 10));
    EXPECT_EQ(s.sim.cursor().column, 69);
    EXPECT_EQ(pos_field(s), "Pos 80");
}

TEST(LineMode, LeftAtColumnZeroOfAScrolledWindowMovesItBack) {
    struct Case {
        const char* keys;  // how the window came to be scrolled
        int typed;
        int window_after;  // first item on row 1 after Left
        int column_after;
    };
    // Typing scrolls in steps of 10; End leaves the window at 68 items before the end, here 7.
    const Case cases[] = {
        {"type 79", 79, 0, 9},
        {"type 89", 89, 10, 9},
        {"type 75, End", 75, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Scenario s;
        type_previous_line(s);
        s.type(run_of(c.typed));
        // Typing 75 characters does not scroll. The cursor goes back to the margin first, so that
        // it is End that moves the window, to item 7.
        if (c.typed == 75) s.press(bios::Home).press(bios::Home).press(bios::Left).press(bios::End);
        // PgUp puts the cursor on the window's first item, and Left must then show the one before
        // it. With 89 typed the window starts at 20, so item 19 appears in column 9 of a window at
        // 10. From a window at 7 a full step of 10 would pass the margin, so it stops at 0 and
        // item 6 is in column 6.
        s.press(bios::PgUp).press(bios::Left);
        s.run();
        EXPECT_EQ(s.text(1), run_of(std::min(79, c.typed - c.window_after), c.window_after));
        EXPECT_EQ(s.text(0), run_of(79, c.window_after));
        EXPECT_EQ(s.sim.cursor().column, c.column_after);
        EXPECT_EQ(pos_field(s), "Pos " + std::to_string(c.window_after + c.column_after + 1));
    }
}

TEST(LineMode, BackspaceAtColumnZeroOfAScrolledWindowMovesItBack) {
    Scenario s;
    s.type(run_of(89)).press(bios::PgUp).press(bios::Backspace);  // the window started at item 20
    s.run();
    // PgUp stands on item 20 and Backspace takes out item 19. The window moves back to 10, so row
    // 1 shows items 10 to 18 and then 20 to 88.
    EXPECT_EQ(s.text(1), run_of(9, 10) + run_of(69, 20));
    EXPECT_EQ(s.sim.cursor().column, 9);
    // The cursor stays on item 20, which has moved down into the gap at column 9.
    EXPECT_EQ(s.glyph(1, 9), static_cast<uint8_t>(run_of(1, 20)[0]));
    EXPECT_EQ(pos_field(s), "Pos 20");
}

TEST(LineMode, EndMovesTheHeadOverTheLineAndShowsItsLastItems) {
    struct Case {
        int length;
        int window_start;
        int column;
    };
    // End keeps the cursor no further right than column 68: 100 items need a window at 32, while
    // 50 fit without scrolling.
    for (const Case c : {Case{100, 32, 68}, Case{50, 0, 50}}) {
        SCOPED_TRACE(c.length);
        Scenario s;
        s.type(run_of(c.length));
        s.press(bios::Home).press(bios::Home).press(bios::Left);  // back to the margin
        // Drops the bytes sent by typing and by the way back, so that the comparison sees End
        // alone.
        s.then([&](SimMachine& m) { m.printers[0].received.clear(); });
        s.press(bios::End);
        s.run();
        // The head passes over every item of the line, including those the window skips, at one
        // blank each.
        EXPECT_EQ(s.printed(0), std::string(c.length, ' '));
        EXPECT_EQ(s.text(1), run_of(c.length - c.window_start, c.window_start));
        EXPECT_EQ(s.sim.cursor().column, c.column);
        EXPECT_EQ(pos_field(s), "Pos " + std::to_string(c.length + 1));
    }
}

TEST(LineMode, AFullLineRefusesEveryFurtherCharacter) {
    Scenario s;
    s.type(run_of(198));
    s.then([&](SimMachine& m) { m.printers[0].received.clear(); });
    s.type("xy").press(bios::AltMinus);
    s.run();
    // A line holds 198 items, so x, y and the hyphen of AltMinus are each refused with a beep, and
    // the head stays put.
    EXPECT_EQ(s.sim.bells(), 3u);
    EXPECT_EQ(s.printed(0), "");
    EXPECT_EQ(pos_field(s), "Pos 199");
}

TEST(LineMode, AFullLineIsPrintedWhole) {
    Scenario s;
    // The extra x is refused, so it must appear neither as a blank nor in the printed line.
    s.type(run_of(198)).type("x").press(bios::Enter);
    s.run();
    EXPECT_EQ(after_start(s), std::string(198, ' ') + Cr + run_of(198) + Cr + Lf + Cr);
}

TEST(LineMode, MoveBringsBackThePreviousLineUnchanged) {
    Scenario s;
    s.type("abc").press(bios::Enter);
    s.then([&](SimMachine& m) { m.printers[0].received.clear(); });
    s.press(bios::Move);
    s.then([&](SimMachine& m) {
        EXPECT_EQ(m.row_text(1).substr(0, 4), "abc ");
        EXPECT_EQ(m.cursor().column, 0);
    });
    // The x goes in before a, Right passes over a, and Del takes out b: xabc becomes xac.
    s.type("x").press(bios::Right).press(bios::Del);  // "xbc" after "x", Right and Del: "xac"
    s.then([&](SimMachine& m) { EXPECT_EQ(m.row_text(1).substr(0, 4), "xac "); });
    s.press(bios::Move);
    s.run();
    // The second Move fetches the previous line afresh, so the edits made to the first copy are
    // gone and row 0 was not touched by them.
    EXPECT_EQ(s.text(1), "abc");
    EXPECT_EQ(s.text(0), "abc");
    EXPECT_EQ(s.sim.cursor().column, 0);
    EXPECT_EQ(pos_field(s), "Pos 1");
    // Each Move returns the head with a carriage return.
    EXPECT_EQ(s.printed(0), bytes(Cr) + "  " + Cr);
}

TEST(LineMode, MoveBeforeAnyLineGivesAnEmptyLine) {
    Scenario s;
    s.press(bios::Move).type("ab");
    s.run();
    // With no previous line Move leaves nothing to edit, and typing goes on as on a new line.
    EXPECT_EQ(s.text(1), "ab");
    EXPECT_EQ(s.text(0), "");
}

TEST(LineMode, EditingKeys) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;  // after typing "abcdef"
        const char* line;
        int column;
        int pos;
    };
    using namespace bios;
    // Each case starts behind the f, at column 6 and Pos 7. Left then Backspace, for example,
    // steps onto f and takes out e, which leaves column 4. Where Home is followed by a key it has
    // no meaning with, the expected state is the starting one.
    const Case cases[] = {
        {"Left, Backspace", {Left, Backspace}, "abcdf", 4, 5},
        {"Left twice, Del", {Left, Left, Del}, "abcdf", 4, 5},
        {"Left thrice, CtrlEnd", {Left, Left, Left, CtrlEnd}, "abc", 3, 4},
        {"CtrlPgDn", {CtrlPgDn}, "", 0, 1},
        {"PgUp", {PgUp}, "abcdef", 0, 1},
        {"PgUp, PgDn", {PgUp, PgDn}, "abcdef", 6, 7},
        {"PgUp, Right, Right", {PgUp, Right, Right}, "abcdef", 2, 3},
        {"Right at the end", {Right}, "abcdef", 6, 7},
        {"PgUp, Left at the start", {PgUp, Left, Backspace}, "abcdef", 0, 1},
        {"Del at the end", {Del}, "abcdef", 6, 7},
        {"Left, AltMinus", {Left, AltMinus}, "abcde-f", 6, 7},
        {"Home, Left", {Home, Left}, "abcdef", 0, 1},
        {"Home, Left, Home, Right", {Home, Left, Home, Right}, "abcdef", 6, 7},
        {"Home, Home, Left", {Home, Home, Left}, "abcdef", 0, 1},
        {"Home, Home, Left, Home, Home, Right", {Home, Home, Left, Home, Home, Right}, "abcdef", 6, 7},
        {"Home, Up", {Home, Up}, "abcdef", 6, 7},
        {"Home, Down", {Home, Down}, "abcdef", 6, 7},
        {"Home, Home, Down", {Home, Home, Down}, "abcdef", 6, 7},
        {"Home, x", {Home, key_word_for('x')}, "abcdef", 6, 7},
        {"Home, Home, x", {Home, Home, key_word_for('x')}, "abcdef", 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.type("abcdef");
        for (uint16_t key : c.keys) s.press(key);
        s.run();
        EXPECT_EQ(s.text(1), c.line);
        EXPECT_EQ(s.sim.cursor().column, c.column);
        // The line is too short to scroll, so the position is the column plus one.
        EXPECT_EQ(pos_field(s), "Pos " + std::to_string(c.pos));
        // Keys that have nothing to do at either end of the line, and dropped Home sequences, stay
        // silent.
        EXPECT_EQ(s.sim.bells(), 0u);
    }
}

TEST(LineMode, HomeSequencesThatMeanNothingDropBothKeys) {
    // Down alone feeds the paper; after Home it is dropped with the Home.
    for (uint16_t key : {bios::Up, bios::Down, bios::Enter, key_word_for('x')}) {
        Scenario s;
        s.type("ab");
        s.then([&](SimMachine& m) { m.printers[0].received.clear(); });
        s.press(bios::Home).press(key);
        s.run();
        EXPECT_EQ(s.printed(0), "") << std::hex << key;
        // Neither was x inserted nor did Enter move the line up to row 0.
        EXPECT_EQ(s.text(1), "ab");
    }
}

TEST(LineMode, UpAndDownMoveThePaper) {
    Scenario s;
    s.press(bios::Down).press(bios::Up).press(bios::Down);
    s.run();
    EXPECT_EQ(after_start(s), bytes(Lf) + Lf);  // this category has no reverse line feed
}

TEST(LineMode, InsertingInTheMiddleMovesTheRestUp) {
    Scenario s;
    s.type("ac").press(bios::Left).type("b");
    s.run();
    EXPECT_EQ(s.text(1), "abc");
    EXPECT_EQ(s.sim.cursor().column, 2);
    // Two blanks for a and c, nothing for Left, one blank for b. The c that moves up is not sent
    // again, since the line is printed whole at Enter.
    EXPECT_EQ(after_start(s),
              "  "
              ""
              " ");
}

TEST(LineMode, ScreenControlBytesShowAsGlyphs) {
    // Alt with 12 and 21 on the keypad: the bytes 0Ch (clear screen) and 15h (attribute OR 07h).
    Scenario s;
    s.type("a").press(0x000C).press(0x0015).type("b").press(bios::Enter);
    s.type("c");
    s.run();
    // The literal is split before b, which is a hex digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(s.text(0),
              "a\x0C\x15"
              "b");
    EXPECT_EQ(s.text(1), "c");
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.attr(0, c), 0x07) << c;
    EXPECT_EQ(pos_field(s), "Pos 2");  // nothing was cleared
    EXPECT_EQ(s.attr(23, 73), 0x07);
    // The text on row 10 would be gone if 0Ch had cleared the screen.
    EXPECT_EQ(s.text(10).substr(0, 4), "Move");
    // Control bytes count as ordinary items: four blanks while typing, then the same bytes printed
    // unchanged. The last blank is for c.
    EXPECT_EQ(after_start(s), bytes("    ") + Cr +
                                  "a\x0C\x15"
                                  "b" +
                                  Cr + Lf + Cr + " ");
}

TEST(LineMode, RefusedKeysBeep) {
    Scenario s;
    // F3 is bound to nothing; compose 4,24 has no printer byte; Alt+Q and Ctrl+PgUp are no
    // function codes.
    s.press(bios::function_key(3)).press(bios::Compose).type("4 24 ").press(alt_letter('q')).press(bios::CtrlPgUp);
    s.run();
    // One beep for each refused entry: the characters after Compose belong to it, so they do not
    // reach the line or move the head.
    EXPECT_EQ(s.sim.bells(), 4u);
    EXPECT_EQ(s.text(1), "");
    EXPECT_EQ(after_start(s), "");
}

TEST(LineMode, ExtendedCharactersArePrintedAsTheirCodePageBytes) {
    Scenario s;
    s.press(bios::Compose).type("ss").press(bios::Enter);
    s.run();
    EXPECT_EQ(s.text(0), "\xE1");
    // The two letters make one character, so the head moves by a single blank, and the byte
    // printed is the one shown on the screen.
    EXPECT_EQ(after_start(s), bytes(" ") + Cr + "\xE1" + Cr + Lf + Cr);
}

}  // namespace
}  // namespace ks::test
