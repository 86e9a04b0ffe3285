#include "editor/field_editor.h"

#include <algorithm>
#include <array>

#include "keyboard/extended_chars.h"
#include "keyboard/key_table.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

constexpr uint8_t MaxSize = 80;
constexpr uint8_t LastFieldColumn = 77;  // a field never reaches columns 78 and 79
constexpr uint8_t MaxScrollStep = 10;
constexpr uint8_t Caret = '^';
constexpr uint8_t ControlLetterOffset = 0x40;  // 01h shows as ^A
// What an extended character without a code-page byte shows: FEh, the small filled square,
// the nearest thing the code page has to the box a font shows for a missing glyph.
constexpr uint8_t MissingGlyph = 0xFE;

constexpr uint8_t fn(KeyCode code) { return key_low(code); }

// Unbound keys that type a character: plain and extended characters, Alt with a letter, and
// any other code whose low byte is a control code (Ctrl letters the table leaves free, Alt
// with a digit).
constexpr bool is_typed(KeyCode code) {
    const uint8_t kind = key_kind(code);
    return kind <= 0x7F || kind == 0xFE || key_low(code) < 0x20;
}

// Control characters that typeover steps in front of instead of replacing.
constexpr bool survives_typeover(uint8_t byte) { return byte == 0x09 || byte == 0x0A || byte == 0x0C; }

}  // namespace

// The field editor's key tables, in the form find_key_handler reads.
struct FieldKeyTables {
    using Entry = KeyTableEntry<FieldEditor::Handler>;
    using E = FieldEditor;

    // clang-format off
    static constexpr std::array<Entry, 20 + 1> MainKeyTable{{
        // function              handler
        {fn(key::Enter),         &E::accept},
        {fn(key::Exit),          &E::accept},
        {fn(key::F2),            &E::accept},
        {fn(key::ShiftF2),       &E::accept},
        {fn(key::Tab),           &E::accept},
        {fn(key::BackTab),       &E::accept},
        {fn(key::Up),            &E::accept},
        {fn(key::Down),          &E::accept},
        {fn(key::Cancel),        &E::cancel},
        {fn(key::Esc),           &E::cancel},
        {fn(key::Ins),           &E::toggle_typeover},
        {fn(key::Backspace),     &E::backspace},
        {fn(key::Del),           &E::delete_at_cursor},
        {fn(key::StartOfLine),   &E::start_of_line},
        {fn(key::End),           &E::end_of_line},
        {fn(key::CtrlEnd),       &E::delete_to_end},
        {fn(key::CtrlPgDn),      &E::delete_to_end},
        {fn(key::Left),          &E::left},
        {fn(key::Right),         &E::right},
        {fn(key::Home),          &E::home_prefix},
        {KeyTableEnd,            nullptr},
    }};

    // After Home.
    static constexpr std::array<Entry, 3 + 1> HomeKeyTable{{
        // function              handler
        {fn(key::Home),          &E::home_home_prefix},
        {fn(key::Left),          &E::window_left},
        {fn(key::Right),         &E::window_right},
        {KeyTableEnd,            nullptr},
    }};

    // After Home, Home.
    static constexpr std::array<Entry, 2 + 1> HomeHomeKeyTable{{
        // function              handler
        {fn(key::Left),          &E::start_of_line},
        {fn(key::Right),         &E::end_of_line},
        {KeyTableEnd,            nullptr},
    }};
    // clang-format on
    static_assert(MainKeyTable.back().function == KeyTableEnd);
    static_assert(HomeKeyTable.back().function == KeyTableEnd);
    static_assert(HomeHomeKeyTable.back().function == KeyTableEnd);
};

FieldResult FieldEditor::edit(uint8_t* buffer, uint8_t size, uint8_t column, uint8_t row) {
    start(buffer, size, column, row);
    while (!ended_) {
        place_cursor();
        handle_key(keyboard_.get_key());
    }
    screen_.draw_byte(script::Return);

    FieldResult result;
    if (cancelled_) return result;
    result.outcome = modified_ ? FieldOutcome::AcceptedChanged : FieldOutcome::AcceptedUnchanged;
    result.length = length_;
    return result;
}

