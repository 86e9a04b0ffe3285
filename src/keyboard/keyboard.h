// The keyboard reader: BIOS key words to KeyCodes through the translation tables, the
// compose key, the Ctrl-Break hook, the choice of the standard or the enhanced BIOS functions,
// and the bell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard/held_keys.h"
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
    // runs a composition, whose character is returned; a failed one is dropped silently. Keys
    // held ahead of the busy prompt come first, once they are released.
    KeyCode get_key();
    // The busy prompt is shown: every key waiting in the BIOS joins the held keys, in order,
    // and get_key reads only keys typed from now on until release_held_keys. Returns how many
    // keys were held before.
    std::size_t hold_typed_keys();
    // Whether a held key from position from on (as hold_typed_keys counted) is a or b.
    bool holds_since(std::size_t from, KeyCode a, KeyCode b) const;
    // Typing goes on: the held keys are read first.
    void release_held_keys() { holding_ = false; }
    // The typing run ends: the held keys are forgotten.
    void drop_held_keys() {
        held_.clear();
        holding_ = false;
    }
    // One BIOS key word as a KeyCode, key::Ignore or key::Compose.
    KeyCode translate_key(uint16_t bios_key_word);
    void beep();

    KeyboardFunctions functions() const { return functions_; }
    bool composing() const { return composing_; }

private:
    bool probe_enhanced();
    KeyCode translate_no_character(uint8_t scan, uint16_t word) const;
    uint8_t shift_flags() { return machine_.keyboard_shift_flags(functions_, 0); }
    // The next key word translated: a released held key, else one from the BIOS.
    KeyCode next_translated();

    Machine& machine_;
    KeyboardFunctions functions_ = KeyboardFunctions::Standard;
    FarPointer saved_break_{};
    bool composing_ = false;
    HeldKeys held_;
    bool holding_ = false;
    // The working copy of the tables, filled once from the defaults when the reader is made
    // (the program makes it at start-up) and never changed.
    KeyTranslationTables tables_ = DefaultKeyTables;
};

}  // namespace ks
