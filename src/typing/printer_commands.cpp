#include "typing/printer_commands.h"

#include <algorithm>

#include "editor/field_text.h"
#include "keyboard/extended_chars.h"
#include "screen/script_bytes.h"

namespace ks {

namespace {

constexpr uint8_t CommandRow = 3;
constexpr uint8_t CommandColumn = 9;  // just after "Command: "
constexpr uint16_t MessageHundredths = 150;

// Cursor to (0, 3), "Command: ", the rest of the row blank.
// clang-format off
constexpr char CommandPromptScript[] = "\x10\x00\x03" "Command: " "\x0B";
// clang-format on
// Rows 3 and 4 blank, bold off.
constexpr char ClearCommandRowsScript[] = "\x10\x00\x03\x0B\x0A\x0B\x1C";
constexpr char MessageRowScript[] = "\x10\x00\x17";
constexpr char ClearMessageRowScript[] = "\x10\x00\x17\x0B";

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

// The prompt's field holds a composed character as four bytes: the marker, its character
// number, its set number, the marker.
bool is_extended_at(const uint8_t* p, const uint8_t* end) {
    return *p == ExtendedMarker && end - p >= ExtendedBytes && p[ExtendedBytes - 1] == ExtendedMarker;
}

// The bytes of the character at p: four for a composed character, else one.
uint8_t character_bytes(const uint8_t* p, const uint8_t* end) { return is_extended_at(p, end) ? ExtendedBytes : 1; }

// Draws the display of a command across rows 3 and 4 and stops at the last column of row 4,
// so that a long command never reaches the status screen below.
class CommandDisplay {
public:
    explicit CommandDisplay(Screen& screen) : screen_(screen) {}

    bool full() const { return row_ == CommandRow + 1 && column_ == ScreenColumns; }

    void put(uint8_t glyph) {
        if (full()) return;
        if (column_ == ScreenColumns) {
            row_ = CommandRow + 1;
            column_ = 0;
            screen_.set_cursor(column_, row_);
        }
        screen_.put_glyph(glyph);
        ++column_;
    }

