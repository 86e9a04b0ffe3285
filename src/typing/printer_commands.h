// Printer commands: raw byte runs typed at the "Command: " prompt, held in a small pool apart
// from the line, which names each by a three-byte CommandMarker.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/result.h"
#include "editor/field_editor.h"
#include "keyboard/keyboard.h"
#include "screen/screen.h"
#include "typing/printer_output.h"

namespace ks {

// A CommandMarker in the line: 255, slot number, 255.
inline constexpr uint8_t CommandMarkerByte = 0xFF;
inline constexpr uint8_t CommandMarkerSize = 3;

inline constexpr uint8_t CommandSlots = 16;
inline constexpr uint8_t CommandPoolSize = 182;
inline constexpr uint8_t FreeSlot = 0xFF;
// The text of one command: the prompt's field holds 79 bytes and its NUL.
inline constexpr uint8_t CommandTextSize = 80;

// Per slot: the offset of its command in the pool, or FreeSlot.
using CommandSlotTable = std::array<uint8_t, CommandSlots>;
// The commands back to back in the order entered: a length byte n, then its n bytes.
using CommandPool = std::array<uint8_t, CommandPoolSize>;

// The commands of one line; copied whole between the line and the previous line.
struct CommandSet {
    CommandSlotTable slot_table;
    CommandPool pool{};
    uint8_t pool_used = 0;

    CommandSet() { slot_table.fill(FreeSlot); }
};

// The bytes that a command text stands for: '<' with decimal digits is the byte of that value
// (nothing above 255) and eats the one character after the digits; '<' without a digit is
// '<' and eats the character after it; every other byte stands for itself. Returns the number
// of bytes written to out, which has room for as many bytes as the text has. A composed
// character (the field's four-byte form) stands for its code-page byte. The text is read by
// its length: the four-byte form of an extended character numbered 0 holds a 00h byte.
uint8_t parse_command_text(const uint8_t* text, uint8_t length, uint8_t* out);

class PrinterCommands {
public:
    PrinterCommands(Screen& screen, Keyboard& keyboard, FieldEditor& editor, PrinterOutput& output)
        : screen_(screen), keyboard_(keyboard), editor_(editor), output_(output) {}

    // The lowest-numbered free slot, or nullopt when all 16 are in use.
    std::optional<uint8_t> lowest_free_slot() const;
    // Whether slot names a command of the pool (a marker's middle byte can be anything once
    // the line has been edited in character mode).
    bool in_use(uint8_t slot) const { return slot < CommandSlots && commands_.slot_table[slot] != FreeSlot; }

    // Takes the lowest free slot and reads its command at the prompt. Gives the slot, or
    // nullopt when no slot is free (after the message), the prompt gives no text or the
    // command does not fit; the slot then stays free.
    std::optional<uint8_t> enter_command();
    // Prompts on row 3 and stores the command at the end of the pool. Fails when the prompt
    // gives no text or the command does not fit.
    Result read_printer_command();
    // Reads a command at the prompt and sends its bytes at once, without a slot or room in
    // the pool (character mode).
    void send_command_at_once();
    void delete_command(uint8_t slot);
    void send_command(uint8_t slot);
    // Rows 3 and 4: the bytes of the command in slot, or nothing when there is none.
    void show_command(std::optional<uint8_t> slot, uint16_t cursor_column);
    void clear_commands() { commands_ = CommandSet{}; }

    // A message on row 23 for a second and a half, with a beep; row 23 is blank afterwards.
    void show_message(const char* message);

    const CommandSet& commands() const { return commands_; }
    const CommandSet& saved_commands() const { return saved_commands_; }

    void save_commands() { saved_commands_ = commands_; }
    void restore_commands() { commands_ = saved_commands_; }
    void clear_saved_commands() { saved_commands_ = CommandSet{}; }

private:
    // The prompt on row 3: the bytes of the text typed there, or nothing when it gives no
    // text. Rows 3 and 4 are left for the caller to clear.
    std::optional<uint8_t> read_command_bytes(uint8_t* bytes);

    Screen& screen_;
    Keyboard& keyboard_;
    FieldEditor& editor_;
    PrinterOutput& output_;

    CommandSet commands_;
    CommandSet saved_commands_;  // the commands of the previous line
    bool command_shown_ = false;
    std::array<uint8_t, CommandTextSize> text_{};
};

}  // namespace ks
