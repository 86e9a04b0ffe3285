// Composition: after the compose key (Ctrl+2) the user types either two characters that
// together name an accented letter or a symbol (a digraph such as "ss", or a letter and a mark
// such as "e'"), or the set and character numbers in decimal ("1,38" and any key to end).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "keyboard/key_codes.h"

namespace ks {

class Keyboard;

// Reads the keys of one composition through get_key, silently; the character they name (plain
// or ExtendedChar), or nothing.
std::optional<KeyCode> compose_character(Keyboard& keyboard);

// The character two keys name, as a digraph in either order or as a base and a mark.
std::optional<KeyCode> compose_pair(KeyCode first, KeyCode second);

// Each digraph's two characters as its table writes them ("AE", "ss"), in the table's order:
// for documents that list the compositions.
std::span<const std::array<char, 2>> digraph_spellings();
// The mark characters (' ` ^ ...), in the table's order.
std::span<const char> mark_characters();

// The character a numeric entry names: set 0 is plain ASCII 32 to 126, sets 1 to 12 go up to
// their limit.
std::optional<KeyCode> compose_number(unsigned set, unsigned number);

}  // namespace ks
