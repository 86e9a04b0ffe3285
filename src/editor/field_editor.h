// FieldEditor: the one-line editor behind every prompt that takes typed text.
#pragma once

#include <cstdint>

#include "editor/field_text.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"

namespace ks {

enum class FieldOutcome : uint8_t { Cancelled, AcceptedUnchanged, AcceptedChanged };

struct FieldResult {
    FieldOutcome outcome = FieldOutcome::Cancelled;
    // Bytes of the text; an extended character counts four. The four-byte form of a character
    // numbered 0 holds a 00h byte, so read the text by this length, not up to its NUL.
    uint8_t length = 0;
    bool empty() const { return length == 0; }
    // What every caller in the program takes as input: a changed, non-empty text.
    bool answered() const { return outcome == FieldOutcome::AcceptedChanged && length != 0; }
};

class FieldEditor {
public:
    FieldEditor(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

    // Edits the NUL-terminated text in buffer, which has size bytes (NUL included, at most 80
    // used), in a field that starts at column (at most 76) of row.
    FieldResult edit(uint8_t* buffer, uint8_t size, uint8_t column, uint8_t row);

    // Handles one key code as the edit loop does: through the main key table, else as a typed
    // character, else not at all. Only meaningful while edit runs; it also reaches the codes
    // that no key produces, such as StartOfLine.
    void handle_key(KeyCode code);

private:
    friend struct FieldKeyTables;
    using Handler = void (FieldEditor::*)();

    void start(uint8_t* buffer, uint8_t size, uint8_t column, uint8_t row);
    void load_initial_text();
    void type_key(KeyCode code);
    void insert_for(KeyCode code);

    // Handlers of the key tables.
    void accept();
    void cancel();
    void toggle_typeover();
    void backspace();
    void delete_at_cursor();
    void start_of_line();
    void end_of_line();
    void delete_to_end();
    void left();
    void right();
    void home_prefix();
    void home_home_prefix();
    void window_left();
    void window_right();

    // The window and the screen.
    uint16_t cursor_column() const { return left_ + text_.columns_before_cursor(); }
    uint16_t window_last() const { return window_first_ + width_ - 1; }
    uint8_t screen_column(uint16_t virtual_column) const;
    void update_window();
    void draw_from(uint8_t index, uint16_t virtual_column);
    void draw_from_cursor() { draw_from(text_.cursor(), cursor_column()); }
    void draw_all() { draw_from(0, left_); }
    void draw_glyph(uint16_t virtual_column, uint8_t glyph);
    void place_cursor();

    Screen& screen_;
    Keyboard& keyboard_;

    FieldText text_;
    uint8_t* buffer_ = nullptr;
    uint8_t size_ = 0;
    uint8_t row_ = 0;
    uint8_t left_ = 0;  // the field's screen columns, left to right inclusive
    uint8_t right_ = 0;
    uint8_t width_ = 1;
    uint8_t step_ = 1;           // the window's scroll step
    uint16_t window_first_ = 0;  // first virtual column on screen
    bool typeover_ = false;
    bool first_key_clears_ = true;
    bool modified_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    uint8_t length_ = 0;
};

}  // namespace ks