    // A byte that has no glyph of its own: '<', its value in decimal, '>'.
    void put_value(uint8_t value) {
        put('<');
        if (value >= 100) put(static_cast<uint8_t>('0' + value / 100));
        if (value >= 10) put(static_cast<uint8_t>('0' + value / 10 % 10));
        put(static_cast<uint8_t>('0' + value % 10));
        put('>');
    }

private:
    Screen& screen_;
    uint8_t row_ = CommandRow;
    uint8_t column_ = CommandColumn;
};

}  // namespace

uint8_t parse_command_text(const uint8_t* text, uint8_t length, uint8_t* out) {
    uint8_t count = 0;
    const uint8_t* p = text;
    const uint8_t* const end = text + length;
    while (p < end) {
        if (is_extended_at(p, end)) {
            // A composed character stands for its code-page byte; one without a byte sends
            // nothing.
            const KeyCode code = static_cast<KeyCode>(p[2] << 8 | p[1]);
            if (const std::optional<uint8_t> byte = extended_to_code_page(code)) out[count++] = *byte;
            p += ExtendedBytes;
            continue;
        }
        if (*p != '<') {
            out[count++] = *p++;
            continue;
        }
        ++p;
        if (p < end && is_digit(*p)) {
            // The value is kept from growing past 256, so that a long run of digits is too
            // great however it would wrap.
            // The digits end where the text does: a text is read by its length alone.
            std::size_t digits = 0;
            while (p + digits < end && is_digit(p[digits])) ++digits;
            uint16_t value = 0;
            for (std::size_t i = 0; i < digits && value <= 0xFF; ++i) value = value * 10 + (p[i] - '0');
            if (value <= 0xFF) out[count++] = static_cast<uint8_t>(value);
            p += digits;
        } else {
            out[count++] = '<';
        }
        if (p < end) p += character_bytes(p, end);  // the closing '>', or whatever stands in its place
    }
    return count;
}

std::optional<uint8_t> PrinterCommands::lowest_free_slot() const {
    for (uint8_t slot = 0; slot < CommandSlots; ++slot) {
        if (commands_.slot_table[slot] == FreeSlot) return slot;
    }
    return std::nullopt;
}

std::optional<uint8_t> PrinterCommands::enter_command() {
    const std::optional<uint8_t> slot = lowest_free_slot();
    if (!slot) {
        show_message("Too Many Printer Commands on Line");
        return std::nullopt;
    }
    commands_.slot_table[*slot] = commands_.pool_used;
    if (read_printer_command().failed()) {
        commands_.slot_table[*slot] = FreeSlot;
        return std::nullopt;
    }
    return slot;
}

std::optional<uint8_t> PrinterCommands::read_command_bytes(uint8_t* bytes) {
    screen_.draw_script(CommandPromptScript);
    text_.fill(0);
    const FieldResult field = editor_.edit(text_.data(), CommandTextSize, CommandColumn, CommandRow);
    if (!field.answered()) return std::nullopt;
    return parse_command_text(text_.data(), field.length, bytes);
}

Result PrinterCommands::read_printer_command() {
    std::array<uint8_t, CommandTextSize> bytes{};
    const std::optional<uint8_t> count = read_command_bytes(bytes.data());
    Result result = Result::failure();
    if (count) {
        const unsigned at = commands_.pool_used;
        if (at + 1 + *count > CommandPoolSize) {
            show_message("Printer Command Too Long");
        } else {
            commands_.pool[at] = *count;
            std::copy_n(bytes.begin(), *count, commands_.pool.begin() + at + 1);
            commands_.pool_used = static_cast<uint8_t>(at + 1 + *count);
            result = Result::success();
        }
    }
    screen_.draw_script(ClearCommandRowsScript);
    return result;
}

void PrinterCommands::send_command_at_once() {
    std::array<uint8_t, CommandTextSize> bytes{};
    const std::optional<uint8_t> count = read_command_bytes(bytes.data());
    screen_.draw_script(ClearCommandRowsScript);
    if (!count) return;
    for (uint8_t i = 0; i < *count; ++i) output_.put_printer_byte(bytes[i]);
}

void PrinterCommands::delete_command(uint8_t slot) {
    if (!in_use(slot)) return;
    const uint8_t offset = commands_.slot_table[slot];
    commands_.slot_table[slot] = FreeSlot;
    const uint8_t size = static_cast<uint8_t>(commands_.pool[offset] + 1);
    std::copy(commands_.pool.begin() + offset + size, commands_.pool.begin() + commands_.pool_used,
              commands_.pool.begin() + offset);
    commands_.pool_used = static_cast<uint8_t>(commands_.pool_used - size);
    for (uint8_t& other : commands_.slot_table) {
        if (other != FreeSlot && other > offset) other = static_cast<uint8_t>(other - size);
    }
}

void PrinterCommands::send_command(uint8_t slot) {
    if (!in_use(slot)) return;
    const uint8_t offset = commands_.slot_table[slot];
    const uint8_t length = commands_.pool[offset];
    for (uint8_t i = 0; i < length; ++i) output_.put_printer_byte(commands_.pool[offset + 1 + i]);
}

void PrinterCommands::show_command(std::optional<uint8_t> slot, uint16_t cursor_column) {
    if (command_shown_) {
        screen_.draw_script(ClearCommandRowsScript);
        command_shown_ = false;
    }
    if (slot && in_use(*slot)) {
        screen_.draw_script(CommandPromptScript);
        CommandDisplay display(screen_);
        const uint8_t offset = commands_.slot_table[*slot];
        const uint8_t length = commands_.pool[offset];
        for (uint8_t i = 0; i < length && !display.full(); ++i) {
            const uint8_t byte = commands_.pool[offset + 1 + i];
            if (byte >= 0x20 && byte <= 0x7E) {
                display.put(byte);
            } else {
                display.put_value(byte);
            }
        }
        screen_.draw_byte(script::BoldOff);
        command_shown_ = true;
    }
    screen_.set_cursor(static_cast<uint8_t>(cursor_column), 1);
}

void PrinterCommands::show_message(const char* message) {
    screen_.draw_script(MessageRowScript);
    screen_.draw_script(message);
    keyboard_.beep();
    screen_.pause_hundredths(MessageHundredths);
    screen_.draw_script(ClearMessageRowScript);
}

}  // namespace ks
