#include "machine/posix/terminal/terminal_keys.h"

#include <curses.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace ks::posix {

namespace {

struct FinalKey {
    char final_byte;
    NamedKey key;
};

// clang-format off
// CSI X / SS3 X / CSI 1;m X: final byte and key.
constexpr std::array<FinalKey, 10> CursorFinals = {{
    {'A', NamedKey::Up}, {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
    {'H', NamedKey::Home}, {'F', NamedKey::End},
    {'P', NamedKey::F1}, {'Q', NamedKey::F2}, {'R', NamedKey::F3}, {'S', NamedKey::F4},
}};
static_assert(CursorFinals.size() == 10);

struct TildeKey {
    uint8_t number;
    NamedKey key;
    bool shifted;  // rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 to F20
};

// CSI n ~ / CSI n;m ~: number, key, whether the number itself means Shift.
constexpr std::array<TildeKey, 28> TildeKeys = {{
    {1, NamedKey::Home, false},  {2, NamedKey::Ins, false},   {3, NamedKey::Del, false},
    {4, NamedKey::End, false},   {5, NamedKey::PgUp, false},  {6, NamedKey::PgDn, false},
    {7, NamedKey::Home, false},  {8, NamedKey::End, false},
    {11, NamedKey::F1, false},   {12, NamedKey::F2, false},   {13, NamedKey::F3, false},
    {14, NamedKey::F4, false},   {15, NamedKey::F5, false},   {17, NamedKey::F6, false},
    {18, NamedKey::F7, false},   {19, NamedKey::F8, false},   {20, NamedKey::F9, false},
    {21, NamedKey::F10, false},  {23, NamedKey::F11, false},  {24, NamedKey::F12, false},
    {25, NamedKey::F3, true},    {26, NamedKey::F4, true},    {28, NamedKey::F5, true},
    {29, NamedKey::F6, true},    {31, NamedKey::F7, true},    {32, NamedKey::F8, true},
    {33, NamedKey::F9, true},    {34, NamedKey::F10, true},
}};
static_assert(TildeKeys.size() == 28);

// SS3 X in application keypad mode (xterm, VTE, screen, tmux): final byte and key.
constexpr std::array<FinalKey, 16> XtermKeypad = {{
    {'j', NamedKey::KeypadStar}, {'k', NamedKey::KeypadPlus}, {'m', NamedKey::KeypadMinus},
    {'o', NamedKey::KeypadSlash}, {'M', NamedKey::KeypadEnter}, {'n', NamedKey::KeypadDot},
    {'p', NamedKey::Keypad0}, {'q', NamedKey::Keypad1}, {'r', NamedKey::Keypad2}, {'s', NamedKey::Keypad3},
    {'t', NamedKey::Keypad4}, {'u', NamedKey::Keypad5}, {'v', NamedKey::Keypad6}, {'w', NamedKey::Keypad7},
    {'x', NamedKey::Keypad8}, {'y', NamedKey::Keypad9},
}};
static_assert(XtermKeypad.size() == 16);

// The Linux console's application keypad where it differs from xterm's.
constexpr std::array<FinalKey, 4> LinuxKeypad = {{
    {'l', NamedKey::KeypadPlus}, {'S', NamedKey::KeypadMinus}, {'R', NamedKey::KeypadStar},
    {'Q', NamedKey::KeypadSlash},
}};
static_assert(LinuxKeypad.size() == 4);
// clang-format on

template <size_t N>
std::optional<NamedKey> find_final(const std::array<FinalKey, N>& table, char final_byte) {
    for (const FinalKey& f : table) {
        if (f.final_byte == final_byte) return f.key;
    }
    return std::nullopt;
}

void define(const char* sequence, NamedKey key, Modifiers mods) { define_key(sequence, defined_key_code(key, mods)); }

}  // namespace

std::optional<DefinedKey> defined_key(int code) {
    const int index = code - DefinedKeyBase;
    if (index < 0 || index >= static_cast<int>(NamedKey::Count) * 8) return std::nullopt;
    const int bits = index % 8;
    return DefinedKey{static_cast<NamedKey>(index / 8), Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0}};
}

std::optional<NamedKey> cursor_final_key(char final_byte) { return find_final(CursorFinals, final_byte); }

std::optional<NamedKey> tilde_key(unsigned number) {
    for (const TildeKey& t : TildeKeys) {
        if (t.number == number && !t.shifted) return t.key;
    }
    return std::nullopt;
}

std::optional<NamedKey> keypad_final_key(char final_byte, bool linux_console) {
    if (linux_console) {
        if (auto key = find_final(LinuxKeypad, final_byte)) return key;
    }
    return find_final(XtermKeypad, final_byte);
}

TerminalFamily terminal_family(const char* term) {
    if (term == nullptr) return TerminalFamily::Xterm;
    if (std::strncmp(term, "linux", 5) == 0) return TerminalFamily::LinuxConsole;
    if (std::strncmp(term, "rxvt", 4) == 0) return TerminalFamily::Rxvt;
    return TerminalFamily::Xterm;
}

