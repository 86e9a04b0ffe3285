/*
 * Edits one line of typing on screen and keeps the print head in step with it. run_loop reads a
 * key, lets read_key insert a character or call a handler, and redraws as much as the returned
 * LoopEntry asks for. The line holds one-byte characters and three-byte command markers; a marker
 * fills one screen column but no paper column, so cursor_column_ and head_column can differ. In
 * character mode a typed character is printed at once, otherwise print_line sends the whole line.
 * A finished line and its commands become the previous line, shown on row 0. A send can stop at
 * the busy prompt, whose setup may end in carry_on_with_new_settings.
 */
#include "typing/typing_engine.h"

#include <algorithm>

#include "keyboard/extended_chars.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

constexpr uint8_t LineRow = 1;
constexpr uint16_t ReferenceItems = 79;                       // row 0 shows at most this many items
constexpr uint8_t EndOfLineItems = LastColumn - ScrollItems;  // End leaves this many on screen

// Cursor to (0, 0), row blank, bold off.
constexpr char ReferenceRowScript[] = "\x10\x00\x00\x0B\x1C";
// Cursor to (0, 1), row blank.
constexpr char LineRowScript[] = "\x10\x00\x01\x0B";
// At (69, 23): "Pos" in bold, a blank, the rest of the row blank; the number follows.
// clang-format off
constexpr char PosFieldScript[] = "\x10\x45\x17\x1D" "Pos" "\x1C" " " "\x0B";
// clang-format on

}  // namespace

TypingEngine::TypingEngine(Screen& screen, Keyboard& keyboard, PrinterOutput& output, FieldEditor& editor,
                           SharedState& state)
    : screen_(screen),
      keyboard_(keyboard),
      output_(output),
      state_(state),
      commands_(screen, keyboard, editor, output) {
    // The output keeps this bare pointer, so the engine must stay in place for as long as the busy
    // prompt can be shown.
    output_.set_busy_prompt_setup(this);
}

// ---- items ----

bool TypingEngine::is_command(const uint8_t* buffer, uint8_t pos, uint8_t end) const {
    // 255 enters the line only as the first byte of a marker, which no key splits.
    return buffer[pos] == CommandMarkerByte && pos + CommandMarkerSize <= end;
}

// Gives the start of the item after the one at pos, and end once nothing is left. With 'a' at 0, a
// marker at 1 to 3, 'b' at 4 and end 5, the steps run 0, 1, 4, 5. pos must be the start of an
// item, because a marker's closing 255 looks like an opening one.
uint8_t TypingEngine::step_over(const uint8_t* buffer, uint8_t pos, uint8_t end) const {
    if (pos >= end) return end;
    return static_cast<uint8_t>(pos + (is_command(buffer, pos, end) ? CommandMarkerSize : 1));
}

uint8_t TypingEngine::step_forward(uint8_t pos) const { return step_over(line_buffer_.data(), pos, line_end_); }

// Finds the start of the item that holds pos. Markers cannot be told apart reading backwards, so
// it walks from the start of the line: with a marker at 1 to 3, position 3 gives 1. A pos at or
// past the end gives line_end_, where step_forward stops moving.
uint8_t TypingEngine::align_down(uint8_t pos) const {
    uint8_t boundary = 0;
    for (;;) {
        const uint8_t next = step_forward(boundary);
        if (next == boundary || next > pos) return boundary;
        boundary = next;
    }
}

// The byte before pos lies somewhere in the preceding item, and align_down finds where that item
// starts: from 4, after a marker at 1 to 3, the result is 1.
uint8_t TypingEngine::step_back(uint8_t pos) const {
    if (pos == 0) return 0;
    return align_down(static_cast<uint8_t>(pos - 1));
}

// Counts a marker as one, so the result is a distance in screen columns, not bytes.
uint16_t TypingEngine::items_between(uint8_t from, uint8_t to) const {
    uint16_t count = 0;
    while (from < to && from < line_end_) {
        from = step_forward(from);
        ++count;
    }
    return count;
}

uint8_t TypingEngine::advance(uint8_t pos, uint16_t items) const {
    for (; items > 0 && pos < line_end_; --items) pos = step_forward(pos);
    return pos;
}

