// Compositions typed on the sim machine's keyboard and read back through get_key.
#pragma once

#include <string>
#include <vector>

#include "keyboard/key_codes.h"
#include "machine/sim/sim_machine.h"

namespace ks::test {

inline constexpr KeyCode Failed = 0;  // the composition gives nothing: get_key reads the next key

// Types text as keys: '\r' is Enter, '\x1B' Esc, '#' the compose key, any other its key; with
// plain set, every character is its own key ('#' too).
void type_compose_keys(SimMachine& sim, const std::string& text, bool plain = false);

// Compose, the typed keys, then 'z': the first key get_key returns (Failed when 'z' comes
// first), checking that 'z' follows as the next one.
KeyCode compose(const std::string& typed);

// Many compositions in one run: compose and each text in turn; the result of each.
std::vector<KeyCode> compose_each(const std::vector<std::string>& typed, bool plain = false);

}  // namespace ks::test
