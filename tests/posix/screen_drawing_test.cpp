// The cell memory as a terminal shows it: the screen is drawn into a file,
// and the file is played into a tmux pane, which shows it as any terminal would.
#include <gtest/gtest.h>

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "machine/posix/terminal/cp437.h"
#include "machine/posix/terminal/terminal_screen.h"
#include "posix/glyphs.h"
#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

// The bytes sent to a terminal of the given type (as ncurses has set it up) for the screen that
// `draw` fills.
std::string drawn_bytes(const char* term, void (*draw)(TerminalScreen&)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    TempDir dir;
    FILE* out = std::fopen(dir.file("out").c_str(), "w");
    FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) return {};
    set_term(screen);
    TerminalScreen s(fileno(out));
    draw(s);
    s.flush();
    std::fflush(out);
    const std::string drawn = dir.read("out");  // before endwin leaves the alternate screen
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    return drawn;
}

// All 256 bytes, 32 to a row on rows 0 to 7 in grey on black, then one attribute sample.
void all_bytes(TerminalScreen& s) {
    for (int b = 0; b < 256; ++b) {
        s.set_cursor({static_cast<uint8_t>(b / 32), static_cast<uint8_t>(b % 32)});
        s.write(static_cast<uint8_t>(b), 0x07, 1);
    }
    s.set_cursor({10, 0});
    s.write('R', 0x70, 3);  // reverse
    s.set_cursor({10, 5});
    s.write('B', 0x09, 3);  // bright blue
    s.set_cursor({12, 78});
    s.write('L', 0x07, 4);  // linear: two on row 12, two on row 13
    s.set_cursor({20, 40});
}

TEST(ScreenDrawing, EveryCp437ByteShowsAsItsGlyphAndNoneAsAControl) {
    const std::string drawn = drawn_bytes("tmux-256color", all_bytes);
    ASSERT_FALSE(drawn.empty());
    TempDir dir;
    dir.write("drawn", drawn);
    TmuxSession::Options options;
    TmuxSession t(options);
    ASSERT_TRUE(t.started());
    // Play the bytes into a second pane that runs nothing else.
    t.tmux({"new-window", "-d", "-t", "9", "sh", "-c", "stty raw -echo; cat '" + dir.file("drawn") + "'; sleep 600"},
           false);
    std::string shown;
    ks::test::poll_until([&] {
        shown = t.tmux({"capture-pane", "-t", ":9", "-p", "-N"});
        return shown.find("LL") != std::string::npos;
    });
    std::string expected_rows[8];
    for (int b = 0; b < 256; ++b) expected_rows[b / 32] += utf8(cp437_glyph(static_cast<uint8_t>(b)));
    for (int r = 0; r < 8; ++r) {
        const size_t at = shown.find(expected_rows[r]);
        EXPECT_NE(at, std::string::npos) << "row " << r << " of glyphs missing in\n" << shown;
    }
    EXPECT_NE(shown.find("RRR  BBB"), std::string::npos) << shown;
    const std::string colours = t.tmux({"capture-pane", "-t", ":9", "-p", "-e", "-S", "10", "-E", "10"});
    EXPECT_NE(colours.find("\033[30m\033[47mRRR"), std::string::npos) << colours;
    EXPECT_NE(colours.find("\033[1m\033[94mBBB"), std::string::npos) << colours;
    const std::string row12 = t.tmux({"capture-pane", "-t", ":9", "-p", "-S", "12", "-E", "13"});
    EXPECT_EQ(row12, std::string(78, ' ') + "LL\nLL\n");
}

}  // namespace
}  // namespace ks::posix::test

namespace ks::posix::test {
namespace {

TEST(ScreenDrawing, TheBellRingsTheTerminalBell) {
    const std::string quiet = drawn_bytes("tmux-256color", [](TerminalScreen& s) { s.write('a', 0x07, 1); });
    const std::string rung = drawn_bytes("tmux-256color", [](TerminalScreen& s) { s.bell(); });
    EXPECT_EQ(quiet.find('\a'), std::string::npos);
    EXPECT_NE(rung.find('\a'), std::string::npos);
}

}  // namespace
}  // namespace ks::posix::test