void define_terminal_keys(TerminalFamily family) {
    const bool linux_console = family == TerminalFamily::LinuxConsole;
    const Modifiers shift{true, false, false};
    const Modifiers ctrl{false, false, true};
    const Modifiers ctrl_shift{true, false, true};
    char seq[16];
    // Single control characters arrive as themselves, whatever keys the database binds to
    // them (kbs, or the console's kspd for Ctrl+Z): the decoder knows what each one is.
    for (int c = 0x01; c <= 0x7F; c = (c == 0x1F) ? 0x7F : c + 1) {
        if (c == 0x1B) continue;
        const char single[2] = {static_cast<char>(c), '\0'};
        if (key_defined(single) > 0) define_key(single, 0);
    }
    for (const FinalKey& f : CursorFinals) {
        const bool keypad_clash = linux_console && find_final(LinuxKeypad, f.final_byte);
        std::snprintf(seq, sizeof seq, "\033[%c", f.final_byte);
        define(seq, f.key, {});
        if (!keypad_clash) {
            std::snprintf(seq, sizeof seq, "\033O%c", f.final_byte);
            define(seq, f.key, {});
        }
        for (unsigned m = 2; m <= 8; ++m) {
            std::snprintf(seq, sizeof seq, "\033[1;%u%c", m, f.final_byte);
            define(seq, f.key, modifiers_from_xterm(m));
        }
    }
    // rxvt's arrows: Shift as CSI a to d, Ctrl as SS3 a to d.
    for (const FinalKey& f : CursorFinals) {
        if (f.final_byte < 'A' || f.final_byte > 'D') continue;
        const char lower = static_cast<char>(f.final_byte - 'A' + 'a');
        std::snprintf(seq, sizeof seq, "\033[%c", lower);
        define(seq, f.key, shift);
        std::snprintf(seq, sizeof seq, "\033O%c", lower);
        define(seq, f.key, ctrl);
    }
    for (const TildeKey& t : TildeKeys) {
        // rxvt and the console send Shift+F1 and Shift+F2 as F11 and F12; Setup is Shift+F1,
        // and the program binds F11 and F12 only as the codes of Alt+F3 and Alt+F4, so there
        // the two are Shift+F1 and Shift+F2 (rxvt's Shift+F11 and Shift+F12 are CSI 23$, 24$).
        const bool shifted_low = family != TerminalFamily::Xterm && (t.number == 23 || t.number == 24);
        const NamedKey key = shifted_low ? (t.number == 23 ? NamedKey::F1 : NamedKey::F2) : t.key;
        std::snprintf(seq, sizeof seq, "\033[%u~", t.number);
        define(seq, key, Modifiers{t.shifted || shifted_low, false, false});
        // rxvt marks Ctrl with the final ^, Shift with $ and both with @; its Shift+F3 to
        // Shift+F10 (CSI 25~ to 34~) take ^ for Ctrl.
        std::snprintf(seq, sizeof seq, "\033[%u^", t.number);
        define(seq, key, t.shifted || shifted_low ? ctrl_shift : ctrl);
        if (t.shifted) continue;
        std::snprintf(seq, sizeof seq, "\033[%u$", t.number);
        define(seq, t.key, shift);
        std::snprintf(seq, sizeof seq, "\033[%u@", t.number);
        define(seq, t.key, ctrl_shift);
        for (unsigned m = 2; m <= 8; ++m) {
            std::snprintf(seq, sizeof seq, "\033[%u;%u~", t.number, m);
            define(seq, t.key, modifiers_from_xterm(m));
        }
    }
    for (const FinalKey& f : XtermKeypad) {
        if (linux_console && find_final(LinuxKeypad, f.final_byte)) continue;
        std::snprintf(seq, sizeof seq, "\033O%c", f.final_byte);
        define(seq, f.key, {});
        for (unsigned m = 2; m <= 8; ++m) {
            std::snprintf(seq, sizeof seq, "\033O%u%c", m, f.final_byte);
            define(seq, f.key, modifiers_from_xterm(m));
        }
    }
    if (linux_console) {
        for (const FinalKey& f : LinuxKeypad) {
            std::snprintf(seq, sizeof seq, "\033O%c", f.final_byte);
            define(seq, f.key, {});
        }
        // The console's F1 to F5, and its Shift+Tab.
        for (char c = 'A'; c <= 'E'; ++c) {
            std::snprintf(seq, sizeof seq, "\033[[%c", c);
            define(seq, static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (c - 'A')), {});
        }
        define("\033\t", NamedKey::Tab, shift);
        // Ctrl+F4 (Move) arrives as F4 there, and the program binds plain F4 to nothing:
        // the console's F4 is taken as Ctrl+F4.
        define("\033[[D", NamedKey::F4, Modifiers{false, false, true});
    }
    define("\033[Z", NamedKey::Tab, shift);
    for (unsigned m = 2; m <= 8; ++m) {
        Modifiers mods = modifiers_from_xterm(m);
        mods.shift = true;
        std::snprintf(seq, sizeof seq, "\033[1;%uZ", m);
        define(seq, NamedKey::Tab, mods);
    }
}

}  // namespace ks::posix
