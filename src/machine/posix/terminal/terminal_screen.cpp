#include "machine/posix/terminal/terminal_screen.h"

#include <curses.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/utf8.h"
#include "machine/posix/terminal/cp437.h"

namespace ks::posix {

namespace {

constexpr uint8_t Intensity = 0x08;
constexpr uint8_t NormalAttribute = 0x07;
constexpr Cell Blank{};

// An attribute's colours: foreground 0 to 15 (8 to 15 bright), background 0 to 7 (bit 7, blink,
// is not shown).
constexpr int foreground(uint8_t attribute) { return attribute & 0x0F; }
constexpr int background(uint8_t attribute) { return (attribute >> 4) & 0x07; }

// Writes text from column 0 of row on, broken at blanks so that no word is split between rows
// (only a word longer than a row is cut); gives the row after the last one written.
int add_wrapped(TerminfoWriter& writer, int row, std::string_view text) {
    const size_t width = COLS > 0 ? static_cast<size_t>(COLS) : 1;
    while (!text.empty() && row < LINES) {
        size_t take = text.size();
        if (take > width) {
            const size_t blank = text.rfind(' ', width);
            take = (blank == std::string_view::npos || blank == 0) ? width : blank;
        }
        writer.move(row++, 0);
        writer.text(text.substr(0, take));
        writer.forget_cursor();
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return row;
}

}  // namespace

TerminalScreen::TerminalScreen(int output_fd) {
    for (int b = 0; b < 256; ++b) {
        std::string text;  // three bytes at most: no allocation
        append_utf8(text, cp437_glyph(static_cast<uint8_t>(b)));
        glyph_lengths_[b] = static_cast<uint8_t>(text.copy(glyphs_[b].data(), glyphs_[b].size()));
    }
    attach(output_fd);
}

// The terminal is blank, as the session just opened leaves it: the first update draws only the
// cells that are not blanks in 07h, without erasing it again.
void TerminalScreen::attach(int output_fd) {
    writer_.setup(output_fd);
    drawing_ = writer_.ready();
    if (drawing_) choose_colours();
    resized();
    terminal_blank_ = true;
}

// 07h is the terminal's own default colours, so that normal text costs the shortest sequences
// and blanks are erased with the terminal's erase sequences. Grey text and black backgrounds
// in the other attributes are the default colours too, so every attribute looks alike on a
// light or a dark terminal; the other VGA colours are themselves. A terminal that cannot ask
// for its default colours is taken as grey on black. Bold is the bright half of the colours;
// without colours, a background shows as reverse video.
void TerminalScreen::choose_colours() {
    colours_ = Colours::None;
    default_colours_ = writer_.has_default_colours();
    if (!writer_.has_colours()) return;
    if (writer_.colours() >= 16 && writer_.pairs() >= 16 * 8) colours_ = Colours::Sixteen;
    else if (writer_.colours() >= 8 && writer_.pairs() >= 8 * 8) colours_ = Colours::Eight;
}

TerminalScreen::Pen TerminalScreen::pen_of(uint8_t attribute) const {
    Pen pen;
    pen.bold = (foreground(attribute) & Intensity) != 0;
    if (attribute == NormalAttribute) return Pen{};
    if (colours_ == Colours::None) {
        pen.reverse = background(attribute) != 0;
        return pen;
    }
    const int ink = colours_ == Colours::Sixteen ? foreground(attribute) : foreground(attribute) & 7;
    const int paper = background(attribute);
    pen.foreground = static_cast<int8_t>(ink == 7 && default_colours_ ? -1 : ink);
    pen.background = static_cast<int8_t>(paper == 0 && default_colours_ ? -1 : paper);
    return pen;
}

// From the pen the terminal has to the attribute's: what is to be added, or sgr0 first where
// something is to be taken away (bold, reverse, or a colour back to the default where the
// terminal cannot ask for one default colour alone).
void TerminalScreen::set_pen(uint8_t attribute) {
    if (pen_ == attribute) return;
    const Pen want = pen_of(attribute);
    Pen have = pen_ == UnknownPen ? Pen{} : pen_of(static_cast<uint8_t>(pen_));
    const bool single_defaults = writer_.has_single_defaults();
    if (pen_ == UnknownPen || attribute == NormalAttribute || (have.bold && !want.bold) ||
        (have.reverse && !want.reverse) ||
        (!single_defaults &&
         ((have.foreground >= 0 && want.foreground < 0) || (have.background >= 0 && want.background < 0)))) {
        writer_.normal();
        have = Pen{};
    }
    pen_ = attribute;
    if (want.bold && !have.bold) writer_.bold();
    if (want.reverse && !have.reverse) writer_.reverse();
    if (want.foreground != have.foreground) {
        if (want.foreground < 0) writer_.default_foreground();
        else writer_.foreground(want.foreground);
    }
    if (want.background != have.background) {
        if (want.background < 0) writer_.default_background();
        else writer_.background(want.background);
    }
}

void TerminalScreen::write(uint8_t character, uint8_t attribute, uint16_t count) {
    // Linear addressing: past column 79 the write goes on at the next row; nothing is
    // written past the last cell.
    const int offset = cursor_.row * Columns + cursor_.column;
    for (int i = offset; i < offset + count && i < Columns * Rows; ++i) {
        if (cells_[i] == Cell{character, attribute}) continue;
        cells_[i] = Cell{character, attribute};
        mark_stale(i);
    }
}

void TerminalScreen::mark_stale(int index) {
    stale_[index] = true;
    row_stale_[index / Columns] = true;
    changed_ = true;
}

void TerminalScreen::blank(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) {
    for (int r = top_left.row; r <= bottom_right.row && r < Rows; ++r) {
        for (int c = top_left.column; c <= bottom_right.column && c < Columns; ++c) {
            const int i = r * Columns + c;
            if (cells_[i] == Cell{' ', attribute}) continue;
            cells_[i] = Cell{' ', attribute};
            mark_stale(i);
        }
    }
}

void TerminalScreen::resized() {
    redraw_all_ = true;
    terminal_blank_ = false;
    changed_ = true;
    pen_ = UnknownPen;
    writer_.forget_cursor();
    writer_.forget_cursor_visibility();
}

bool TerminalScreen::too_small() const { return drawing_ && (LINES < MinRows || COLS < Columns); }

// Shown in the terminal's default colours; the keys typed meanwhile wait (the machine holds
// them back) and Ctrl+C is the terminal's interrupt key while the message stands.
void TerminalScreen::show_size_message() {
    terminal_blank_ = false;
    writer_.normal();
    pen_ = NormalAttribute;
    writer_.erase_all();
    char size[80];
    std::snprintf(size, sizeof size, "This one has %d columns by %d rows.", COLS, LINES);
    int row = add_wrapped(writer_, 0, "Keystrike needs a terminal of 80 columns by 24 rows.");
    row = add_wrapped(writer_, row, size);
    row = add_wrapped(writer_, row, "Please make it larger: keys typed meanwhile wait until then.");
    add_wrapped(writer_, row, "Ctrl+C ends Keystrike.");
    writer_.show_cursor(true);
}

// To a cell of the screen: over one or two cells that already show what they should in the
// pen that is set, their characters are the shortest move; otherwise the writer's move.
void TerminalScreen::go_to(int row, int column) {
    const int from = writer_.column();
    if (writer_.cursor_known() && writer_.row() == row && column > from && column - from <= 2) {
        const int first = row * Columns + from;
        bool plain = true;
        for (int i = first; i < row * Columns + column; ++i) plain = plain && drawn_[i].attribute == pen_;
        if (plain) {
            for (int i = first; i < row * Columns + column; ++i) glyph(drawn_[i].character);
            for (int i = from; i < column; ++i) writer_.advanced(COLS - 1);
            return;
        }
    }
    if (!writer_.moves_keep_pen() && pen_ != NormalAttribute) {
        writer_.normal();
        pen_ = NormalAttribute;
    }
    writer_.move(row, column);
}

void TerminalScreen::draw_cell(int index) {
    const Cell& c = cells_[index];
    const int row = index / Columns;
    const int column = index % Columns;
    drawn_[index] = c;
    if (row == LINES - 1 && column == COLS - 1 && writer_.bottom_right_scrolls()) {
        draw_last_cell(index);
        return;
    }
    go_to(row, column);
    set_pen(c.attribute);
    glyph(c.character);
    writer_.advanced(COLS - 1);
}

// The bottom-right cell of a terminal that scrolls when it is written: with automatic margins
// off, or written into the cell before it and pushed along by the glyph of that cell inserted
// in front; where the terminal can do neither, the cell is left out.
void TerminalScreen::draw_last_cell(int index) {
    const Cell& last = cells_[index];
    if (writer_.margins_off()) {
        go_to(index / Columns, index % Columns);
        set_pen(last.attribute);
        glyph(last.character);
        writer_.margins_on();
        writer_.forget_cursor();
        return;
    }
    if (!writer_.can_insert()) {
        drawn_[index] = Blank;
        return;
    }
    const int row = index / Columns;
    const Cell& before = drawn_[index - 1];
    go_to(row, Columns - 2);
    set_pen(last.attribute);
    glyph(last.character);
    writer_.forget_cursor();
    go_to(row, Columns - 2);
    set_pen(before.attribute);
    writer_.begin_insert();
    glyph(before.character);
    writer_.end_insert();
    writer_.forget_cursor();
}

// The row's changed cells; where the rest of the row is to be blank and more than two of its
// cells are not, the terminal erases it (in the default colours, 07h).
void TerminalScreen::draw_row(int row) {
    const int start = row * Columns;
    int blank_from = Columns;
    while (blank_from > 0 && cells_[start + blank_from - 1] == Blank) --blank_from;
    for (int column = 0; column < Columns; ++column) {
        const int i = start + column;
        if (!stale_[i]) continue;
        stale_[i] = false;
        if (drawn_[i] == cells_[i]) continue;
        if (column >= blank_from) {
            int to_erase = 0;
            for (int c = column; c < Columns; ++c) to_erase += drawn_[start + c] == Blank ? 0 : 1;
            if (to_erase > 2) {
                go_to(row, column);
                set_pen(NormalAttribute);
                if (writer_.clear_to_end_of_line()) {
                    for (int c = column; c < Columns; ++c) {
                        drawn_[start + c] = Blank;
                        stale_[start + c] = false;
                    }
                    return;
                }
            }
        }
        draw_cell(i);
    }
}

void TerminalScreen::gather() {
    if (too_small()) {
        if (!showing_message_ || redraw_all_) show_size_message();
        showing_message_ = true;
        redraw_all_ = false;
        return;
    }
    if (showing_message_) {
        showing_message_ = false;
        redraw_all_ = true;
    }
    const bool cursor_moved = cursor_.row != drawn_cursor_.row || cursor_.column != drawn_cursor_.column;
    if (!changed_ && !redraw_all_ && !cursor_moved) return;
    // Row 24 only where the terminal has it; a terminal that grows is drawn afresh anyway.
    const int shown_rows = LINES < Rows ? LINES : Rows;
    if (redraw_all_) {
        // Erased to the terminal's default colours: blanks in 07h are there already.
        if (!terminal_blank_) {
            writer_.normal();
            pen_ = NormalAttribute;
            writer_.erase_all();
        }
        terminal_blank_ = false;
        drawn_.fill(Blank);
        stale_.fill(true);
        row_stale_.fill(true);
    }
    if (changed_ || redraw_all_) {
        // Only the rows that were written to are looked through.
        for (int row = 0; row < Rows; ++row) {
            if (!row_stale_[row]) continue;
            row_stale_[row] = false;
            if (row < shown_rows) {
                draw_row(row);
            } else {
                for (int i = row * Columns; i < (row + 1) * Columns; ++i) stale_[i] = false;
            }
        }
    }
    redraw_all_ = false;
    changed_ = false;
    if (cursor_.row < shown_rows && cursor_.column < Columns) {
        go_to(cursor_.row, cursor_.column);
        writer_.show_cursor(true);
    } else {
        writer_.show_cursor(false);
    }
    drawn_cursor_ = cursor_;
}

void TerminalScreen::flush() {
    if (!drawing_) return;
    gather();
    writer_.send();
}

void TerminalScreen::bell() {
    if (!drawing_) return;
    gather();
    writer_.ring_bell();
    writer_.send();
}

}  // namespace ks::posix