// ---- drawing ----

void TypingEngine::draw_item(const uint8_t* buffer, uint8_t pos, uint8_t end) {
    // One glyph stands for the marker's three bytes, which keeps items and screen columns one to
    // one.
    if (is_command(buffer, pos, end)) {
        screen_.draw_byte(script::Reverse);
        screen_.put_glyph('*');
        screen_.draw_byte(script::Normal);
    } else {
        screen_.put_glyph(buffer[pos]);
    }
}

// pos and column must belong to the same item, and the screen cursor must already be there, since
// glyphs are put one after another.
void TypingEngine::draw_line_from(uint8_t pos, uint16_t column) {
    for (; pos < line_end_ && column <= LastColumn; ++column) {
        draw_item(line_buffer_.data(), pos, line_end_);
        pos = step_forward(pos);
    }
}

// Row 0 shows the previous line as it stands on paper, where a command takes no column: only
// its characters, so that what is typed under them lines up with the paper.
void TypingEngine::draw_rows() {
    screen_.draw_script(ReferenceRowScript);
    uint8_t pos = reference_position_;
    for (uint16_t drawn = 0; pos < previous_length_ && drawn < ReferenceItems;) {
        if (!is_command(previous_line_.data(), pos, previous_length_)) {
            screen_.put_glyph(previous_line_[pos]);
            ++drawn;
        }
        pos = step_over(previous_line_.data(), pos, previous_length_);
    }
    screen_.draw_script(LineRowScript);
    draw_line_from(window_start_, 0);
}

void TypingEngine::redraw_from_cursor() {
    screen_.set_cursor(static_cast<uint8_t>(cursor_column_), LineRow);
    screen_.draw_byte(script::ClearToEnd);
    draw_line_from(cursor_pos_, cursor_column_);
}

void TypingEngine::refresh() {
    screen_.set_cursor(static_cast<uint8_t>(cursor_column_), LineRow);
    std::optional<uint8_t> slot;
    // The slot byte may name no command; show_command checks it, and an empty slot also clears a
    // command shown earlier.
    if (is_command(line_buffer_.data(), cursor_pos_, line_end_)) slot = line_buffer_[cursor_pos_ + 1];
    commands_.show_command(slot, cursor_column_);
    screen_.draw_script(PosFieldScript);
    screen_.write_number(output_.head_column);
    // Writing the number moved the screen cursor, so it goes back to the typing position before a
    // key is awaited.
    screen_.set_cursor(static_cast<uint8_t>(cursor_column_), LineRow);
}

// ---- the loop ----

void TypingEngine::typing_loop() {
    previous_line_.fill(0);
    previous_length_ = 0;
    commands_.clear_saved_commands();
    loop_started_ = false;
    output_.frame().run_carrying_on([this] { run_loop(); }, [this] { carry_on_with_new_settings(); });
}

void TypingEngine::run_loop() {
    // Only the first entry after typing_loop starts with an empty line; a later one keeps what
    // carry_on_with_new_settings left.
    if (!loop_started_) {
        loop_started_ = true;
        reset_line();
    }
    LoopEntry entry = LoopEntry::FullRedraw;
    for (;;) {
        switch (entry) {
            case LoopEntry::FullRedraw:
                draw_rows();
                entry = LoopEntry::Refresh;
                break;
            case LoopEntry::RedrawFromCursor:
                redraw_from_cursor();
                entry = LoopEntry::Refresh;
                break;
            case LoopEntry::Refresh:
                refresh();
                entry = LoopEntry::ReadKey;
                break;
            case LoopEntry::ReadKey: entry = read_key(); break;
            case LoopEntry::Leave: return;
        }
    }
}

TypingEngine::LoopEntry TypingEngine::read_key() {
    const KeyCode code = keyboard_.get_key();
    const uint8_t kind = key_kind(code);
    if (kind == 0x00) return insert_item(key_low(code));
    if (kind < 0x80) {
        const std::optional<uint8_t> byte = extended_to_code_page(code);
        // A character whose code-page byte is 255 is refused, because in the line it would read as
        // the start of a marker.
        if (!byte || *byte == CommandMarkerByte) {
            keyboard_.beep();
            return LoopEntry::Refresh;
        }
        return insert_item(*byte);
    }
    const KeyHandler* handler = find_key_handler(code, engine_key_table());
    if (handler == nullptr) {
        keyboard_.beep();
        return LoopEntry::Refresh;
    }
    return (this->**handler)();
}

