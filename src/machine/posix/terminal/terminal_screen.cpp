#include "machine/posix/terminal/terminal_screen.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "machine/posix/terminal/cp437.h"

namespace ks::posix {

namespace {

// Writes text from column 0 of row on, broken at blanks so that no word is split between rows
// (only a word longer than a row is cut); gives the row after the last one written.
int add_wrapped(WINDOW* window, int row, std::string_view text) {
    const size_t width = COLS > 0 ? static_cast<size_t>(COLS) : 1;
    while (!text.empty() && row < LINES) {
        size_t take = text.size();
        if (take > width) {
            const size_t blank = text.rfind(' ', width);
            take = (blank == std::string_view::npos || blank == 0) ? width : blank;
        }
        mvwaddnstr(window, row++, 0, text.data(), static_cast<int>(take));
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return row;
}

// VGA colour numbers (blue is 1, red 4) as curses colour numbers (red 1, blue 4).
// clang-format off
constexpr std::array<short, 8> VgaToCurses = {
    COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
};
// clang-format on

constexpr uint8_t Intensity = 0x08;
constexpr uint8_t NormalAttribute = 0x07;

// An attribute's colours: foreground 0 to 15 (8 to 15 bright), background 0 to 7 (bit 7, blink,
// is not shown).
constexpr int foreground(uint8_t attribute) { return attribute & 0x0F; }
constexpr int background(uint8_t attribute) { return (attribute >> 4) & 0x07; }

// Pair numbers follow from the colours, foreground XOR 7 so that grey on black (07h) is pair 0:
// 8 backgrounds by 16 foregrounds (or 8 where the terminal has 8 colours), each made once.
constexpr int pair_number(uint8_t attribute, int foregrounds) {
    return background(attribute) * foregrounds + ((foreground(attribute) % foregrounds) ^ 7);
}
static_assert(pair_number(NormalAttribute, 16) == 0 && pair_number(NormalAttribute, 8) == 0);
constexpr bool pairs_fit(int foregrounds) {
    for (int a = 0; a < 256; ++a) {
        const int pair = pair_number(static_cast<uint8_t>(a), foregrounds);
        if (pair < 0 || pair >= foregrounds * 8) return false;
    }
    return true;
}
static_assert(pairs_fit(16) && pairs_fit(8));

}  // namespace

// The window is blank, as a terminal just opened leaves it: the first update draws only the
// cells that are not blanks in 07h (erasing it again would cost a second update of the whole
// screen before the first one that shows anything).
TerminalScreen::TerminalScreen(WINDOW* window) : window_(window) {
    if (window_ != nullptr) {
        setup_colours();
        // Every update goes out whole in one write: ncurses would otherwise flush and look for
        // typed keys part of the way through, to cut the update short.
        typeahead(-1);
    }
}

// Pair 0 is 07h in the terminal's own default colours, so that normal text costs the shortest
// sequences and blanks are erased with the terminal's erase sequences. Grey text and black
// backgrounds in the other attributes are the default colours too, so every attribute looks
// alike on a light or a dark terminal; the other VGA colours are themselves. A terminal that
// cannot use its default colours is taken as grey on black. Each pair is made when a cell
// first needs it: making all 127 took a tenth of the start-up before the first screen.
void TerminalScreen::setup_colours() {
    colours_ = Colours::None;
    pair_made_.fill(false);
    if (!has_colors() || start_color() == ERR) return;
    default_foreground_ = -1;
    default_background_ = -1;
    if (use_default_colors() == ERR) {
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        default_foreground_ = COLOR_WHITE;
        default_background_ = COLOR_BLACK;
    }
    if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
        colours_ = Colours::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
        colours_ = Colours::Eight;
    }
}

void TerminalScreen::make_pair(uint8_t attribute, short pair) {
    if (pair <= 0 || static_cast<size_t>(pair) >= pair_made_.size() || pair_made_[pair]) return;
    pair_made_[pair] = true;
    const int fg = colours_ == Colours::Sixteen ? foreground(attribute) : foreground(attribute) & 7;
    const int bg = background(attribute);
    const short ink = fg == 7 ? default_foreground_ : static_cast<short>(VgaToCurses[fg & 7] + (fg & Intensity));
    const short paper = bg == 0 ? default_background_ : VgaToCurses[bg];
    init_pair(pair, ink, paper);
}

attr_t TerminalScreen::cell_attributes(uint8_t attribute, short& pair) const {
    attr_t attrs = (foreground(attribute) & Intensity) ? A_BOLD : A_NORMAL;
    switch (colours_) {
        case Colours::Sixteen: pair = static_cast<short>(pair_number(attribute, 16)); break;
        case Colours::Eight: pair = static_cast<short>(pair_number(attribute, 8)); break;
        case Colours::None:
            pair = 0;
            if (background(attribute) != 0) attrs |= A_REVERSE;
            break;
    }
    return attrs;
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
    changed_ = true;
    if (window_ != nullptr) {
        werase(window_);
        clearok(curscr, TRUE);
    }
}

void TerminalScreen::draw_cell(int index) {
    const Cell& c = cells_[index];
    short pair = 0;
    const attr_t attrs = cell_attributes(c.attribute, pair);
    make_pair(c.attribute, pair);
    const wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(c.character)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, pair, nullptr);
    mvwadd_wch(window_, index / Columns, index % Columns, &cc);
    drawn_[index] = c;
    stale_[index] = false;
}

