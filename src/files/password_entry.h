// The keys of a password entry, apart from the screen and the keyboard: which keys end it,
// which become characters, and how the characters build the key and its verifier.
#pragma once

#include <cstdint>

#include "files/key_slot.h"
#include "keyboard/key_codes.h"

namespace ks {

// A key code as the password prompt takes it: a small letter a to z becomes its capital, and
// the small letters of ExtendedChar sets 1, 8 and 10 become theirs; every other code stays.
KeyCode password_upper_case(KeyCode code);

enum class PasswordStep : uint8_t {
    Continue,   // the character was taken
    Restarted,  // a 24th character: the entry starts afresh (the prompt beeps)
    Cancelled,  // Backspace, Cancel, or Enter on an empty entry
    Finished,   // Enter: the slot holds the key, its length and its verifier
};

class PasswordEntry {
public:
    explicit PasswordEntry(KeySlot& slot) : slot_(slot) { restart(); }

    PasswordStep take(KeyCode code);

private:
    void restart();

    KeySlot& slot_;
    uint8_t count_ = 0;
    uint16_t verifier_ = 0;
};

}  // namespace ks
