// The Ctrl keys that are PC keys: a Ctrl letter (or Ctrl+[) whose character the translation
// table turns into the same KeyCode as a key of its own (Ctrl+H is Home, Ctrl+L is Ctrl+PgDn),
// so that it acts as that key. Read from the program's translation table, for --help and the
// manual.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_codes.h"

namespace ks::posix {

// A PC key that a Ctrl key can stand for, and what it does.
struct PcKey {
    KeyCode code;
    uint16_t key_word;  // the BIOS key word of the key itself
    std::string_view name;
    std::string_view typing;  // what it does while typing
    std::string_view prompt;  // and at a prompt (Setup's "Selection:", Format's command)
};

struct CtrlKeyAlias {
    std::string ctrl;  // "Ctrl+H"
    const PcKey* key;
};

// The PC keys a Ctrl key can stand for, each with its key word.
const std::vector<PcKey>& pc_keys();

// The KeyCode the translation table gives a PC key's word: a key without a character by its
// scan code, one with a control character (Enter, Tab, Esc) from the control-key list.
KeyCode pc_key_code(uint16_t key_word);

// In the order of their characters: Ctrl+H, Ctrl+I, ..., Ctrl+[.
std::vector<CtrlKeyAlias> ctrl_key_aliases();

// The lines --help shows for them.
std::string ctrl_keys_help();

}  // namespace ks::posix