bool TerminalScreen::too_small() const { return window_ != nullptr && (LINES < MinRows || COLS < Columns); }

// Shown in the terminal's default colours; the keys typed meanwhile wait (the machine holds
// them back) and Ctrl+C is the terminal's interrupt key while the message stands.
void TerminalScreen::show_size_message() {
    werase(window_);
    wattrset(window_, A_NORMAL);
    char size[80];
    std::snprintf(size, sizeof size, "This one has %d columns by %d rows.", COLS, LINES);
    int row = add_wrapped(window_, 0, "Keystrike needs a terminal of 80 columns by 24 rows.");
    row = add_wrapped(window_, row, size);
    row = add_wrapped(window_, row, "Please make it larger: keys typed meanwhile wait until then.");
    add_wrapped(window_, row, "Ctrl+C ends Keystrike.");
    wrefresh(window_);
}

void TerminalScreen::flush() {
    if (window_ == nullptr) return;
    if (too_small()) {
        if (!showing_message_ || redraw_all_) show_size_message();
        showing_message_ = true;
        redraw_all_ = false;
        return;
    }
    if (showing_message_) {
        showing_message_ = false;
        werase(window_);
        redraw_all_ = true;
    }
    const bool cursor_moved = cursor_.row != drawn_cursor_.row || cursor_.column != drawn_cursor_.column;
    if (!changed_ && !redraw_all_ && !cursor_moved) return;
    // Row 24 only where the terminal has it; a terminal that grows is drawn afresh anyway.
    const int shown_rows = LINES < Rows ? LINES : Rows;
    const int shown = Columns * shown_rows;
    if (redraw_all_) {
        // The window was erased to the terminal's default colours (resized): blanks in 07h
        // are there already.
        for (int i = 0; i < shown; ++i) {
            if (cells_[i] == Cell{}) drawn_[i] = cells_[i];
            else draw_cell(i);
        }
        stale_.fill(false);
        row_stale_.fill(false);
    } else if (changed_) {
        // Only the rows that were written to are looked through.
        for (int row = 0; row < Rows; ++row) {
            if (!row_stale_[row]) continue;
            row_stale_[row] = false;
            for (int i = row * Columns; i < (row + 1) * Columns; ++i) {
                if (stale_[i] && i < shown && !(drawn_[i] == cells_[i])) draw_cell(i);
                stale_[i] = false;
            }
        }
    }
    redraw_all_ = false;
    changed_ = false;
    if (cursor_.row < shown_rows && cursor_.column < Columns) {
        curs_set(1);
        wmove(window_, cursor_.row, cursor_.column);
    } else {
        curs_set(0);
    }
    drawn_cursor_ = cursor_;
    wrefresh(window_);
}

void TerminalScreen::bell() {
    flush();
    if (window_ != nullptr) beep();
}

}  // namespace ks::posix
