// The screen script interpreter, through which every character reaches the screen, and the
// screen operations the other parts share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace ks {

inline constexpr uint8_t NormalAttribute = 0x07;
inline constexpr uint8_t ReverseAttribute = 0x70;
inline constexpr uint8_t BoldBit = 0x08;
inline constexpr uint8_t ScreenColumns = 80;
inline constexpr uint8_t ScreenRows = 25;

// parse_number's results: the value (modulo 65536), the index of the first byte that is not a
// digit, and whether the text began with a digit.
struct ParsedNumber {
    uint16_t value = 0;
    std::size_t end = 0;
    bool ok = false;
};

ParsedNumber parse_number(const uint8_t* text);
inline ParsedNumber parse_number(const char* text) { return parse_number(reinterpret_cast<const uint8_t*>(text)); }

enum class ScreenAction : uint8_t;

class Screen {
public:
    explicit Screen(Machine& machine) : machine_(machine) {}

    // The attribute used for characters; global, kept from one script to the next.
    uint8_t current_attribute = NormalAttribute;

    void draw_script(const uint8_t* script);
    void draw_script(const char* script) { draw_script(reinterpret_cast<const uint8_t*>(script)); }
    void draw_byte(uint8_t byte);
    void put_glyph(uint8_t byte);
    // Blanks the rectangle between the two columns and the two rows (inclusive, either order)
    // with attribute 07h; the cursor does not move.
    void clear_rectangle(uint8_t column_a, uint8_t column_b, uint8_t row_a, uint8_t row_b);
    void write_number(uint16_t value);
    // Waits n hundredths of a second by the DOS clock; n below 6000.
    void pause_hundredths(uint16_t n);

    void set_cursor(uint8_t column, uint8_t row) { machine_.video_set_cursor({row, column}); }
    CursorPosition cursor() { return machine_.video_get_cursor(); }

private:
    void perform(ScreenAction action);

    Machine& machine_;
};

}  // namespace ks
