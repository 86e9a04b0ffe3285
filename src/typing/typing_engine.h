// The typing engine: the line on rows 0 and 1, the print head kept at the cursor, and every
// key of a typing run, in line mode and in character mode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "editor/field_editor.h"
#include "keyboard/key_codes.h"
#include "keyboard/key_table.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "settings/current_settings.h"
#include "typing/line_view.h"
#include "typing/printer_commands.h"
#include "typing/printer_output.h"
#include "typing/setup_dialog.h"

namespace ks {

// The line holds at most this many bytes before an insertion is refused; a command inserted
// at 197 bytes makes it 200.
inline constexpr uint8_t LineLimit = 198;
inline constexpr uint8_t LineBufferSize = 201;  // 200 bytes and the 0 byte
inline constexpr uint8_t PreviousLineSize = 200;
inline constexpr uint16_t LastColumn = 78;  // row 1 shows items in columns 0 to 78
inline constexpr uint8_t ScrollItems = 10;

class TypingEngine final : public SettingsChange, public BusyPromptSetup {
public:
    TypingEngine(Screen& screen, Keyboard& keyboard, PrinterOutput& output, FieldEditor& editor, SharedState& state);

    // The dialog behind the Setup key; without one the key is refused like an unbound key.
    void set_setup_dialog(SetupDialog* dialog) { setup_dialog_ = dialog; }

    // Runs until Exit or Cancel; typing_state and the status screen are set up by the caller.
    void typing_loop();

    // Whether going from the settings from to the settings to finishes the line: another
    // mode, category or port.
    static bool finishes_line(const CurrentSettings& from, const CurrentSettings& to);
    // Finishes the line before a change of mode, category or port applies, so that nothing
    // typed is lost, struck twice or put where the new setting does not expect it. In line
    // mode the line is printed as Enter prints it; in character mode it is already on paper,
    // and only the carriage return and the line feed of Enter are sent. Either way it becomes
    // the previous line and an empty line follows, the head at the margin. typing_state must
    // still name the old mode. Called while the old settings are in force; when the old
    // printer takes no bytes, call it after the change instead: a line-mode line then goes to
    // the new printer from a carriage return, and a character-mode line sends nothing but the
    // carriage return that puts the new printer's head at the margin (so a dialog run while
    // the printer is busy goes without the hook, and its caller finishes the line after it
    // when finishes_line(before, after)). An empty line is left alone.
    void finish_line(bool old_printer_takes_no_bytes);
    // The completed dialog's hook: finishes the line on the old settings when next needs it.
    void before_settings_change(const CurrentSettings& next) override;
    // Setup at the busy prompt: the dialog, whose old printer takes no bytes. Not completed:
    // the typing rows are drawn again and the prompt comes back. Completed: the run goes on
    // with the new settings (carry_on_with_new_settings).
    void setup_at_busy_prompt() override;

    // The line and its commands, to look at.
    LineView line_view() const {
        return {line_buffer_,         line_end_,
                window_start_,        cursor_pos_,
                cursor_column_,       std::span<const uint8_t>(previous_line_).first(previous_length_),
                commands_.commands(), commands_.saved_commands()};
    }

private:
    // Where a key handler hands back to the loop.
    enum class LoopEntry : uint8_t { FullRedraw, RedrawFromCursor, Refresh, ReadKey, Leave };
    using KeyHandler = LoopEntry (TypingEngine::*)();
    static const KeyTableEntry<KeyHandler>* engine_key_table();

    bool character_mode() const { return state_.typing_state == TypingCharacter; }

    // Items: one byte each, or a CommandMarker of three bytes, in both modes. Positions that
    // walk the line are always reached from its start, so they stay on item boundaries.
    bool is_command(const uint8_t* buffer, uint8_t pos, uint8_t end) const;
    uint8_t step_over(const uint8_t* buffer, uint8_t pos, uint8_t end) const;
    uint8_t step_forward(uint8_t pos) const;  // over the item at pos, never past line_end
    uint8_t step_back(uint8_t pos) const;     // to the start of the item before pos
    uint8_t align_down(uint8_t pos) const;    // the last item boundary at or before pos
    uint8_t advance(uint8_t pos, uint16_t items) const;
    uint16_t items_between(uint8_t from, uint8_t to) const;
    bool at_end() const { return cursor_pos_ == line_end_; }

    // The loop's entry points.
    void draw_rows();
    void draw_line_from(uint8_t pos, uint16_t column);
    void draw_item(const uint8_t* buffer, uint8_t pos, uint8_t end);
    void redraw_from_cursor();
    void refresh();
    LoopEntry read_key();

    void reset_line();
    // After a completed Setup at the busy prompt: the line that was in hand goes to the new
    // settings whole, from a carriage return (an empty one is a carriage return).
    void carry_on_with_new_settings();
    void run_loop();
    LoopEntry insert_item(uint8_t byte, std::optional<uint8_t> slot = std::nullopt);
    void remove_item(uint8_t pos);
    void scroll_right();
    void scroll_left();
    void compute_reference_position();
    void end_of_line();
    void start_of_line();
    void print_line();
    void save_line();
    void recall_previous_line();

    // Head and cursor moves shared by several keys. move_right tells whether the window
    // scrolled.
    bool move_right();
    void move_left();
    void window_right_edge();
    void window_left_edge();

    // The handlers of EngineKeyTable.
    LoopEntry key_left();
    LoopEntry key_right();
    LoopEntry key_up();
    LoopEntry key_down();
    LoopEntry key_ctrl_pgdn();
    LoopEntry key_ctrl_end();
    LoopEntry key_backspace();
    LoopEntry key_del();
    LoopEntry key_end();
    LoopEntry key_pgdn();
    LoopEntry key_start_of_line();
    LoopEntry key_pgup();
    LoopEntry key_home();
    LoopEntry key_move();
    LoopEntry key_format();
    LoopEntry key_exit();
    LoopEntry key_enter();
    LoopEntry key_alt_minus();
    LoopEntry key_setup();
    LoopEntry do_printer_command();

    Screen& screen_;
    Keyboard& keyboard_;
    PrinterOutput& output_;
    SharedState& state_;
    SetupDialog* setup_dialog_ = nullptr;
    PrinterCommands commands_;

    std::array<uint8_t, LineBufferSize> line_buffer_{};
    uint8_t window_start_ = 0;
    uint8_t cursor_pos_ = 0;
    uint8_t line_end_ = 0;
    uint16_t cursor_column_ = 0;
    std::array<uint8_t, PreviousLineSize> previous_line_{};
    uint8_t previous_length_ = 0;
    uint8_t reference_position_ = 0;
    bool loop_started_ = false;  // the run's first carriage return was begun
};

}  // namespace ks