// ---- editing the line ----

void TypingEngine::reset_line() {
    commands_.clear_commands();
    reference_position_ = 0;
    window_start_ = cursor_pos_ = line_end_ = 0;
    line_buffer_[0] = 0;
    cursor_column_ = 0;
    output_.head_column = 1;
    // Sent last because the busy prompt may not return here. If setup carries the run on,
    // line_end_ is already 0 and carry_on_with_new_settings resets again, which gives the new
    // printer its carriage return.
    output_.carriage_return();
}

// Outside character mode, a slot inserts a marker and byte is not used. The limit is tested before
// the item is added, so a marker accepted at LineLimit - 1 ends the line at LineLimit + 2, and the
// buffer needs LineLimit + 3 bytes with the closing 0.
TypingEngine::LoopEntry TypingEngine::insert_item(uint8_t byte, std::optional<uint8_t> slot) {
    uint8_t* line = line_buffer_.data();
    // Character mode grows the line only at its end; a marker is a unit that typing cannot
    // replace.
    const bool refused = character_mode()
                             ? (at_end() && line_end_ >= LineLimit) || is_command(line, cursor_pos_, line_end_)
                             : line_end_ >= LineLimit;
    if (refused) {
        keyboard_.beep();
        return LoopEntry::RedrawFromCursor;
    }
    if (character_mode()) {
        // Typing replaces the item at the cursor, or adds one at the end.
        screen_.set_cursor(static_cast<uint8_t>(cursor_column_), LineRow);
        screen_.put_glyph(byte);
        line[cursor_pos_] = byte;
        // Tested before the cursor steps on: at the end 5 and 5 become 6 and 6, while inside the
        // line only the cursor moves.
        if (at_end()) ++line_end_;
        ++cursor_pos_;
        line[line_end_] = 0;
        // The character is in the line before it is sent, so a line finished from the busy prompt
        // includes it.
        output_.print_and_advance(byte);
    } else {
        const uint8_t size = slot ? CommandMarkerSize : 1;
        // The ranges overlap and the bytes move right, so the copy runs from the end. For a marker
        // at 2 in a line of 5, bytes 2 to 4 go to 5 to 7.
        std::copy_backward(line + cursor_pos_, line + line_end_, line + line_end_ + size);
        line_end_ = static_cast<uint8_t>(line_end_ + size);
        line[line_end_] = 0;
        if (slot) {
            line[cursor_pos_] = CommandMarkerByte;
            line[cursor_pos_ + 1] = *slot;
            line[cursor_pos_ + 2] = CommandMarkerByte;
            cursor_pos_ = static_cast<uint8_t>(cursor_pos_ + size);
        } else {
            screen_.set_cursor(static_cast<uint8_t>(cursor_column_), LineRow);
            screen_.put_glyph(byte);
            line[cursor_pos_] = byte;
            ++cursor_pos_;
            // The paper gets only a blank here; the character itself is sent by print_line.
            output_.head_right();
        }
    }
    ++cursor_column_;
    if (cursor_column_ > LastColumn) {
        scroll_right();
        return LoopEntry::FullRedraw;
    }
    return LoopEntry::RedrawFromCursor;
}

// Closes the gap left by the item at pos; cursor, screen and head are left to the caller. Other
// markers stay valid because delete_command shifts pool offsets but keeps slot numbers.
void TypingEngine::remove_item(uint8_t pos) {
    uint8_t* line = line_buffer_.data();
    const uint8_t size = static_cast<uint8_t>(step_forward(pos) - pos);
    // The slot number must be read before the copy below overwrites the marker.
    if (is_command(line, pos, line_end_)) commands_.delete_command(line[pos + 1]);
    std::copy(line + pos + size, line + line_end_, line + pos);
    line_end_ = static_cast<uint8_t>(line_end_ - size);
    line[line_end_] = 0;
}

