// Printer output: every byte of the typing engine goes through put_printer_byte; the head
// motions send the current category's control strings and keep head_column.
#pragma once

#include <array>
#include <cstdint>

#include "keyboard/keyboard.h"
#include "ports/ports.h"
#include "screen/screen.h"
#include "settings/current_settings.h"
#include "typing/typing_frame.h"

namespace ks {

// The busy prompt's Setup key: the typing engine runs the setup dialog there.
class BusyPromptSetup {
public:
    // Runs the setup dialog at the busy prompt. Returns when it was not completed, with the
    // typing screen drawn again; when it completed, the typing run goes on with the new
    // settings (TypingFrame::carry_on) and this does not return.
    virtual void setup_at_busy_prompt() = 0;

protected:
    ~BusyPromptSetup() = default;
};

class PrinterOutput {
public:
    // ports is only kept, not used, here: it may be constructed after this object.
    PrinterOutput(Screen& screen, Keyboard& keyboard, Ports& ports, const CurrentSettings& settings,
                  TypingFrame& frame);

    // Returns when the printer has taken the byte; does not return when the user ends the
    // typing run at the busy prompt.
    void put_printer_byte(uint8_t byte);
    // Sends control string 0 to 4 of the current category, up to its terminating 0.
    void send_control_string(int index);
    void head_left();                      // control string 0; head_column - 1; nothing at the margin
    void head_right();                     // a blank, control string 4; head_column + 1
    void print_and_advance(uint8_t byte);  // the byte, head_column + 1, control string 4
    void carriage_return();                // control string 1
    void line_feed();                      // control string 2
    void reverse_line_feed();              // control string 3
    // Shows the busy prompt on row 23 and waits: returns for Enter, ends the typing run for
    // Exit or Cancel, opens the setup dialog for Setup (when one is given). Keys typed before
    // it was shown are held for the typing after it.
    void busy_prompt();
    void set_busy_prompt_setup(BusyPromptSetup* setup) { setup_ = setup; }

    TypingFrame& frame() { return frame_; }

    // The print-head column, 1 at the left margin. It follows what was sent, not what the
    // printer did.
    uint16_t head_column = 1;

    // The output staging area that write_to_printer reads from its start; while typing only
    // its first byte is used.
    std::array<uint8_t, 256> staging{};

private:
    // Exit or Cancel at the prompt: nothing more is sent and the held keys are dropped.
    [[noreturn]] void end_typing_run();

    Screen& screen_;
    Keyboard& keyboard_;
    Ports& ports_;
    const CurrentSettings& settings_;
    TypingFrame& frame_;
    BusyPromptSetup* setup_ = nullptr;
    // Enter at the busy prompt was pressed and its byte is not yet taken.
    bool retrying_ = false;
};

}  // namespace ks
