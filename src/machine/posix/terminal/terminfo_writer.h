// The terminal's own control strings, from its terminfo entry, gathered with the text into one
// buffer that leaves in one write: cursor moves, the pen (bold, reverse, colours), erasing, the
// cursor's visibility, the bell. What tiparm formats for a position or a colour is kept, so each
// costs the formatting once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ks::posix {

// A string of the current terminal's terminfo entry, or nullptr when it has none.
const char* terminfo_string(const char* name);

class TerminfoWriter {
public:
    static constexpr int CachedRows = 25;
    static constexpr int CachedColumns = 80;

    // Reads the strings of the terminal that ncurses has set up (cur_term); the buffer goes to
    // fd (-1: nowhere). The cursor's place is unknown until the first move or clear.
    void setup(int fd);
    bool ready() const { return fd_ >= 0; }

    // ---- what the terminal can do ----
    bool has_colours() const;  // setaf and setab (or setf and setb)
    int colours() const { return colours_; }
    int pairs() const { return pairs_; }
    // The terminal's own default colours can be asked for (op, or SGR 39 and 49 where AX says
    // the terminal knows them).
    bool has_default_colours() const { return orig_pair_ != nullptr || sgr_39_49_; }
    // One of the two default colours can be asked for alone (AX); elsewhere only through op,
    // which resets both.
    bool has_single_defaults() const { return sgr_39_49_; }
    // Writing the bottom-right cell scrolls the screen (automatic margins without the
    // newline glitch).
    bool bottom_right_scrolls() const { return auto_margins_ && !newline_glitch_; }
    // Moving with the pen set is safe (msgr).
    bool moves_keep_pen() const { return moves_keep_pen_; }

    // ---- the cursor ----
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursor_known() const { return row_ >= 0; }
    void forget_cursor() { row_ = column_ = -1; }
    // The cursor has moved right by one cell of text; past the last column its place is
    // unknown (the terminal wraps, or stays, or waits to wrap).
    void advanced(int last_column) {
        if (row_ >= 0 && ++column_ > last_column) forget_cursor();
    }
    // cup, or cr, cub1 or hpa where the cursor is on the row already and that is shorter.
    void move(int row, int column);
    void show_cursor(bool visible);
    void forget_cursor_visibility() { visibility_ = Visibility::Unknown; }

    // ---- the pen ----
    void normal();  // sgr0
    void bold();
    void reverse();
    // VGA colour numbers (0 to 15, blue 1, red 4; 8 to 15 bright), as the terminal numbers them.
    void foreground(int vga_colour);
    void background(int vga_colour);
    // SGR 39 and 49 (has_single_defaults()).
    void default_foreground();
    void default_background();

    // ---- the rest ----
    void erase_all();             // clear: the cursor goes home
    bool clear_to_end_of_line();  // el; false where the terminal has none
    // For the bottom-right cell where writing it would scroll: automatic margins off around it
    // (false where the terminal cannot), or a character inserted before it (false where the
    // terminal cannot insert).
    bool margins_off();
    void margins_on();
    bool can_insert() const { return (smir_ != nullptr && rmir_ != nullptr) || ich1_ != nullptr || ich_ != nullptr; }
    void begin_insert();
    void end_insert();
    void ring_bell();
    void text(std::string_view bytes);
    void text(char c);

    // Sends what is gathered in one write.
    void send();

private:
    struct Formatted {
        uint8_t length = 0;  // 0: not yet formatted
        std::array<char, 15> bytes{};
    };

    void capability(const char* s);
    // What tiparm gives for format, kept in cache where it fits.
    std::string_view formatted(Formatted& cache, const char* format, int a, int b = 0);

    int fd_ = -1;
    std::array<char, 16384> buffer_{};
    std::size_t used_ = 0;
    int row_ = -1;
    int column_ = -1;
    enum class Visibility : uint8_t { Unknown, Shown, Hidden } visibility_ = Visibility::Unknown;

    const char* cup_ = nullptr;
    const char* hpa_ = nullptr;
    const char* cr_ = nullptr;
    const char* cub1_ = nullptr;
    const char* clear_ = nullptr;
    const char* el_ = nullptr;
    const char* sgr0_ = nullptr;
    const char* bold_ = nullptr;
    const char* reverse_ = nullptr;
    const char* setaf_ = nullptr;
    const char* setab_ = nullptr;
    const char* orig_pair_ = nullptr;
    const char* civis_ = nullptr;
    const char* cnorm_ = nullptr;
    const char* bell_ = nullptr;
    const char* flash_ = nullptr;
    const char* rmam_ = nullptr;
    const char* smam_ = nullptr;
    const char* smir_ = nullptr;
    const char* rmir_ = nullptr;
    const char* ich1_ = nullptr;
    const char* ich_ = nullptr;
    bool vga_numbers_ = false;  // setf and setb number colours as the VGA does
    bool inserting_ = false;    // smir is on
    bool sgr_39_49_ = false;
    bool auto_margins_ = false;
    bool newline_glitch_ = false;
    bool moves_keep_pen_ = false;
    int colours_ = 0;
    int pairs_ = 0;

    std::array<Formatted, CachedRows * CachedColumns> cup_cache_{};
    std::array<Formatted, CachedColumns> hpa_cache_{};
    std::array<Formatted, 16> foreground_cache_{};
    std::array<Formatted, 16> background_cache_{};
    std::array<char, 256> scratch_{};  // a formatted string too long to keep
};

}  // namespace ks::posix
