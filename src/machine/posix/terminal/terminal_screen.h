// The PC's 80x25 text screen in the terminal: a cell memory with linear addressing, drawn at
// the top left with only the changed cells sent (in the terminal's own control strings, one
// write an update), CP437 glyphs, the 16 VGA colours, the cursor where the program puts it,
// and a message instead when the terminal is too small.
// The program never draws on row 24 (only its shutdown puts the cursor there), so a terminal
// of 80x24 is big enough: the row is drawn where the terminal has it.
#pragma once

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "machine/posix/terminal/terminfo_writer.h"

namespace ks::posix {

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;

    bool operator==(const Cell&) const = default;
};

class TerminalScreen {
public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    // The smallest terminal that shows everything the program draws.
    static constexpr int MinRows = 24;

    // output_fd: the terminal that ncurses has set up (its terminfo entry and size), blank; -1
    // keeps the cell memory only (nothing is drawn).
    explicit TerminalScreen(int output_fd = -1);
    void attach(int output_fd);

    // ---- the video BIOS's view ----
    void set_cursor(CursorPosition p) { cursor_ = p; }
    CursorPosition cursor() const { return cursor_; }
    void write(uint8_t character, uint8_t attribute, uint16_t count);
    void blank(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute);
    const Cell& cell(int row, int column) const { return cells_[row * Columns + column]; }

    // Sends what changed to the terminal (the program is about to wait).
    void flush();
    // The terminal changed size, or was set up again: draw everything again.
    void resized();
    // The terminal is smaller than MinRows by Columns: the message stands instead of the
    // screen (never when nothing is drawn).
    bool too_small() const;
    void bell();

private:
    // What the terminal is asked for to show an attribute: bold and reverse, and colours as VGA
    // numbers (-1: the terminal's default colour).
    struct Pen {
        bool bold = false;
        bool reverse = false;
        int8_t foreground = -1;
        int8_t background = -1;
    };
    static constexpr int UnknownPen = -1;

    // The changes gathered into the writer's buffer, which the caller sends.
    void gather();
    void draw_row(int row);
    void go_to(int row, int column);
    void draw_cell(int index);
    void draw_last_cell(int index);
    void glyph(uint8_t character) { writer_.text({glyphs_[character].data(), glyph_lengths_[character]}); }
    void mark_stale(int index);
    void show_size_message();
    void choose_colours();
    Pen pen_of(uint8_t attribute) const;
    void set_pen(uint8_t attribute);

    TerminfoWriter writer_;
    bool drawing_ = false;
    int pen_ = UnknownPen;                           // the attribute the terminal's pen is set to
    std::array<std::array<char, 4>, 256> glyphs_{};  // each byte's glyph in UTF-8
    std::array<uint8_t, 256> glyph_lengths_{};
    std::array<Cell, Columns * Rows> cells_{};
    std::array<Cell, Columns * Rows> drawn_{};
    std::array<bool, Columns * Rows> stale_{};
    std::array<bool, Rows> row_stale_{};  // some cell of the row is stale
    bool changed_ = true;
    bool redraw_all_ = true;
    bool terminal_blank_ = false;  // nothing drawn on the terminal since it was cleared
    bool showing_message_ = false;
    CursorPosition cursor_{};
    CursorPosition drawn_cursor_{0xFF, 0xFF};
    bool default_colours_ = false;
    enum class Colours : uint8_t { None, Eight, Sixteen } colours_ = Colours::None;
};

}  // namespace ks::posix
