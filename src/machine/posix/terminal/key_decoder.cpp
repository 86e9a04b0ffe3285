#include "machine/posix/terminal/key_decoder.h"

#include <curses.h>

#include <array>

#include "machine/posix/terminal/terminal_keys.h"

namespace ks::posix {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint32_t Ss3_8 = 0x8F;  // the 8-bit forms of SS3, CSI and ST
constexpr uint32_t Csi8 = 0x9B;
constexpr uint32_t St8 = 0x9C;
// Bounds that keep a long CSI sequence's numbers from overflowing; it is read to its end.
constexpr unsigned MaxParameter = 100000;
constexpr unsigned MaxParameterCount = 1000;

// The second byte of Esc ] (OSC), Esc P (DCS), Esc X (SOS), Esc ^ (PM) and Esc _ (APC), which
// begin control strings; and those strings' 8-bit introducers.
bool is_string_introducer(uint32_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }
bool is_string_introducer_8(uint32_t c) { return c == 0x90 || c == 0x98 || c == 0x9D || c == 0x9E || c == 0x9F; }

// The parameters of a CSI sequence: up to four numbers (kitty's sub-parameters after ':'
// are skipped), a private-marker flag and the final byte.
struct CsiSequence {
    std::array<unsigned, 4> params{};
    unsigned count = 0;
    bool private_marker = false;
    char final_byte = 0;

