// A read-only look at the typing engine's line, the previous line and their printer commands,
// for checks made from outside the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "typing/printer_commands.h"

namespace ks {

struct LineView {
    std::span<const uint8_t> buffer;  // the whole line buffer; the line ends at line_end
    uint8_t line_end;
    uint8_t window_start;
    uint8_t cursor_pos;
    uint16_t cursor_column;
    std::span<const uint8_t> previous_line;  // its previous_length bytes
    const CommandSet& commands;
    const CommandSet& saved_commands;

    std::span<const uint8_t> line() const { return buffer.first(line_end); }

    // The bytes of the command in a used slot of set; nothing for a free slot.
    static std::optional<std::span<const uint8_t>> command_bytes(const CommandSet& set, uint8_t slot) {
        if (slot >= CommandSlots || set.slot_table[slot] == FreeSlot) return std::nullopt;
        const uint8_t offset = set.slot_table[slot];
        return std::span<const uint8_t>(set.pool).subspan(offset + 1, set.pool[offset]);
    }
};

}  // namespace ks