// Does not draw: the caller must ask for a full redraw. It is meant for a cursor just past
// LastColumn, so the column stays valid after the subtraction.
void TypingEngine::scroll_right() {
    window_start_ = advance(window_start_, ScrollItems);
    compute_reference_position();
    cursor_column_ = static_cast<uint16_t>(cursor_column_ - ScrollItems);
}

void TypingEngine::scroll_left() {
    uint8_t pos = window_start_;
    for (uint8_t i = 0; i < ScrollItems && pos > 0; ++i) pos = step_back(pos);
    // The window must not start after the cursor, or the cursor would be off screen.
    window_start_ = std::min(pos, cursor_pos_);
    cursor_column_ = items_between(window_start_, cursor_pos_);
    compute_reference_position();
    // Unlike scroll_right, this draws at once, so move_left has no scroll to report.
    draw_rows();
}

// The previous line's character at the paper column of the window's first item: as many
// characters in as the line has before the window, commands counting none.
void TypingEngine::compute_reference_position() {
    uint16_t characters = 0;
    for (uint8_t pos = 0; pos < window_start_; pos = step_forward(pos)) {
        if (!is_command(line_buffer_.data(), pos, line_end_)) ++characters;
    }
    // With 2 characters before the window and a previous line of marker, 'x', 'y', 'z', the marker
    // is passed, 'x' and 'y' use up the count and pos stops at 5, on 'z'. A shorter previous line
    // gives previous_length_, and row 0 stays blank.
    uint8_t pos = 0;
    for (; pos < previous_length_; pos = step_over(previous_line_.data(), pos, previous_length_)) {
        if (is_command(previous_line_.data(), pos, previous_length_)) continue;
        if (characters == 0) break;
        --characters;
    }
    reference_position_ = pos;
}

// ---- head and cursor moves ----

bool TypingEngine::move_right() {
    // Needs an item at the cursor: at the line's end the column and head would move on while
    // cursor_pos_ stayed. The result is true when the window scrolled and both rows need drawing.
    ++cursor_column_;
    if (!is_command(line_buffer_.data(), cursor_pos_, line_end_)) output_.head_right();
    cursor_pos_ = step_forward(cursor_pos_);
    if (cursor_column_ <= LastColumn) return false;
    scroll_right();
    return true;
}

void TypingEngine::move_left() {
    // Steps first, so that the test below looks at the item being passed over. The cursor must not
    // be at 0, where there is nothing to pass.
    cursor_pos_ = step_back(cursor_pos_);
    if (!is_command(line_buffer_.data(), cursor_pos_, line_end_)) output_.head_left();
    --cursor_column_;
    // From column 0 the decrement leaves no usable column; the cursor is then before the window,
    // and scroll_left counts the column afresh.
    if (cursor_pos_ < window_start_) scroll_left();
}

// Goes no further than the last visible column, so the window never has to scroll.
void TypingEngine::window_right_edge() {
    while (cursor_column_ < LastColumn && !at_end()) {
        if (!is_command(line_buffer_.data(), cursor_pos_, line_end_)) output_.head_right();
        ++cursor_column_;
        cursor_pos_ = step_forward(cursor_pos_);
    }
}

void TypingEngine::window_left_edge() {
    while (cursor_pos_ > window_start_) {
        cursor_pos_ = step_back(cursor_pos_);
        if (!is_command(line_buffer_.data(), cursor_pos_, line_end_)) output_.head_left();
    }
    cursor_column_ = 0;
}

// ---- whole lines ----

void TypingEngine::end_of_line() {
    while (!at_end()) {
        if (!is_command(line_buffer_.data(), cursor_pos_, line_end_)) output_.head_right();
        cursor_pos_ = step_forward(cursor_pos_);
    }
    const uint16_t items = items_between(0, line_end_);
    // A line four items longer than EndOfLineItems starts its window four items in; a shorter one
    // is shown from its start. Either way at least ScrollItems columns stay free before typing
    // scrolls.
    window_start_ = advance(0, items > EndOfLineItems ? items - EndOfLineItems : 0);
    cursor_column_ = items_between(window_start_, line_end_);
    compute_reference_position();
}

