// The keyboard reader: BIOS key words to KeyCodes through the translation tables, the
// compose key, the Ctrl-Break hook, the choice of the standard or the enhanced BIOS functions,
// and the bell.
#pragma once

#include <cstdint>

#include "keyboard/key_codes.h"
#include "keyboard/translation_tables.h"
#include "machine/machine.h"

namespace ks {

class Keyboard {
public:
    explicit Keyboard(Machine& machine) : machine_(machine) {}

    // Hooks Ctrl-Break and chooses the BIOS function set. Once, before any key is read.
    void keyboard_init();
    // Puts back the Ctrl-Break vector that keyboard_init replaced, if it saved one.
    void keyboard_restore();

    // Waits for and returns the next key; never key::Ignore or key::Compose. The compose key
    // runs a composition, whose character is returned; a failed one is dropped silently.
    KeyCode get_key();
    // One BIOS key word as a KeyCode, key::Ignore or key::Compose.
    KeyCode translate_key(uint16_t bios_key_word);
    void beep();

    KeyboardFunctions functions() const { return functions_; }
    bool composing() const { return composing_; }

private:
    bool probe_enhanced();
    KeyCode translate_no_character(uint8_t scan, uint16_t word) const;
    uint8_t shift_flags() { return machine_.keyboard_shift_flags(functions_, 0); }

    Machine& machine_;
    KeyboardFunctions functions_ = KeyboardFunctions::Standard;
    FarPointer saved_break_{};
    bool composing_ = false;
    // The working copy of the tables, filled once from the defaults when the reader is made
    // (the program makes it at start-up) and never changed.
    KeyTranslationTables tables_ = DefaultKeyTables;
};

}  // namespace ks
