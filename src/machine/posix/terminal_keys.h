// The key sequences the program teaches ncurses (define_key), so that the keys of xterm, VTE,
// screen, tmux and the Linux console decode alike whatever the terminal database holds: the
// cursor, editing and function keys in both cursor modes and with every modifier, and the
// keypad in application mode. Each is given a key code that carries the key and its modifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/posix/pc_keys.h"

namespace ks::posix {

inline constexpr int DefinedKeyBase = 0x2000;

constexpr int defined_key_code(NamedKey key, Modifiers mods) {
    return DefinedKeyBase + static_cast<int>(key) * 8 + (mods.shift ? 1 : 0) + (mods.alt ? 2 : 0) +
           (mods.ctrl ? 4 : 0);
}

struct DefinedKey {
    NamedKey key;
    Modifiers mods;
};

// The key and modifiers of a code given by define_terminal_keys, or nullopt.
std::optional<DefinedKey> defined_key(int code);

// The key of a final byte in the CSI 1;m X and SS3 X forms, and of the number in CSI n;m ~.
std::optional<NamedKey> cursor_final_key(char final_byte);
std::optional<NamedKey> tilde_key(unsigned number);
// SS3 keypad keys in application keypad mode (xterm's set, or the Linux console's).
std::optional<NamedKey> keypad_final_key(char final_byte, bool linux_console);

// Defines the sequences in the current ncurses screen. linux_console: TERM is the Linux
// console, whose keypad sends SS3 Q R S l where xterm sends F2 F3 F4 and keypad comma.
void define_terminal_keys(bool linux_console);

}  // namespace ks::posix
