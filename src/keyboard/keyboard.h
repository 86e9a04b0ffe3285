// The keyboard reader: BIOS key words to KeyCodes, the Ctrl-Break hook, beep.
#pragma once

#include <cstdint>

#include "keyboard/key_codes.h"
#include "machine/machine.h"

namespace ks {

class Keyboard {
public:
    explicit Keyboard(Machine& machine) : machine_(machine) {}

    void keyboard_init();
    void keyboard_restore();
    // Waits for and returns the next key; never 0000h or 0003h.
    KeyCode get_key();
    KeyCode translate_key(uint16_t bios_key_word);
    void beep();

private:
    Machine& machine_;
    KeyboardFunctions functions_ = KeyboardFunctions::Standard;
    FarPointer saved_break_{};
};

}  // namespace ks
