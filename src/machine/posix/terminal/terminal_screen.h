// The PC's 80x25 text screen in the terminal: a cell memory with linear addressing, drawn at
// the top left with only the changed cells sent, CP437 glyphs, the 16 VGA colours, the
// cursor where the program puts it, and a message instead when the terminal is too small.
// The program never draws on row 24 (only its shutdown puts the cursor there), so a terminal
// of 80x24 is big enough: the row is drawn where the terminal has it.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>

#include "machine/machine.h"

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

    // window: where to draw, blank; nullptr keeps the cell memory only (nothing is drawn).
    explicit TerminalScreen(WINDOW* window = nullptr);

    // ---- the video BIOS's view ----
    void set_cursor(CursorPosition p) { cursor_ = p; }
    CursorPosition cursor() const { return cursor_; }
    void write(uint8_t character, uint8_t attribute, uint16_t count);
    void blank(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute);
    const Cell& cell(int row, int column) const { return cells_[row * Columns + column]; }

    // Sends what changed to the terminal (the program is about to wait).
    void flush();
    // The terminal changed size: draw everything again.
    void resized();
    // The terminal is smaller than MinRows by Columns: the message stands instead of the
    // screen (never when nothing is drawn).
    bool too_small() const;
    void bell();

private:
    void draw_cell(int index);
    void mark_stale(int index);
    void show_size_message();
    void setup_colours();
    void make_pair(uint8_t attribute, short pair);
    attr_t cell_attributes(uint8_t attribute, short& pair) const;

    WINDOW* window_ = nullptr;
    std::array<Cell, Columns * Rows> cells_{};
    std::array<Cell, Columns * Rows> drawn_{};
    std::array<bool, Columns * Rows> stale_{};
    std::array<bool, Rows> row_stale_{};  // some cell of the row is stale
    bool changed_ = true;
    bool redraw_all_ = true;
    bool showing_message_ = false;
    CursorPosition cursor_{};
    CursorPosition drawn_cursor_{0xFF, 0xFF};
    enum class Colours : uint8_t { None, Eight, Sixteen } colours_ = Colours::None;
    short default_foreground_ = -1;
    short default_background_ = -1;
    std::array<bool, 16 * 8> pair_made_{};
};

}  // namespace ks::posix
