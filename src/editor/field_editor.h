// FieldEditor: the one-line editor behind every prompt that takes typed text.
#pragma once

#include <cstdint>

#include "keyboard/keyboard.h"
#include "screen/screen.h"

namespace ks {

enum class FieldOutcome : uint8_t { Cancelled, AcceptedUnchanged, AcceptedChanged };

struct FieldResult {
    FieldOutcome outcome = FieldOutcome::Cancelled;
    uint8_t length = 0;  // bytes of the text; an extended character counts four
    bool empty() const { return length == 0; }
    // What every caller in the program takes as input: a changed, non-empty text.
    bool answered() const { return outcome == FieldOutcome::AcceptedChanged && length != 0; }
};

class FieldEditor {
public:
    FieldEditor(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

    // Edits the NUL-terminated text in buffer, which has size bytes (NUL included, at most 80
    // used), in a field that starts at column (at most 76) of row.
    FieldResult edit(uint8_t* buffer, uint8_t size, uint8_t column, uint8_t row);

private:
    Screen& screen_;
    Keyboard& keyboard_;
};

}  // namespace ks
