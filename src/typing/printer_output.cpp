#include "typing/printer_output.h"

#include "keyboard/key_codes.h"
#include "settings/categories.h"

namespace ks {

namespace {

// Row 23: cleared, then the prompt; bold parts between 1Dh and 1Ch, the rest normal.
// clang-format off
constexpr char BusyPromptScript[] =
    "\x10\x00\x17\x0B\x13"
    "\x1D" "*PRINTER BUSY*" "\x1C" " Press "
    "\x1D" "ENTER" "\x1C" " to Continue, "
    "\x1D" "EXIT" "\x1C" " or "
    "\x1D" "CANCEL" "\x1C" " to Quit";
// clang-format on

// Row 23 cleared: cursor to (0, 23), blank to the end of the row.
constexpr char ClearRow23Script[] = "\x10\x00\x17\x0B";

constexpr uint8_t Blank = 0x20;

}  // namespace

PrinterOutput::PrinterOutput(Screen& screen, Keyboard& keyboard, Ports& ports, const CurrentSettings& settings,
                             TypingFrame& frame)
    : screen_(screen), keyboard_(keyboard), ports_(ports), settings_(settings), frame_(frame) {}

void PrinterOutput::put_printer_byte(uint8_t byte) {
    for (;;) {
        staging[0] = byte;
        if (ports_.write_to_printer(1).ok()) {
            ports_.printer_wait_count = 0;
            retrying_ = false;
            keyboard_.release_held_keys();
            return;
        }
        // The port gave up. Outside a typing run there is no run to end, so nobody is asked
        // and the byte is dropped.
        if (!frame_.active()) {
            ports_.printer_wait_count = 0;
            return;
        }
        busy_prompt();
    }
}

void PrinterOutput::send_control_string(int index) {
    if (index < 0 || index >= static_cast<int>(settings_.category->control.size())) return;
    for (const char* p = settings_.category->control[index]; *p != 0; ++p) {
        put_printer_byte(static_cast<uint8_t>(*p));
    }
}

void PrinterOutput::head_left() {
    // A head at the left margin cannot move further left.
    if (head_column <= 1) return;
    send_control_string(control_string::HeadLeft);
    --head_column;
}

void PrinterOutput::head_right() {
    put_printer_byte(Blank);
    send_control_string(control_string::AfterMoveRight);
    ++head_column;
}

void PrinterOutput::print_and_advance(uint8_t byte) {
    put_printer_byte(byte);
    ++head_column;
    send_control_string(control_string::AfterMoveRight);
}

void PrinterOutput::carriage_return() { send_control_string(control_string::CarriageReturn); }
void PrinterOutput::line_feed() { send_control_string(control_string::LineFeed); }
void PrinterOutput::reverse_line_feed() { send_control_string(control_string::ReverseLineFeed); }

void PrinterOutput::busy_prompt() {
    ports_.printer_wait_count = 0;
    screen_.draw_script(BusyPromptScript);
    // The keys typed before the prompt was shown wait for the typing that follows it, but a
    // quit typed while an Enter at the prompt was being retried is the answer to this prompt.
    const std::size_t typed_before = keyboard_.hold_typed_keys();
    if (retrying_ && keyboard_.holds_since(typed_before, key::Exit, key::Cancel)) end_typing_run();
    for (;;) {
        const KeyCode key = keyboard_.get_key();
        if (key == key::Enter) {
            screen_.draw_script(ClearRow23Script);
            retrying_ = true;
            return;
        }
        if (key == key::Exit || key == key::Cancel) end_typing_run();
        // Setup is the way to another printer when this one is not there. A dialog that was
        // not completed brings the prompt back.
        if (key == key::Setup && setup_ != nullptr && frame_.can_carry_on()) {
            retrying_ = false;
            setup_->setup_at_busy_prompt();
            screen_.draw_script(BusyPromptScript);
        }
        // Every other key is dropped without a beep.
    }
}

void PrinterOutput::end_typing_run() {
    retrying_ = false;
    keyboard_.drop_held_keys();
    frame_.abort_typing_run();
}

}  // namespace ks