void FieldEditor::start(uint8_t* buffer, uint8_t size, uint8_t column, uint8_t row) {
    buffer_ = buffer;
    size_ = std::min(size, MaxSize);
    row_ = row;
    left_ = column;
    // Callers keep column at most 76; the clamps only keep a wrong call from looping.
    const int right = std::min(column + size_, LastFieldColumn + 1) - 1;
    right_ = static_cast<uint8_t>(std::max<int>(right, left_));
    width_ = static_cast<uint8_t>(right_ - left_ + 1);
    step_ = std::clamp<uint8_t>(width_ / 2, 1, MaxScrollStep);
    window_first_ = left_;
    typeover_ = false;
    first_key_clears_ = true;
    modified_ = false;
    cancelled_ = false;
    ended_ = false;
    length_ = 0;

    text_.reset(size_ == 0 ? 0 : static_cast<uint8_t>(size_ - 1));
    load_initial_text();
    screen_.clear_rectangle(left_, right_, row_, row_);
    draw_all();
}

// Takes the caller's text, whole characters while they fit, and cuts the caller's buffer
// after the last one taken. The text lies after the cursor.
void FieldEditor::load_initial_text() {
    if (size_ == 0) return;
    const uint8_t capacity = text_.capacity();
    uint8_t i = 0;
    while (buffer_[i] != 0) {
        const uint8_t n = buffer_[i] == ExtendedMarker ? ExtendedBytes : 1;
        if (i + n > capacity) break;
        // A marker without its closing marker is no character: the text ends before it.
        if (n == ExtendedBytes && buffer_[i + 3] != ExtendedMarker) break;
        (void)text_.insert(&buffer_[i], n);
        i = static_cast<uint8_t>(i + n);
    }
    buffer_[i] = 0;
    text_.move_to_start();
}

void FieldEditor::handle_key(KeyCode code) {
    if (const Handler* handler = find_key_handler(code, FieldKeyTables::MainKeyTable.data())) {
        (this->*(*handler))();
    } else if (is_typed(code)) {
        type_key(code);
    } else {
        return;  // F3, PgUp, CtrlLeft, Ctrl+PgUp and the like mean nothing here
    }
    first_key_clears_ = false;
    update_window();
}

void FieldEditor::type_key(KeyCode code) {
    modified_ = true;
    if (first_key_clears_) {
        first_key_clears_ = false;
        text_.remove_all_after();
    }
    const uint8_t at = text_.cursor();
    const uint16_t column = cursor_column();
    insert_for(code);
    draw_from(at, column);
}

// Inserts the character a typed key stands for, if it fits.
void FieldEditor::insert_for(KeyCode code) {
    std::array<uint8_t, ExtendedBytes> bytes{};
    uint8_t n = 1;
    if (key_kind(code) >= 0x80) {
        bytes[0] = key_low(code);   // a control code, or the letter of Alt with a letter
        if (bytes[0] == 0) return;  // Alt+0 types nothing
    } else if (code > 0x007E) {
        bytes = {ExtendedMarker, key_low(code), key_kind(code), ExtendedMarker};
        n = ExtendedBytes;
    } else {
        bytes[0] = key_low(code);
    }
    // Typeover replaces the character after the cursor, but only when the new one then fits,
    // so that a dropped key loses nothing.
    if (typeover_ && !text_.at_end() && !survives_typeover(text_.byte_at(text_.cursor())) &&
        n <= text_.free_bytes() + text_.bytes_after()) {
        text_.remove_after();
    }
    (void)text_.insert(bytes.data(), n);  // a key that does not fit is dropped without a sign
}

void FieldEditor::accept() {
    if (size_ != 0) length_ = text_.copy_out(buffer_);
    ended_ = true;
}

void FieldEditor::cancel() {
    cancelled_ = true;
    ended_ = true;
}

void FieldEditor::toggle_typeover() { typeover_ = !typeover_; }

void FieldEditor::backspace() {
    modified_ = true;
    text_.remove_before();
    draw_from_cursor();
}

void FieldEditor::delete_at_cursor() {
    modified_ = true;
    text_.remove_after();
    draw_from_cursor();
}