void TypingEngine::start_of_line() {
    window_start_ = cursor_pos_ = 0;
    reference_position_ = 0;
    cursor_column_ = 0;
    output_.head_column = 1;
    // One carriage return takes the head to the margin from anywhere, instead of a head_left for
    // each character.
    output_.carriage_return();
}

void TypingEngine::print_line() {
    output_.carriage_return();
    if (line_end_ != 0) {
        // Must come before reset_line, which clears the line and its commands. An empty line is
        // not saved, so the previous line stays available.
        save_line();
        // In character mode the characters are already on paper, so only the return and line feed
        // are sent.
        if (!character_mode()) {
            for (uint8_t pos = 0; pos < line_end_; pos = step_forward(pos)) {
                if (is_command(line_buffer_.data(), pos, line_end_)) {
                    commands_.send_command(line_buffer_[pos + 1]);
                } else {
                    output_.put_printer_byte(line_buffer_[pos]);
                }
            }
            output_.carriage_return();
        }
    }
    output_.line_feed();
    reset_line();
}

// A change of mode, category or port ends the line in progress; a change in other settings alone
// leaves it open.
bool TypingEngine::finishes_line(const CurrentSettings& from, const CurrentSettings& to) {
    return to.mode != from.mode || to.category != from.category || to.port != from.port;
}

void TypingEngine::finish_line(bool old_printer_takes_no_bytes) {
    if (line_end_ == 0) return;
    // The characters are already on the old printer's paper, so the line is only kept as the
    // previous one. Outside character mode nothing but blanks was sent for them, and print_line
    // sends the line in full to the printer now set.
    if (character_mode() && old_printer_takes_no_bytes) {
        save_line();
        reset_line();
        return;
    }
    print_line();
}

void TypingEngine::before_settings_change(const CurrentSettings& next) {
    // The old port is still open here, so the old printer can finish its own line.
    if (finishes_line(state_.current_settings, next)) finish_line(false);
}

namespace {

// Hears whether the dialog completed, and does nothing before the change: the old printer takes
// no bytes.
struct CompletionWatch final : SettingsChange {
    std::optional<CurrentSettings> next;
    void before_settings_change(const CurrentSettings& n) override { next = n; }
};

}  // namespace

void TypingEngine::setup_at_busy_prompt() {
    if (setup_dialog_ == nullptr) return;
    CompletionWatch watch;
    // The watch is passed instead of this engine, whose before_settings_change would print to the
    // printer that is busy.
    setup_dialog_->run_setup_dialog(&watch);
    // A chain completed whose port or settings file then failed is put back: not completed.
    if (watch.next && *watch.next == state_.current_settings) {
        // Has to come first, because carry_on does not return.
        keyboard_.release_held_keys();
        output_.frame().carry_on();
    }
    // The dialog took over the screen. Refresh also writes on row 23, and busy_prompt draws its
    // prompt there again afterwards.
    draw_rows();
    refresh();
}

void TypingEngine::carry_on_with_new_settings() {
    // typing_state still names the old mode, as finish_line needs.
    if (line_end_ == 0) reset_line();
    else finish_line(true);
    state_.typing_state = typing_state_for(state_.current_settings.mode);
}

void TypingEngine::save_line() {
    previous_length_ = line_end_;
    std::fill(std::copy_n(line_buffer_.begin(), line_end_, previous_line_.begin()), previous_line_.end(), 0);
    // Markers hold only slot numbers, so the saved line is meaningful only with the command set it
    // was typed with.
    commands_.save_commands();
}

// Replaces the current line and its commands with copies, so the same line can be recalled again.
// With no previous line the result is an empty line.
void TypingEngine::recall_previous_line() {
    commands_.restore_commands();
    std::copy_n(previous_line_.begin(), previous_length_, line_buffer_.begin());
    line_end_ = previous_length_;
    line_buffer_[line_end_] = 0;
    window_start_ = cursor_pos_ = 0;
    reference_position_ = 0;
    cursor_column_ = 0;
    output_.head_column = 1;
    output_.carriage_return();
}

}  // namespace ks
