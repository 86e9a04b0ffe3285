// Printer output: every byte of the typing engine goes through put_printer_byte; the head
// motions send the current category's control strings and keep head_column.
#pragma once

#include <array>
#include <cstdint>

#include "control/current_settings.h"
#include "control/typing_frame.h"
#include "keyboard/keyboard.h"
#include "ports/ports.h"
#include "screen/screen.h"

namespace ks {

class PrinterOutput {
public:
    PrinterOutput(Screen& screen, Keyboard& keyboard, Ports& ports, const CurrentSettings& settings,
                  TypingFrame& frame);

    // Returns when the printer has taken the byte; does not return when the user ends the
    // typing run at the busy prompt.
    void put_printer_byte(uint8_t byte);
    void send_control_string(int index);
    void head_left();
    void head_right();
    void print_and_advance(uint8_t byte);
    void carriage_return();
    void line_feed();
    void reverse_line_feed();
    void busy_prompt();

    // The print-head column, 1 at the left margin.
    uint16_t head_column = 1;

    // The output staging area that write_to_printer reads from its start.
    std::array<uint8_t, 256> staging{};
};

}  // namespace ks