void FieldEditor::delete_to_end() {
    modified_ = true;
    text_.remove_all_after();
    draw_from_cursor();
}

void FieldEditor::start_of_line() { text_.move_to_start(); }
void FieldEditor::end_of_line() { text_.move_to_end(); }
void FieldEditor::left() { (void)text_.move_left(); }
void FieldEditor::right() { (void)text_.move_right(); }

void FieldEditor::home_prefix() {
    const KeyCode next = keyboard_.get_key();
    if (const Handler* handler = find_key_handler(next, FieldKeyTables::HomeKeyTable.data())) {
        (this->*(*handler))();
    }
}

void FieldEditor::home_home_prefix() {
    const KeyCode next = keyboard_.get_key();
    if (const Handler* handler = find_key_handler(next, FieldKeyTables::HomeHomeKeyTable.data())) {
        (this->*(*handler))();
    }
}

// Home, Left: to the first character boundary at or after the window's first column; from
// there, one character further left, which scrolls the window back when it is scrolled (an
// unscrolled window starts with the text, so there is nothing further left).
void FieldEditor::window_left() {
    uint16_t column = cursor_column();
    bool moved = false;
    while (!text_.at_start()) {
        const uint8_t previous = static_cast<uint8_t>(text_.cursor() - text_.bytes_before());
        const uint16_t previous_column = static_cast<uint16_t>(column - text_.char_columns(previous));
        if (previous_column < window_first_) break;
        (void)text_.move_left();
        column = previous_column;
        moved = true;
    }
    // A control character cut by the window's edge keeps the cursor just right of that edge;
    // that counts as being there already.
    if (!moved) (void)text_.move_left();
}

// Home, Right: to the window's last column (or just past it, or the end of the text); from
// there, one character further right.
void FieldEditor::window_right() {
    const uint16_t last = window_last();
    if (cursor_column() == last) {
        (void)text_.move_right();
        return;
    }
    while (cursor_column() < last && text_.move_right()) {
    }
}

uint8_t FieldEditor::screen_column(uint16_t virtual_column) const {
    return static_cast<uint8_t>(virtual_column - (window_first_ - left_));
}

// Scrolls the window by whole steps until the cursor is inside it, and redraws the field when
// it moved.
void FieldEditor::update_window() {
    const int cursor = cursor_column();
    int first = window_first_;
    if (cursor < first) {
        while (first > cursor) first -= step_;
        first = std::max<int>(first, left_);
    } else if (cursor > window_last()) {
        int last = window_last();
        while (last < cursor) last += step_;
        first = last - width_ + 1;
    }
    if (first == window_first_) return;
    window_first_ = static_cast<uint16_t>(first);
    draw_all();
}

// Draws the text from the character at index, whose virtual column is given, to its end, and
// blanks the field's columns after it. Only columns inside the window reach the screen.
void FieldEditor::draw_from(uint8_t index, uint16_t virtual_column) {
    uint16_t v = virtual_column;
    const uint16_t last = window_last();
    for (uint8_t i = index; i < text_.length() && v <= last; i = static_cast<uint8_t>(i + text_.char_bytes(i))) {
        const uint8_t byte = text_.byte_at(i);
        if (byte == ExtendedMarker) {
            const KeyCode extended = static_cast<KeyCode>(text_.byte_at(i + 2) << 8 | text_.byte_at(i + 1));
            draw_glyph(v++, extended_to_code_page(extended).value_or(MissingGlyph));
        } else if (byte < 0x20) {
            draw_glyph(v++, Caret);
            draw_glyph(v++, static_cast<uint8_t>(byte + ControlLetterOffset));
        } else {
            draw_glyph(v++, byte);
        }
    }
    if (v <= last) screen_.clear_rectangle(screen_column(std::max(v, window_first_)), right_, row_, row_);
}

void FieldEditor::draw_glyph(uint16_t virtual_column, uint8_t glyph) {
    if (virtual_column < window_first_ || virtual_column > window_last()) return;
    screen_.set_cursor(screen_column(virtual_column), row_);
    screen_.put_glyph(glyph);
}

void FieldEditor::place_cursor() { screen_.set_cursor(screen_column(cursor_column()), row_); }

}  // namespace ks
