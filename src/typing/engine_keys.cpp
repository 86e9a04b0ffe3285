// EngineKeyTable and its handlers. Each handler ends at one of the loop's entry points; the
// keys that differ in character mode ask the typing state themselves.
#include <array>

#include "typing/typing_engine.h"

namespace ks {

const KeyTableEntry<TypingEngine::KeyHandler>* TypingEngine::engine_key_table() {
    using E = TypingEngine;
    // clang-format off
    static constexpr std::array<KeyTableEntry<KeyHandler>, 20 + 1> EngineKeyTable{{
        // function                     handler
        {key_low(key::Left),           &E::key_left},
        {key_low(key::Right),          &E::key_right},
        {key_low(key::Up),             &E::key_up},
        {key_low(key::Down),           &E::key_down},
        {key_low(key::CtrlPgDn),       &E::key_ctrl_pgdn},
        {key_low(key::CtrlEnd),        &E::key_ctrl_end},
        {key_low(key::Backspace),      &E::key_backspace},
        {key_low(key::Del),            &E::key_del},
        {key_low(key::End),            &E::key_end},
        {key_low(key::PgDn),           &E::key_pgdn},
        {key_low(key::StartOfLine),    &E::key_start_of_line},
        {key_low(key::PgUp),           &E::key_pgup},
        {key_low(key::Home),           &E::key_home},
        {key_low(key::Move),           &E::key_move},
        {key_low(key::Format),         &E::key_format},
        {key_low(key::Exit),           &E::key_exit},
        {key_low(key::Cancel),         &E::key_exit},
        {key_low(key::Enter),          &E::key_enter},
        {key_low(key::AltMinus),       &E::key_alt_minus},
        {key_low(key::Setup),          &E::key_setup},
        {KeyTableEnd,                  nullptr},
    }};
    // clang-format on
    static_assert(EngineKeyTable.size() == 20 + 1);
    return EngineKeyTable.data();
}

TypingEngine::LoopEntry TypingEngine::key_left() {
    if (cursor_pos_ == 0) return LoopEntry::ReadKey;
    move_left();
    return LoopEntry::Refresh;
}

TypingEngine::LoopEntry TypingEngine::key_right() {
    if (at_end()) return LoopEntry::ReadKey;
    return move_right() ? LoopEntry::FullRedraw : LoopEntry::Refresh;
}

TypingEngine::LoopEntry TypingEngine::key_up() {
    output_.reverse_line_feed();
    return LoopEntry::Refresh;
}

TypingEngine::LoopEntry TypingEngine::key_down() {
    output_.line_feed();
    return LoopEntry::Refresh;
}

TypingEngine::LoopEntry TypingEngine::key_ctrl_pgdn() {
    reset_line();
    return LoopEntry::FullRedraw;
}

TypingEngine::LoopEntry TypingEngine::key_ctrl_end() {
    if (character_mode()) return LoopEntry::RedrawFromCursor;
    for (uint8_t pos = cursor_pos_; pos < line_end_; pos = step_forward(pos)) {
        if (is_command(line_buffer_.data(), pos, line_end_)) commands_.delete_command(line_buffer_[pos + 1]);
    }
    line_end_ = cursor_pos_;
    line_buffer_[line_end_] = 0;
    return LoopEntry::RedrawFromCursor;
}

TypingEngine::LoopEntry TypingEngine::key_backspace() {
    if (character_mode()) return key_left();
    if (cursor_pos_ == 0) return LoopEntry::ReadKey;
    const uint8_t pos = step_back(cursor_pos_);
    const bool character = !is_command(line_buffer_.data(), pos, line_end_);
    remove_item(pos);
    cursor_pos_ = pos;
    if (character) output_.head_left();
    --cursor_column_;
    if (cursor_pos_ < window_start_) scroll_left();
    return LoopEntry::RedrawFromCursor;
}

TypingEngine::LoopEntry TypingEngine::key_del() {
    if (character_mode()) return key_right();
    if (at_end()) return LoopEntry::ReadKey;
    remove_item(cursor_pos_);
    return LoopEntry::RedrawFromCursor;
}

TypingEngine::LoopEntry TypingEngine::key_end() {
    end_of_line();
    return LoopEntry::FullRedraw;
}

TypingEngine::LoopEntry TypingEngine::key_pgdn() {
    window_right_edge();
    return LoopEntry::Refresh;
}

TypingEngine::LoopEntry TypingEngine::key_start_of_line() {
    start_of_line();
    return LoopEntry::FullRedraw;
}

TypingEngine::LoopEntry TypingEngine::key_pgup() {
    window_left_edge();
    return LoopEntry::Refresh;
}

// Home, then Left or Right: the edge of the window; Home, Home, then Left or Right: the
// start or the end of the line. Any other key drops the sequence.
TypingEngine::LoopEntry TypingEngine::key_home() {
    const KeyCode second = keyboard_.get_key();
    if (second == key::Left) return key_pgup();
    if (second == key::Right) return key_pgdn();
    if (second == key::Home) {
        const KeyCode third = keyboard_.get_key();
        if (third == key::Left) return key_start_of_line();
        if (third == key::Right) return key_end();
    }
    return LoopEntry::ReadKey;
}

TypingEngine::LoopEntry TypingEngine::key_move() {
    recall_previous_line();
    return LoopEntry::FullRedraw;
}

TypingEngine::LoopEntry TypingEngine::key_format() { return do_printer_command(); }

TypingEngine::LoopEntry TypingEngine::key_exit() { return LoopEntry::Leave; }

TypingEngine::LoopEntry TypingEngine::key_enter() {
    print_line();
    return LoopEntry::FullRedraw;
}

TypingEngine::LoopEntry TypingEngine::key_alt_minus() { return insert_item('-'); }

TypingEngine::LoopEntry TypingEngine::key_setup() {
    if (setup_dialog_ == nullptr) {
        keyboard_.beep();
        return LoopEntry::Refresh;
    }
    // A change of mode, category or port finishes the line before it applies
    // (before_settings_change), so the run goes on with an empty line, the head at the margin.
    setup_dialog_->run_setup_dialog(this);
    state_.typing_state = typing_state_for(state_.current_settings.mode);
    return LoopEntry::FullRedraw;
}

// Format: in line mode the command goes into the line at the cursor; in character mode it is
// sent at once, without taking a slot of the line's table.
TypingEngine::LoopEntry TypingEngine::do_printer_command() {
    if (character_mode()) {
        commands_.send_command_at_once();
        return LoopEntry::FullRedraw;
    }
    // A full line has no room for the marker: refused before the prompt asks for the command.
    if (line_end_ >= LineLimit) {
        keyboard_.beep();
        return LoopEntry::Refresh;
    }
    const std::optional<uint8_t> slot = commands_.enter_command();
    if (slot) insert_item(CommandMarkerByte, slot);
    return LoopEntry::FullRedraw;
}

}  // namespace ks
