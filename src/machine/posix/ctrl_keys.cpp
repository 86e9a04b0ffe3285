/*
 * Works out which Ctrl characters act as PC keys and formats them as help text. ctrl_key_aliases
 * looks up the characters 01h to 1Fh in the translation table and matches the codes it gets
 * against pc_keys, so a changed table shows in the help by itself. ctrl_keys_help then turns each
 * match into one line.
 */
#include "machine/posix/ctrl_keys.h"

#include <algorithm>

#include "keyboard/translation_tables.h"

namespace ks::posix {

namespace {

// The name of Ctrl with the character c (01h-1Fh) on a PC keyboard.
std::string ctrl_name(uint8_t c) {
    // c must be 01h to 1Fh: 08h gives 'A' + 7, Ctrl+H, and 1Bh is index 0 of Others, Ctrl+[.
    if (c >= 0x01 && c <= 0x1A) return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
    constexpr char Others[] = "[\\]^_";  // 1Bh-1Fh
    if (c == 0x1F) return "Ctrl+-";
    return std::string("Ctrl+") + Others[c - 0x1B];
}

}  // namespace

// Built on the first call and not changed afterwards, so the pointers that CtrlKeyAlias keeps into
// it stay valid.
const std::vector<PcKey>& pc_keys() {
    // clang-format off
    static const std::vector<PcKey> keys = {
        // code          key word  name         while typing                                        at a prompt
        {key::Home,      0x4700, "Home",      "the Home sequences: Ctrl+H Left is Home Left",     "the Home sequences"},
        {key::Tab,       0x0F09, "Tab",       "nothing (a beep)",                                 "accept"},
        {key::Enter,     0x1C0D, "Enter",     "print the line",                                   "accept"},
        {key::CtrlEnd,   0x7500, "Ctrl+End",  "delete from the cursor to the end of the line",    "delete to the end"},
        {key::CtrlPgDn,  0x7600, "Ctrl+PgDn", "throw the line away; the head goes to the margin", "delete to the end"},
        {key::Up,        0x4800, "Up",        "the paper one line back",                          "accept"},
        {key::Right,     0x4D00, "Right",     "the cursor and the print head one column right",   "the cursor right"},
        {key::Left,      0x4B00, "Left",      "the cursor and the print head one column left",    "the cursor left"},
        {key::Down,      0x5000, "Down",      "feed the paper one line",                          "accept"},
        {key::Esc,       0x011B, "Esc",       "nothing (a beep)",                                 "cancel"},
    };
    // clang-format on
    return keys;
}

KeyCode pc_key_code(uint16_t key_word) {
    const uint8_t character = key_word & 0xFF;
    // The high byte is the scan code, the low byte the character. 4700h has no character, so 47h
    // is looked up; 1C0Dh has 0Dh and goes to the control list as a whole word.
    if (character == 0) return DefaultKeyTables.scan.lookup(static_cast<uint8_t>(key_word >> 8));
    return lookup_key_word(DefaultKeyTables.control, key_word);
}

std::vector<CtrlKeyAlias> ctrl_key_aliases() {
    std::vector<CtrlKeyAlias> aliases;
    for (uint8_t c = 0x01; c <= 0x1F; ++c) {
        const KeyCode code = DefaultKeyTables.character.lookup(c);
        for (const PcKey& key : pc_keys()) {
            // A character whose code belongs to no PC key adds nothing.
            if (key.code == code) aliases.push_back({ctrl_name(c), &key});
        }
    }
    return aliases;
}

std::string ctrl_keys_help() {
    std::string text = "Ctrl keys that are PC keys (they share the key's code), while typing:\n";
    for (const CtrlKeyAlias& alias : ctrl_key_aliases()) {
        std::string line = "  " + alias.ctrl + " = " + std::string(alias.key->name);
        // Aligns the descriptions at column 22, with at least one space after a longer name. "
        // Ctrl+H = Home" has 15 characters and gets 7 spaces.
        line.resize(std::max<size_t>(line.size() + 1, 22), ' ');
        text += line + std::string(alias.key->typing) + "\n";
    }
    return text;
}

}  // namespace ks::posix
