/*
 * Turns terminal input, characters and ncurses key codes alike, into BIOS key words with their
 * shift bits. next() takes one event from source_ and passes it to decode, which sends it on by
 * kind; an Esc makes decode_escape read further events to tell the Esc key, an Alt combination and
 * an escape sequence apart. The paths for keys end in character or named, which look up the key
 * word, while a resize bypasses both. An empty result from a decoding step means that the input
 * was consumed without giving a key.
 */
#include "machine/posix/key_decoder.h"

#include <curses.h>

#include <array>

#include "machine/posix/terminal_keys.h"

namespace ks::posix {

namespace {

constexpr uint8_t Esc = 0x1B;

// The parameters of a CSI sequence: up to four numbers (kitty's sub-parameters after ':'
// are skipped), a private-marker flag and the final byte.
struct CsiSequence {
    std::array<unsigned, 4> params{};
    unsigned count = 0;
    bool private_marker = false;
    char final_byte = 0;

    // A parameter that is absent, empty or 0 takes the fallback, so a sequence without a modifier
    // field gets 1, xterm's value for no modifiers.
    unsigned param(unsigned i, unsigned fallback) const { return i < count && params[i] != 0 ? params[i] : fallback; }
};

// Kitty's private-use key numbers for the keypad keys the program binds.
std::optional<NamedKey> kitty_keypad(uint32_t code) {
    switch (code) {
        case 57409: return NamedKey::KeypadSlash;
        case 57410: return NamedKey::KeypadStar;
        case 57411: return NamedKey::KeypadMinus;
        case 57412: return NamedKey::KeypadPlus;
        case 57414: return NamedKey::KeypadEnter;
        default: return std::nullopt;
    }
}

// Keys that ncurses reports with its own codes from the terminal database.
std::optional<DefinedKey> curses_named(uint32_t code) {
    const Modifiers none{};
    const Modifiers shift{true, false, false};
    if (code >= static_cast<uint32_t>(KEY_F(1)) && code <= static_cast<uint32_t>(KEY_F(60))) {
        // xterm's numbering: 13-24 Shift, 25-36 Ctrl, 37-48 Ctrl+Shift, 49-60 Alt.
        const unsigned n = code - KEY_F(1);
        static constexpr Modifiers Groups[] = {{}, {true, false, false}, {false, false, true},
                                               {true, false, true}, {false, true, false}};
        return DefinedKey{static_cast<NamedKey>(static_cast<unsigned>(NamedKey::F1) + n % 12), Groups[n / 12]};
    }
    switch (code) {
        case KEY_UP: return DefinedKey{NamedKey::Up, none};
        case KEY_DOWN: return DefinedKey{NamedKey::Down, none};
        case KEY_LEFT: return DefinedKey{NamedKey::Left, none};
        case KEY_RIGHT: return DefinedKey{NamedKey::Right, none};
        case KEY_HOME: return DefinedKey{NamedKey::Home, none};
        case KEY_END: return DefinedKey{NamedKey::End, none};
        case KEY_PPAGE: return DefinedKey{NamedKey::PgUp, none};
        case KEY_NPAGE: return DefinedKey{NamedKey::PgDn, none};
        case KEY_IC: return DefinedKey{NamedKey::Ins, none};
        case KEY_DC: return DefinedKey{NamedKey::Del, none};
        case KEY_BACKSPACE: return DefinedKey{NamedKey::Backspace, none};
        case KEY_ENTER: return DefinedKey{NamedKey::KeypadEnter, none};
        case KEY_BTAB: return DefinedKey{NamedKey::Tab, shift};
        case KEY_SLEFT: return DefinedKey{NamedKey::Left, shift};
        case KEY_SRIGHT: return DefinedKey{NamedKey::Right, shift};
        case KEY_SHOME: return DefinedKey{NamedKey::Home, shift};
        case KEY_SEND: return DefinedKey{NamedKey::End, shift};
        case KEY_SDC: return DefinedKey{NamedKey::Del, shift};
        case KEY_SIC: return DefinedKey{NamedKey::Ins, shift};
        case KEY_SPREVIOUS: return DefinedKey{NamedKey::PgUp, shift};
        case KEY_SNEXT: return DefinedKey{NamedKey::PgDn, shift};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<DecodedInput> KeyDecoder::next() {
    for (;;) {
        const InputEvent event = source_.next(false);
        if (event.kind == InputEvent::Kind::None) return std::nullopt;
        // Input that gives no key is skipped and the next event is tried, so an unknown sequence
        // does not look like the end of the input. Only a None event ends the loop empty-handed.
        if (auto decoded = decode(event, false)) return decoded;
    }
}

std::optional<DecodedInput> KeyDecoder::decode(InputEvent event, bool alt) {
    const Modifiers mods{false, alt, false};
    if (event.kind == InputEvent::Kind::Key) return curses_key(event.value, alt);
    const uint32_t c = event.value;
    if (c == Esc) {
        // With alt set, an Esc here is the third in a row, because decode_escape deals with the
        // second. It ends the run as Alt+Esc instead of starting another escape.
        if (alt) return named(NamedKey::Esc, mods);  // Esc Esc with nothing after it
        return decode_escape(false);
    }
    if (c < 0x20 || c == 0x7F) return control_char(static_cast<uint8_t>(c), mods);
    return character(c, mods);
}

// Esc has arrived: alone it is the Esc key; before a character or a key it is Alt; before
// '[' or 'O' it starts a sequence that ncurses did not know.
std::optional<DecodedInput> KeyDecoder::decode_escape(bool alt) {
    const InputEvent after = source_.next(false);
    // Nothing behind the Esc means that the key itself was pressed.
    if (after.kind == InputEvent::Kind::None) return named(NamedKey::Esc, Modifiers{false, alt, false});
    if (after.kind == InputEvent::Kind::Char && after.value == '[') return decode_csi(alt);
    if (after.kind == InputEvent::Kind::Char && after.value == 'O') return decode_ss3(alt);
    if (after.kind == InputEvent::Kind::Char && after.value == Esc) {
        // Esc Esc: Alt+Esc, or Alt with a key whose sequence follows.
        const InputEvent third = source_.next(false);
        if (third.kind == InputEvent::Kind::None) return named(NamedKey::Esc, Modifiers{false, true, false});
        if (third.kind == InputEvent::Kind::Char && third.value == '[') return decode_csi(true);
        if (third.kind == InputEvent::Kind::Char && third.value == 'O') return decode_ss3(true);
        return decode(third, true);
    }
    // An ordinary character or an ncurses key after Esc goes through decode again with Alt added:
    // Esc x becomes Alt+x.
    return decode(after, true);
}

std::optional<DecodedInput> KeyDecoder::decode_csi(bool alt) {
    CsiSequence csi;
    bool in_sub_parameter = false;
    for (bool first = true;; first = false) {
        const InputEvent e = source_.next(true);
        // Esc [ with nothing behind it is Alt+[ as typed. Only the first read can mean this; once
        // a byte of the sequence has come, an end of input drops the whole sequence.
        if (first && e.kind == InputEvent::Kind::None) return character('[', Modifiers{false, true, false});
        if (e.kind != InputEvent::Kind::Char) return std::nullopt;  // broken off: dropped
        const uint32_t c = e.value;
        if (c >= '0' && c <= '9') {
            if (!in_sub_parameter) {
                if (csi.count == 0) csi.count = 1;
                // Parameters beyond the fourth are still counted but not stored, so a long
                // sequence cannot write past the array and is read to its final byte all the same.
                if (csi.count <= csi.params.size()) {
                    unsigned& p = csi.params[csi.count - 1];
                    p = p * 10 + (c - '0');
                }
            }
        } else if (c == ';') {
            ++csi.count;
            // count is the number of the parameter being filled, and 0 until something arrives. A
            // leading ';' must therefore move it to 2: in ";5A" the 5 lands in params[1], the
            // modifier, and params[0] stays 0.
            if (csi.count == 1) ++csi.count;  // an empty first parameter
            in_sub_parameter = false;
        } else if (c == ':') {
            // The digits after ':' are skipped until the next ';'. "97:65;2u" leaves 97 and 2.
            in_sub_parameter = true;
        } else if (c >= 0x3C && c <= 0x3F) {
            csi.private_marker = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            csi.final_byte = static_cast<char>(c);
            break;
        } else if (c < 0x20 || c > 0x7E) {
            return std::nullopt;
        }
    }
    // Tested only after the final byte has been read, so that the rest of such a sequence does not
    // turn up as typed characters.
    if (csi.private_marker) return std::nullopt;  // reports and mouse input, not keys
    // "1;5A" has 5 as its second parameter, which is Ctrl in xterm's numbering, and its final byte
    // 'A' then picks the cursor key. An Esc before the sequence adds Alt to what the parameter
    // says.
    Modifiers mods = modifiers_from_xterm(csi.param(1, 1));
    mods.alt = mods.alt || alt;
    switch (csi.final_byte) {
        case 'u': return unicode_key(csi.param(0, 0), mods);
        case '~':
            // Here the character is the third parameter: "27;5;105~" is Ctrl with 105, 'i', which
            // the plain control character 09h could not tell from Tab. A missing third parameter
            // gives 0, which unicode_key drops.
            if (csi.param(0, 0) == 27) {
                Modifiers m = modifiers_from_xterm(csi.param(1, 1));
                m.alt = m.alt || alt;
                return unicode_key(csi.param(2, 0), m);
            }
            if (auto key = tilde_key(csi.param(0, 0))) return named(*key, mods);
            return std::nullopt;
        case 'Z':
            // This final byte is the back-tab, so Shift is implied and need not be in the
            // parameters.
            mods.shift = true;
            return named(NamedKey::Tab, mods);
        default:
            if (auto key = cursor_final_key(csi.final_byte)) return named(*key, mods);
            return std::nullopt;
    }
}

std::optional<DecodedInput> KeyDecoder::decode_ss3(bool alt) {
    InputEvent e = source_.next(true);
    if (e.kind == InputEvent::Kind::None) return character('O', Modifiers{false, true, false});  // Alt+Shift+O
    if (e.kind != InputEvent::Kind::Char) return std::nullopt;
    unsigned m = 1;
    // Some terminals put the modifier digit straight after the 'O'. The digit is then replaced by
    // the next character, which is the final byte; without a digit, m stays 1 and adds no
    // modifier.
    if (e.value >= '2' && e.value <= '9') {
        m = e.value - '0';
        e = source_.next(true);
        if (e.kind != InputEvent::Kind::Char) return std::nullopt;
    }
    Modifiers mods = modifiers_from_xterm(m);
    mods.alt = mods.alt || alt;
    const char final_byte = static_cast<char>(e.value);
    // The keypad table is asked first, so it wins for a final byte that both tables know.
    if (auto key = keypad_final_key(final_byte, false)) return named(*key, mods);
    if (auto key = cursor_final_key(final_byte)) return named(*key, mods);
    return std::nullopt;
}

std::optional<DecodedInput> KeyDecoder::curses_key(uint32_t code, bool alt) {
    if (code == static_cast<uint32_t>(KEY_RESIZE)) return DecodedInput{DecodedInput::Kind::Resize, 0, 0};
    // A key from defined_key takes precedence over ncurses's own codes, and a code that neither
    // knows is dropped.
    std::optional<DefinedKey> key = defined_key(static_cast<int>(code));
    if (!key) key = curses_named(code);
    if (!key) return std::nullopt;
    Modifiers mods = key->mods;
    // An Esc before the key adds Alt and keeps the modifiers that the code itself carries.
    mods.alt = mods.alt || alt;
    return named(key->key, mods);
}

// A control character as the terminal sends it for a key.
std::optional<DecodedInput> KeyDecoder::control_char(uint8_t c, Modifiers mods) {
    const Modifiers ctrl{false, mods.alt, true};
    // This must come before the switch, which takes both 08h and 7Fh as Ctrl+Backspace. With a
    // backspace_byte of 7Fh, 7Fh is plain Backspace and only 08h gets Ctrl.
    if (c == traits_.backspace_byte) return named(NamedKey::Backspace, mods);
    switch (c) {
        case 0x00: return character('2', ctrl);  // Ctrl+2, Ctrl+@, Ctrl+Space
        case 0x08:
        case 0x7F: return named(NamedKey::Backspace, ctrl);  // the other of the two
        case 0x09: return named(NamedKey::Tab, mods);
        case 0x0D: return named(NamedKey::Enter, mods);
        case 0x1B: return named(NamedKey::Esc, mods);
        case 0x1C: return character('\\', ctrl);
        case 0x1D: return character(']', ctrl);
        case 0x1E: return character('6', ctrl);
        case 0x1F: return character('-', ctrl);
        default: return character(static_cast<char32_t>('a' + c - 1), ctrl);  // Ctrl+A to Ctrl+Z
    }
}

// The key numbers of CSI u and CSI 27;m;n ~: Unicode, with a few keys of their own.
std::optional<DecodedInput> KeyDecoder::unicode_key(uint32_t code, Modifiers mods) {
    switch (code) {
        case 0x0D: return named(NamedKey::Enter, mods);
        case 0x09: return named(NamedKey::Tab, mods);
        case 0x1B: return named(NamedKey::Esc, mods);
        case 0x08:
        // Unlike in control_char, both codes are plain Backspace, because the sequence states its
        // modifiers itself.
        case 0x7F: return named(NamedKey::Backspace, mods);
        default: break;
    }
    if (auto key = kitty_keypad(code)) return named(*key, mods);
    // The control codes that stand for keys were handled above; the others have no character to
    // look up.
    if (code < 0x20) return std::nullopt;
    // Shift is already in the character (CSI 27;2;65~ is 'A'); a lower-case letter with
    // Shift is its capital.
    if (mods.shift && !mods.ctrl && !mods.alt && code >= 'a' && code <= 'z') code -= 0x20;
    return character(code, mods);
}

std::optional<DecodedInput> KeyDecoder::character(char32_t c, Modifiers mods) {
    auto word = char_key_word(c, mods);
    // A combination without a key word yields no input, and next() goes on to the following event.
    if (!word) return std::nullopt;
    return DecodedInput{DecodedInput::Kind::Key, *word, shift_bits(mods)};
}

std::optional<DecodedInput> KeyDecoder::named(NamedKey key, Modifiers mods) {
    // Num Lock comes from traits_, since the decoded event does not carry its state.
    auto word = named_key_word(key, mods, traits_.num_lock);
    if (!word) return std::nullopt;
    return DecodedInput{DecodedInput::Kind::Key, *word, shift_bits(mods)};
}

}  // namespace ks::posix