namespace ks::posix::test {
namespace {

// What the bytes drawn for `draw` under `term` show in a tmux pane of 80x25.
struct Shown {
    std::string bytes;
    std::string text;        // the pane's text
    std::string attributes;  // the pane with its attributes (capture-pane -e)
};

Shown shown_under(const char* term, void (*draw)(TerminalScreen&), const std::string& last_text) {
    Shown shown;
    shown.bytes = drawn_bytes(term, draw);
    if (shown.bytes.empty()) return shown;
    TempDir dir;
    dir.write("drawn", shown.bytes);
    TmuxSession::Options options;
    TmuxSession t(options);
    if (!t.started()) return shown;
    t.tmux({"new-window", "-d", "-t", "9", "sh", "-c", "stty raw -echo; cat '" + dir.file("drawn") + "'; sleep 600"},
           false);
    ks::test::poll_until([&] {
        shown.text = t.tmux({"capture-pane", "-t", ":9", "-p", "-N"});
        return shown.text.find(last_text) != std::string::npos;
    });
    shown.attributes = t.tmux({"capture-pane", "-t", ":9", "-p", "-e"});
    return shown;
}

void attribute_samples(TerminalScreen& s) {
    s.set_cursor({10, 0});
    s.write('R', 0x70, 3);  // reverse
    s.set_cursor({10, 5});
    s.write('B', 0x09, 3);  // bright blue
    s.set_cursor({10, 10});
    s.write('n', 0x07, 3);  // normal again
    s.set_cursor({10, 15});
    s.write('y', 0x1E, 3);  // bright yellow on blue
    s.set_cursor({10, 20});
    s.write('E', 0x07, 3);
}

struct LookCase {
    const char* term;
    const char* reverse;      // 70h
    const char* bright_blue;  // 09h
    const char* on_blue;      // 1Eh
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.term; }

class AttributesUnderTerm : public ::testing::TestWithParam<LookCase> {};

// Each attribute looks as it did through ncurses: 16 colours where the terminal has them, the
// bright half as bold on 8, bold and reverse video where there are no colours; normal text
// after a coloured run has no attribute left over.
TEST_P(AttributesUnderTerm, EachAttributeShowsItsColoursAndNormalTextIsPlain) {
    const LookCase& c = GetParam();
    const Shown shown = shown_under(c.term, attribute_samples, "EEE");
    ASSERT_NE(shown.text.find("RRR  BBB  nnn  yyy  EEE"), std::string::npos) << shown.text;
    EXPECT_NE(shown.attributes.find(std::string(c.reverse) + "RRR"), std::string::npos) << shown.attributes;
    EXPECT_NE(shown.attributes.find(std::string(c.bright_blue) + "BBB"), std::string::npos) << shown.attributes;
    EXPECT_NE(shown.attributes.find(std::string(c.on_blue) + "yyy"), std::string::npos) << shown.attributes;
    // tmux ends a run of attributes with SGR 0 and the default colours before plain text.
    EXPECT_NE(shown.attributes.find("\033[0m\033[39m\033[49m  nnn  "), std::string::npos) << shown.attributes;
    EXPECT_NE(shown.attributes.find("\033[0m\033[39m\033[49m  EEE"), std::string::npos) << shown.attributes;
}

INSTANTIATE_TEST_SUITE_P(
    Terms, AttributesUnderTerm,
    ::testing::Values(LookCase{"tmux-256color", "\033[30m\033[47m", "\033[1m\033[94m", "\033[1m\033[93m\033[44m"},
                      LookCase{"screen", "\033[30m\033[47m", "\033[1m\033[34m", "\033[1m\033[33m\033[44m"},
                      LookCase{"vt100", "\033[7m", "\033[1m", "\033[1;7m"}),
    [](const auto& info) {
        std::string name = info.param.term;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

struct CornerCase {
    const char* term;
    const char* last_row_end;  // what the bottom row shows from column 78 on
    const char* how;           // the bytes that draw the bottom-right cell ("": it is left out)
};

void PrintTo(const CornerCase& c, std::ostream* out) { *out << c.term; }

class BottomRightCell : public ::testing::TestWithParam<CornerCase> {};

void corner_sample(TerminalScreen& s) {
    s.write('T', 0x07, 1);
    s.set_cursor({24, 78});
    s.write('Y', 0x07, 1);
    s.set_cursor({24, 79});
    s.write('Z', 0x07, 1);
    s.set_cursor({10, 10});
    s.write('C', 0x07, 1);
}

// On a terminal with automatic margins and without the newline glitch, writing the last cell
// scrolls the screen: the cell is written with the margins off, or pushed into place by an
// insertion, or left out where the terminal can do neither; the top row stays where it is.
TEST_P(BottomRightCell, IsDrawnWithoutScrollingTheScreen) {
    const CornerCase& c = GetParam();
    const Shown shown = shown_under(c.term, corner_sample, "C");
    ASSERT_FALSE(shown.bytes.empty());
    std::vector<std::string> rows;
    std::istringstream lines(shown.text);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_GE(rows.size(), 25u) << shown.text;
    EXPECT_EQ(rows[0].substr(0, 1), "T") << shown.text;
    EXPECT_EQ(rows[10], std::string(10, ' ') + "C") << shown.text;
    EXPECT_EQ(rows[24], std::string(78, ' ') + c.last_row_end) << shown.text;
    if (*c.how == '\0') EXPECT_EQ(shown.bytes.find('Z'), std::string::npos);
    else EXPECT_NE(shown.bytes.find(c.how), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terms, BottomRightCell,
                         ::testing::Values(CornerCase{"ansi", "YZ", "\033[1@Y"},               // insert a character
                                           CornerCase{"ansi.sys", "YZ", "\033[?7lZ\033[?7h"},  // margins off
                                           CornerCase{"pcansi", "Y", ""},
                                           CornerCase{"xterm-256color", "YZ", "YZ"}),  // no scrolling there
                         [](const auto& info) {
                             std::string name = info.param.term;
                             for (char& ch : name)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace ks::posix::test
