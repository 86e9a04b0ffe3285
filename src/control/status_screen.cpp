#include "control/status_screen.h"

#include <array>

#include "control/port_names.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

constexpr uint8_t ValueColumn = 20;

struct HelpRow {
    uint8_t row;
    const char* key;
    const char* action;
};

// The function-key table, normal attribute; its heading stands on row 8.
// clang-format off
constexpr std::array<HelpRow, 5> HelpRows{{
    // row  column 0        column 20
    {  10,  "Move",         "Retrieve the Previous Line for Editing"},
    {  11,  "Format",       "Do a Printer Command"},
    {  12,  "Enter",        "Print the Line"},
    {  13,  "Exit/Cancel",  "Exit Without Printing"},
    {  14,  "Setup",        "Setup New Printer Selection"},
}};
// clang-format on
static_assert(HelpRows.size() == 5);

// The values of the SerialSettings fields, by the value of each field's bits.
// clang-format off
constexpr std::array<const char*, 8> BaudRates{{
    // bits 7-5:  0      1      2      3      4       5       6       7
                  "110", "150", "300", "600", "1200", "2400", "4800", "9600",
}};
constexpr std::array<const char*, 4> Parities{{
    // bits 4-3:  00      01     10      11
                  "None", "Odd", "None", "Even",
}};
constexpr std::array<const char*, 2> StopBits{{
    // bit 2:     0        1
                  "1 Bit", "2 Bits",
}};
constexpr std::array<const char*, 2> WordLengths{{
    // bit 0:     0         1
                  "7 Bits", "8 Bits",
}};
constexpr std::array<const char*, 2> XonXoff{{
    // bit 1:     0     1
                  "No", "Yes",
}};
// clang-format on
static_assert(BaudRates.size() == 8 && Parities.size() == 4);
static_assert(StopBits.size() == 2 && WordLengths.size() == 2 && XonXoff.size() == 2);

// A label in bold at column 0 of the row, then the value in the normal attribute at column 20.
void draw_field(Screen& screen, uint8_t row, const char* label, const char* value) {
    screen.set_cursor(0, row);
    screen.draw_byte(script::BoldOn);
    screen.draw_script(label);
    screen.draw_byte(script::BoldOff);
    screen.set_cursor(ValueColumn, row);
    screen.draw_script(value);
}

}  // namespace

void draw_status_screen(Screen& screen, const CurrentSettings& settings, uint8_t mode) {
    screen.draw_script(
        "\x10\x00\x08\x1D"
        "Function Key"
        "\x10\x14\x08"
        "Action"
        "\x1C");
    for (const HelpRow& help : HelpRows) {
        screen.set_cursor(0, help.row);
        screen.draw_script(help.key);
        screen.set_cursor(ValueColumn, help.row);
        screen.draw_script(help.action);
    }
    draw_field(screen, 16, "Selected Printer", settings.category->name);
    draw_field(screen, 17, "Port", port_name(settings.port));
    // The title names the mode the typing run uses, by the same bit (bit 0 set: character
    // mode), so that a hand-made mode byte such as 3 or 0 is not shown as the other mode.
    screen.draw_script(typing_state_for(mode) == TypingCharacter ? "\x10\x00\x06\x1D"
                                                                   "Character Keystrike Printing"
                                                                   "\x1C"
                                                                 : "\x10\x00\x06\x1D"
                                                                   "Line Keystrike Printing"
                                                                   "\x1C");
    if (is_serial_port(settings.port)) draw_serial_settings(screen, settings.serial);
}

void draw_serial_settings(Screen& screen, uint8_t serial) {
    draw_field(screen, 18, "Baud Rate", BaudRates[serial >> 5]);
    draw_field(screen, 19, "Parity", Parities[(serial >> 3) & 0x03]);
    draw_field(screen, 20, "Stop Bits", StopBits[(serial >> 2) & 0x01]);
    draw_field(screen, 21, "Word Length", WordLengths[serial & 0x01]);
    draw_field(screen, 22, "XON/XOFF", XonXoff[(serial >> 1) & 0x01]);
}

}  // namespace ks