    unsigned param(unsigned i, unsigned fallback) const { return i < count && params[i] != 0 ? params[i] : fallback; }
};

// Kitty's private-use key numbers for the keypad (its keyboard protocol), each with the state
// of NumLock it implies: the digits and the decimal point are NumLock on, the cursor and
// editing keys off; the signs and Enter say nothing of it.
struct KittyKeypadKey {
    NamedKey key;
    enum : uint8_t { On, Off, Unknown } num_lock;
};

std::optional<KittyKeypadKey> kitty_keypad(uint32_t code) {
    using K = KittyKeypadKey;
    // clang-format off
    static constexpr KittyKeypadKey Keys[] = {
        {NamedKey::Keypad0, K::On}, {NamedKey::Keypad1, K::On}, {NamedKey::Keypad2, K::On},
        {NamedKey::Keypad3, K::On}, {NamedKey::Keypad4, K::On}, {NamedKey::Keypad5, K::On},
        {NamedKey::Keypad6, K::On}, {NamedKey::Keypad7, K::On}, {NamedKey::Keypad8, K::On},
        {NamedKey::Keypad9, K::On}, {NamedKey::KeypadDot, K::On},                       // 57399 to 57409
        {NamedKey::KeypadSlash, K::Unknown}, {NamedKey::KeypadStar, K::Unknown},
        {NamedKey::KeypadMinus, K::Unknown}, {NamedKey::KeypadPlus, K::Unknown},
        {NamedKey::KeypadEnter, K::Unknown},                                           // 57410 to 57414
    };
    static constexpr KittyKeypadKey CursorKeys[] = {
        {NamedKey::Keypad4, K::Off}, {NamedKey::Keypad6, K::Off}, {NamedKey::Keypad8, K::Off},
        {NamedKey::Keypad2, K::Off}, {NamedKey::Keypad9, K::Off}, {NamedKey::Keypad3, K::Off},
        {NamedKey::Keypad7, K::Off}, {NamedKey::Keypad1, K::Off}, {NamedKey::Keypad0, K::Off},
        {NamedKey::KeypadDot, K::Off}, {NamedKey::Keypad5, K::Off},                     // 57417 to 57427
    };
    // clang-format on
    if (code >= 57399 && code <= 57414) return Keys[code - 57399];
    if (code >= 57417 && code <= 57427) return CursorKeys[code - 57417];
    return std::nullopt;
}

// Keys that ncurses reports with its own codes from the terminal database.
std::optional<DefinedKey> curses_named(uint32_t code) {
    const Modifiers none{};
    const Modifiers shift{true, false, false};
    if (code >= static_cast<uint32_t>(KEY_F(1)) && code <= static_cast<uint32_t>(KEY_F(60))) {
        // xterm's numbering: 13-24 Shift, 25-36 Ctrl, 37-48 Ctrl+Shift, 49-60 Alt.
        const unsigned n = code - KEY_F(1);
        static constexpr Modifiers Groups[] = {
            {}, {true, false, false}, {false, false, true}, {true, false, true}, {false, true, false}};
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
        const InputEvent event = read(false);
        if (event.kind == InputEvent::Kind::None) return std::nullopt;
        if (auto decoded = decode(event, false)) return decoded;
    }
}

InputEvent KeyDecoder::read(bool in_sequence) {
    if (put_back_count_ > 0) return put_back_[--put_back_count_];
    return source_.next(in_sequence);
}

void KeyDecoder::put_back(InputEvent event) {
    if (event.kind != InputEvent::Kind::None && put_back_count_ < put_back_.size())
        put_back_[put_back_count_++] = event;
}

std::optional<DecodedInput> KeyDecoder::decode(InputEvent event, bool alt) {
    const Modifiers mods{false, alt, false};
    if (event.kind == InputEvent::Kind::Key) return curses_key(event.value, alt);
    uint32_t c = event.value;
    if (c >= 0x80 && c <= 0xFF) {
        const auto decoded = utf8_character(static_cast<uint8_t>(c));
        if (!decoded) return std::nullopt;
        c = *decoded;
    }
    if (c == Esc) {
        if (alt) return named(NamedKey::Esc, mods);  // Esc Esc with nothing after it
        return decode_escape(false);
    }
    if (c < 0x20 || c == 0x7F) return control_char(static_cast<uint8_t>(c), mods);
    if (c >= 0x80 && c <= 0x9F) {
        // The 8-bit forms of CSI, SS3 and the string introducers; no key types them.
        if (c == Csi8) return decode_csi(alt);
        if (c == Ss3_8) return decode_ss3(alt);
        if (is_string_introducer_8(c)) skip_string();
        return std::nullopt;
    }
    return character(c, mods);
}

// A UTF-8 character whose first byte has arrived. A byte that cannot start one, or a start
// that the next byte does not continue, is dropped alone: the byte that breaks the character
// is read again as the start of what follows.
std::optional<char32_t> KeyDecoder::utf8_character(uint8_t lead) {
    unsigned more = 0;
    char32_t c = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    for (; more > 0; --more) {
        const InputEvent e = read(true);
        if (e.kind != InputEvent::Kind::Char || e.value < low || e.value > high) {
            put_back(e);
            return std::nullopt;
        }
        c = c << 6 | (e.value & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

// A control string (OSC, DCS, SOS, PM, APC) has begun: everything up to its end is dropped,
// whatever its length. It ends with ST (Esc \ or its 8-bit form), BEL (OSC's other end), or
// CAN or SUB (which cancel it). Another control character or Esc ends it too and is read as
// the key it is, as is anything after a pause: a terminal sends its strings in one piece, so
// what comes later, or a key pressed after Alt+Shift+P was taken for a DCS, is typing again.
void KeyDecoder::skip_mouse_report(bool sgr) {
    for (int i = 0; sgr || i < 3; ++i) {
        const InputEvent e = read(true);
        if (e.kind != InputEvent::Kind::Char) {
            put_back(e);
            return;
        }
        if (!sgr) continue;
        if (e.value == 'M' || e.value == 'm') return;
        if (!((e.value >= '0' && e.value <= '9') || e.value == ';' || e.value == ':')) {
            put_back(e);
            return;
        }
    }
}

void KeyDecoder::skip_string() {
    for (;;) {
        const InputEvent e = read(true);
        if (e.kind != InputEvent::Kind::Char) {
            put_back(e);
            return;
        }
        const uint32_t c = e.value;
        if (c == 0x07 || c == 0x18 || c == 0x1A || c == St8) return;
        if (c == Esc) {
            const InputEvent after = read(true);
            if (after.kind == InputEvent::Kind::Char && after.value == '\\') return;
            put_back(after);
            put_back(e);
            return;
        }
        if (c < 0x20) {
            put_back(e);
            return;
        }
        if (c == 0xC2) {  // the UTF-8 form of the 8-bit ST
            const InputEvent after = read(true);
            if (after.kind == InputEvent::Kind::Char && after.value == St8) return;
            put_back(after);
        }
    }
}

// Esc has arrived: alone it is the Esc key; before a character or a key it is Alt; before
// '[' or 'O' it starts a sequence that ncurses did not know; before ']', 'P', 'X', '^' or '_'
// with more following at once, a control string.
std::optional<DecodedInput> KeyDecoder::decode_escape(bool alt) {
    const InputEvent after = read(false);
    if (after.kind == InputEvent::Kind::None) return named(NamedKey::Esc, Modifiers{false, alt, false});
    if (after.kind == InputEvent::Kind::Char && after.value == '[') return decode_csi(alt);
    if (after.kind == InputEvent::Kind::Char && after.value == 'O') return decode_ss3(alt);
    if (after.kind == InputEvent::Kind::Char && is_string_introducer(after.value)) {
        // The same bytes are Alt with that key (Alt+Shift+P, Alt+]), which nothing follows
        // within the Esc delay.
        const InputEvent body = read(true);
        if (body.kind == InputEvent::Kind::None) return decode(after, true);
        put_back(body);
        skip_string();
        return std::nullopt;
    }
    if (after.kind == InputEvent::Kind::Char && after.value == Esc) {
        // Esc Esc: Alt+Esc, or Alt with a key whose sequence follows.
        const InputEvent third = read(false);
        if (third.kind == InputEvent::Kind::None) return named(NamedKey::Esc, Modifiers{false, true, false});
        if (third.kind == InputEvent::Kind::Char && third.value == '[') return decode_csi(true);
        if (third.kind == InputEvent::Kind::Char && third.value == 'O') return decode_ss3(true);
        return decode(third, true);
    }
    return decode(after, true);
}

// The rest of a CSI sequence, read to its final byte however long it is. One that breaks off
// (a pause, Esc, a control character, a byte outside the sequence's range) is dropped, and
// the byte that broke it is read again; CAN and SUB cancel it and are dropped with it.
std::optional<DecodedInput> KeyDecoder::decode_csi(bool alt) {
    CsiSequence csi;
    bool in_sub_parameter = false;
    bool intermediate = false;
    for (bool first = true;; first = false) {
        const InputEvent e = read(true);
        if (first && e.kind == InputEvent::Kind::None) return character('[', Modifiers{false, true, false});
        if (e.kind != InputEvent::Kind::Char) {
            put_back(e);
            return std::nullopt;
        }
        const uint32_t c = e.value;
        if (c >= '0' && c <= '9') {
            if (!in_sub_parameter) {
                if (csi.count == 0) csi.count = 1;
                if (csi.count <= csi.params.size()) {
                    unsigned& p = csi.params[csi.count - 1];
                    if (p < MaxParameter) p = p * 10 + (c - '0');
                }
            }
        } else if (c == ';') {
            if (csi.count < MaxParameterCount) ++csi.count;
            if (csi.count == 1) ++csi.count;  // an empty first parameter
            in_sub_parameter = false;
        } else if (c == ':') {
            in_sub_parameter = true;
        } else if (c >= 0x3C && c <= 0x3F) {
            csi.private_marker = true;
        } else if (c >= 0x20 && c <= 0x2F) {
            intermediate = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            csi.final_byte = static_cast<char>(c);
            break;
        } else if (c == 0x18 || c == 0x1A) {
            return std::nullopt;
        } else if (c != 0x7F) {
            put_back(e);
            return std::nullopt;
        }
    }
    if (csi.private_marker || intermediate) return std::nullopt;  // reports and mouse input, not keys
    if (csi.final_byte == 'M' && csi.count == 0) {
        skip_mouse_report(false);  // an X10 mouse report
        return std::nullopt;
    }
    Modifiers mods = modifiers_from_xterm(csi.param(1, 1));
    mods.alt = mods.alt || alt;
    switch (csi.final_byte) {
        case 'u': return unicode_key(csi.param(0, 0), mods);
        case '~':
            if (csi.param(0, 0) == 27) {
                Modifiers m = modifiers_from_xterm(csi.param(1, 1));
                m.alt = m.alt || alt;
                return unicode_key(csi.param(2, 0), m);
            }
            if (auto key = tilde_key(csi.param(0, 0))) return named(*key, mods);
            return std::nullopt;
        case 'Z': mods.shift = true; return named(NamedKey::Tab, mods);
        default:
            if (auto key = cursor_final_key(csi.final_byte)) return named(*key, mods);
            return std::nullopt;
    }
}

std::optional<DecodedInput> KeyDecoder::decode_ss3(bool alt) {
    InputEvent e = read(true);
    if (e.kind == InputEvent::Kind::None) return character('O', Modifiers{false, true, false});  // Alt+Shift+O
    unsigned m = 1;
    if (e.kind == InputEvent::Kind::Char && e.value >= '2' && e.value <= '9') {
        m = e.value - '0';
        e = read(true);
    }
    if (e.kind != InputEvent::Kind::Char || e.value < 0x40 || e.value > 0x7E) {
        put_back(e);
        return std::nullopt;
    }
    Modifiers mods = modifiers_from_xterm(m);
    mods.alt = mods.alt || alt;
    const char final_byte = static_cast<char>(e.value);
    if (auto key = keypad_final_key(final_byte, false)) return named(*key, mods);
    if (auto key = cursor_final_key(final_byte)) return named(*key, mods);
    return std::nullopt;
}

std::optional<DecodedInput> KeyDecoder::curses_key(uint32_t code, bool alt) {
    if (code == static_cast<uint32_t>(KEY_RESIZE)) return DecodedInput{DecodedInput::Kind::Resize, 0, 0};
    if (code == static_cast<uint32_t>(KEY_MOUSE)) {
        skip_mouse_report(traits_.mouse_sgr);
        return std::nullopt;
    }
    // ncurses names the kbs byte Backspace, which it is only where the tty agrees.
    if (code == static_cast<uint32_t>(KEY_BACKSPACE) && traits_.kbs_byte != 0) {
        return control_char(traits_.kbs_byte, Modifiers{false, alt, false});
    }
    std::optional<DefinedKey> key = defined_key(static_cast<int>(code));
    if (!key) key = curses_named(code);
    if (!key) return std::nullopt;
    Modifiers mods = key->mods;
    mods.alt = mods.alt || alt;
    return named(key->key, mods);
}

// A control character as the terminal sends it for a key.
std::optional<DecodedInput> KeyDecoder::control_char(uint8_t c, Modifiers mods) {
    const Modifiers ctrl{false, mods.alt, true};
    if (c == traits_.backspace_byte) return named(NamedKey::Backspace, mods);
    switch (c) {
        case 0x00:
            return character('2', ctrl);  // Ctrl+2, Ctrl+@, Ctrl+Space
        // Where Backspace sends 7Fh, terminals send 08h for Ctrl+H and for Ctrl+Backspace
        // alike; the program binds Ctrl+H (as Home) and not Ctrl+Backspace, so 08h is Ctrl+H.
        // 7Fh, where Backspace sends 08h, can only be Ctrl+Backspace.
        case 0x08: return character('h', ctrl);
        case 0x7F: return named(NamedKey::Backspace, ctrl);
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
        case 0x7F: return named(NamedKey::Backspace, mods);
        default: break;
    }
    if (auto key = kitty_keypad(code)) {
        if (key->num_lock == KittyKeypadKey::Unknown) return named(key->key, mods);
        return keypad_as(key->key, mods, key->num_lock == KittyKeypadKey::On);
    }
    if (code < 0x20) return std::nullopt;
    // Ctrl+Space is the NUL that other terminals send for it: Ctrl+2, the compose key.
    if (code == ' ' && mods.ctrl && !mods.alt) return character('2', mods);
    // Shift is already in the character (CSI 27;2;65~ is 'A'); a lower-case letter with
    // Shift is its capital.
    if (mods.shift && !mods.ctrl && !mods.alt && code >= 'a' && code <= 'z') code -= 0x20;
    return character(code, mods);
}

std::optional<DecodedInput> KeyDecoder::character(char32_t c, Modifiers mods) {
    auto word = char_key_word(c, mods);
    if (!word) return std::nullopt;
    return DecodedInput{DecodedInput::Kind::Key, *word, shift_bits(mods)};
}

std::optional<DecodedInput> KeyDecoder::named(NamedKey key, Modifiers mods) {
    if (key >= NamedKey::KeypadStar && key <= NamedKey::KeypadDot) return keypad(key, mods);
    auto word = named_key_word(key, mods, traits_.num_lock);
    if (!word) return std::nullopt;
    return DecodedInput{DecodedInput::Kind::Key, *word, shift_bits(mods)};
}

// A keypad key in its application form. Where the terminal sends that form only with NumLock
// off, the key is read as with NumLock off: the digits are the cursor keys, and keypad - and +
// are KeypadMinus and KeypadPlus.
std::optional<DecodedInput> KeyDecoder::keypad(NamedKey key, Modifiers mods) {
    if (traits_.keypad_forms == TerminalTraits::KeypadForms::NumLockAsTold)
        return keypad_as(key, mods, traits_.num_lock);
    return keypad_as(key, mods, false);
}

// A keypad key with NumLock as given. Keypad - and + depend on the shift flags the program
// reads, whose NumLock bit is the terminal's (set where the terminal cannot tell it): when the
// key's NumLock differs from it, the key comes with Shift inverted, which reads alike on a PC.
std::optional<DecodedInput> KeyDecoder::keypad_as(NamedKey key, Modifiers mods, bool num_lock) {
    auto word = named_key_word(key, mods, num_lock);
    if (!word) return std::nullopt;
    Modifiers reported = mods;
    if ((key == NamedKey::KeypadMinus || key == NamedKey::KeypadPlus) && num_lock != traits_.num_lock) {
        reported.shift = !mods.shift;
    }
    return DecodedInput{DecodedInput::Kind::Key, *word, shift_bits(reported)};
}

}  // namespace ks::posix
