/*
 * Interprets script bytes as cursor moves, blanking, attribute changes or characters, and carries
 * them out through the machine's video calls. Each byte is looked up in a control table; a byte
 * without an entry is drawn at the cursor in the current attribute. That attribute carries over
 * between calls, while the cursor is kept by the machine and read back before relative moves.
 * Number output shares the character path, and the clock wait and the number parser draw nothing.
 */
#include "screen/screen.h"

#include <array>

#include "screen/script_bytes.h"

namespace ks {

// The header declares this enum without its values, so the list can change here alone.
enum class ScreenAction : uint8_t {
    Home,
    ColumnZero,
    NextRow,
    ClearToEnd,
    ClearScreen,
    CursorLeft,
    Position,
    KeepIntensity,
    Brighten,
    BoldOff,
    BoldOn,
    Reverse,
    Normal,
};

namespace {

struct ControlEntry {
    uint8_t byte;
    ScreenAction action;
};

// The control table: a byte and its action, ended by FFh (so FFh is always a character).
using A = ScreenAction;
// clang-format off
constexpr std::array<ControlEntry, 14> ControlTable{{
    // byte                   action
    {script::Home,          A::Home},
    {script::Return,        A::ColumnZero},
    {script::LineFeed,      A::NextRow},
    {script::ClearToEnd,    A::ClearToEnd},
    {script::ClearScreen,   A::ClearScreen},
    {script::CursorLeft,    A::CursorLeft},
    {script::Position,      A::Position},
    {script::KeepIntensity, A::KeepIntensity},
    {script::Brighten,      A::Brighten},
    {script::BoldOff,       A::BoldOff},
    {script::BoldOn,        A::BoldOn},
    {script::Reverse,       A::Reverse},
    {script::Normal,        A::Normal},
    {0xFF,                  A::Normal},  // end of table
}};
// clang-format on
static_assert(ControlTable.size() == 13 + 1);

// The end test comes before the match, so the last entry's action is never performed and FFh gives
// nullptr like an ordinary character.
const ControlEntry* find_control(uint8_t byte) {
    for (const ControlEntry& entry : ControlTable) {
        if (entry.byte == 0xFF) return nullptr;
        if (entry.byte == byte) return &entry;
    }
    return nullptr;
}

}  // namespace

void Screen::draw_script(const uint8_t* script) {
    for (const uint8_t* p = script; *p != 0; ++p) {
        const ControlEntry* entry = find_control(*p);
        if (entry == nullptr) {
            put_glyph(*p);
        } else if (entry->action == ScreenAction::Position) {
            // The two parameter bytes may be 0 without ending the script.
            set_cursor(p[1], p[2]);
            // Skips column and row; the loop's own step then passes the second one. 10h 05h 00h
            // goes to column 5, row 0, and both bytes must be present.
            p += 2;
        } else {
            perform(entry->action);
        }
    }
}

// Unlike in a script, byte 0 ends nothing here: it has no table entry and is drawn.
void Screen::draw_byte(uint8_t byte) {
    const ControlEntry* entry = find_control(byte);
    if (entry == nullptr) {
        put_glyph(byte);
    } else if (entry->action != ScreenAction::Position) {  // positioning needs a script's parameters
        perform(entry->action);
    }
}

void Screen::perform(ScreenAction action) {
    CursorPosition at = cursor();
    switch (action) {
        case ScreenAction::Home: machine_.video_set_cursor({0, 0}); break;
        case ScreenAction::ColumnZero: machine_.video_set_cursor({at.row, 0}); break;
        case ScreenAction::NextRow: machine_.video_set_cursor({static_cast<uint8_t>(at.row + 1), 0}); break;
        case ScreenAction::ClearToEnd:
            machine_.video_blank_window(at, {at.row, ScreenColumns - 1}, NormalAttribute);
            break;
        case ScreenAction::ClearScreen:
            machine_.video_blank_window({0, 0}, {ScreenRows - 1, ScreenColumns - 1}, NormalAttribute);
            break;
        case ScreenAction::CursorLeft: machine_.video_set_cursor({at.row, static_cast<uint8_t>(at.column - 1)}); break;
        // Keeps bits 3 and 0 and clears the background: 0Fh becomes 09h, 70h becomes 00h.
        case ScreenAction::KeepIntensity: current_attribute &= 0x09; break;
        case ScreenAction::Brighten: current_attribute |= 0x07; break;
        case ScreenAction::BoldOff: current_attribute &= 0xF7; break;
        case ScreenAction::BoldOn: current_attribute |= BoldBit; break;
        case ScreenAction::Reverse: current_attribute = ReverseAttribute; break;
        case ScreenAction::Normal: current_attribute = NormalAttribute; break;
        // Handled in draw_script, because the parameters are not available here.
        case ScreenAction::Position: break;
    }
}

void Screen::put_glyph(uint8_t byte) {
    machine_.video_write_char_attr(byte, current_attribute, 1);
    CursorPosition at = cursor();
    // The advance is a separate step and stays on the same row; nothing here wraps to the next
    // one.
    machine_.video_set_cursor({at.row, static_cast<uint8_t>(at.column + 1)});
}

void Screen::clear_rectangle(uint8_t column_a, uint8_t column_b, uint8_t row_a, uint8_t row_b) {
    CursorPosition top_left{row_a < row_b ? row_a : row_b, column_a < column_b ? column_a : column_b};
    CursorPosition bottom_right{row_a < row_b ? row_b : row_a, column_a < column_b ? column_b : column_a};
    machine_.video_blank_window(top_left, bottom_right, NormalAttribute);
}

void Screen::write_number(uint16_t value) {
    // Five digits hold the largest value, 65535.
    std::array<uint8_t, 5> digits{};
    int count = 0;
    // Runs at least once, so 0 is written as "0". Digits come out lowest first, 407 as 7, 0, 4,
    // and are drawn in reverse.
    do {
        digits[count++] = static_cast<uint8_t>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) put_glyph(digits[--count]);
}

void Screen::pause_hundredths(uint16_t n) {
    const int target_seconds = n / 100;
    const int target_hundredths = n % 100;
    const DosTime start = machine_.dos_time();
    for (;;) {
        const DosTime now = machine_.dos_time();
        int hundredths = now.hundredths - start.hundredths;
        int borrow = 0;
        if (hundredths < 0) {
            hundredths += 100;
            borrow = 1;
        }
        // Minutes are not looked at. From 59.80 to 0.10, hundredths go from -70 to 30 with a
        // borrow, and seconds from -60 to 0: 0.30 elapsed.
        int seconds = now.second - start.second - borrow;
        if (seconds < 0) seconds += 60;
        // Needed when a poll lands past the target second with fewer hundredths: 2.10 elapsed ends
        // a wait of 1.50.
        if (seconds > target_seconds) return;
        if (seconds == target_seconds && hundredths >= target_hundredths) return;
    }
}

ParsedNumber parse_number(const uint8_t* text) {
    ParsedNumber result;
    std::size_t i = 0;
    while (text[i] >= '0' && text[i] <= '9') {
        result.value = static_cast<uint16_t>(result.value * 10 + (text[i] - '0'));
        ++i;
    }
    // Without a leading digit, value and end stay 0 and ok is false.
    result.end = i;
    result.ok = i > 0;
    return result;
}

}  // namespace ks
