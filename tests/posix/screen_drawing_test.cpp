// The cell memory as a terminal shows it: the screen is drawn into a file,
// and the file is played into a tmux pane, which shows it as any terminal would.
#include <gtest/gtest.h>

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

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
