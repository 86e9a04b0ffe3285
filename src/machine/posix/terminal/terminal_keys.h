// The key sequences the program teaches ncurses (define_key), so that the keys of xterm, VTE,
// st, kitty, rxvt, screen, tmux and the Linux console decode alike whatever the terminal
// database holds: the cursor, editing and function keys in both cursor modes and with every
// modifier (xterm's CSI 1;m forms and rxvt's ^ $ @ finals), and the keypad in application mode.
// Each is given a key code that carries the key and its modifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/posix/terminal/pc_keys.h"

namespace ks::posix {

inline constexpr int DefinedKeyBase = 0x2000;

constexpr int defined_key_code(NamedKey key, Modifiers mods) {
    return DefinedKeyBase + static_cast<int>(key) * 8 + (mods.shift ? 1 : 0) + (mods.alt ? 2 : 0) + (mods.ctrl ? 4 : 0);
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

// Terminals whose keys differ from xterm's where the same bytes mean other keys: rxvt and the
// Linux console send Shift+F1 and Shift+F2 as F11 and F12 do (CSI 23~, CSI 24~), and the
// console's keypad sends SS3 Q R S l where xterm's F2 F3 F4 and keypad comma do.
enum class TerminalFamily : uint8_t { Xterm, Rxvt, LinuxConsole };

// The family of a TERM: "linux..." is the console, "rxvt..." (rxvt, rxvt-unicode and their
// 256-colour forms) is rxvt, all else speaks as xterm does.
TerminalFamily terminal_family(const char* term);

// Defines the sequences in the current ncurses screen.
void define_terminal_keys(TerminalFamily family);

}  // namespace ks::posix
