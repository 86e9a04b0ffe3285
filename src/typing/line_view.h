// A read-only view of the typing line and its command table, for checks from outside the
// typing engine (the fuzz harness's invariants): what the line holds, where the cursor stands
// in it and on row 1, and the commands its markers name.
#pragma once

#include <cstdint>
#include <span>

#include "typing/printer_commands.h"

namespace ks {

struct LineView {
    std::span<const uint8_t> buffer;  // the whole line buffer; the line ends at `end`, at its 0 byte
    uint8_t end = 0;
    uint8_t cursor = 0;          // the cursor's position in the line
    uint8_t window_start = 0;    // the first item row 1 shows
    uint16_t cursor_column = 0;  // on row 1
    const CommandSet& commands;  // the slots and the pool of the line's commands
};

}  // namespace ks
