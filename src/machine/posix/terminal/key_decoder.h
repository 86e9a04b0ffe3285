// Terminal input to PC key words: ncurses decodes the sequences it knows (the terminal
// database's and those that terminal_keys.h adds); the xterm modified-key forms that no table
// can hold (CSI ... u, CSI 27;...~), Alt as an Esc prefix and UTF-8 are decoded here, and the
// terminal's own strings (its answers to queries: OSC, DCS, APC, PM, SOS) are swallowed whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/posix/terminal/pc_keys.h"

namespace ks::posix {

// One unit of input as ncurses' wget_wch gives it.
struct InputEvent {
    enum class Kind : uint8_t { None, Char, Key };  // None: nothing has arrived
    Kind kind = Kind::None;
    // The ncurses key code, or the character: a byte (80h to FFh are UTF-8 and decoded here),
    // or a whole character above FFh.
    uint32_t value = 0;
};

class InputSource {
public:
    // The next unit of input if one has arrived, or None. in_sequence: the rest of an escape
    // sequence is awaited, so wait up to the Esc delay for it.
    virtual InputEvent next(bool in_sequence) = 0;

protected:
    ~InputSource() = default;
};

// What the terminal says about its own keys.
struct TerminalTraits {
    // The byte of the PC's Backspace: 08h where the tty's erase character is 08h, else terminfo
    // kbs when it is one byte, else 7Fh. The other of 08h and 7Fh is a Ctrl key.
    uint8_t backspace_byte = 0x7F;
    uint8_t kbs_byte = 0;  // the byte that ncurses reports as KEY_BACKSPACE, 0 when not one byte
    // What follows the mouse report's start that ncurses reports as KEY_MOUSE (terminfo kmous):
    // the SGR form's parameters up to M or m (kmous CSI <), else the X10 form's three bytes.
    bool mouse_sgr = false;
    bool num_lock = true;  // the state of NumLock, when the terminal can tell it
    // What the keypad's application forms (SS3 p to y, m, k...) say about NumLock. Most
    // terminals send them only while NumLock is off (with it on the keypad types digits and
    // signs); the Linux console sends them whatever NumLock is, and num_lock tells its state.
    enum class KeypadForms : uint8_t { NumLockOff, NumLockAsTold };
    KeypadForms keypad_forms = KeypadForms::NumLockOff;
};

struct DecodedInput {
    enum class Kind : uint8_t { Key, Resize };
    Kind kind = Kind::Key;
    uint16_t key_word = 0;
    uint8_t shift = 0;  // shift-flag bits of the modifiers held (NumLock not included)
};

class KeyDecoder {
public:
    KeyDecoder(InputSource& source, TerminalTraits traits) : source_(source), traits_(traits) {}

    // The next key (or a resize) from the input that has arrived; nullopt once it is used up.
    // Input without a PC key is dropped.
    std::optional<DecodedInput> next();

private:
    // The next input event: one put back first, then the source's.
    InputEvent read(bool in_sequence);
    void put_back(InputEvent event);
    std::optional<DecodedInput> decode(InputEvent event, bool alt);
    std::optional<char32_t> utf8_character(uint8_t lead);
    void skip_string();
    // The rest of a mouse report after its start: three bytes (X10), or the SGR parameters and
    // the final M or m.
    void skip_mouse_report(bool sgr);
    std::optional<DecodedInput> decode_escape(bool alt);
    std::optional<DecodedInput> decode_csi(bool alt);
    std::optional<DecodedInput> decode_ss3(bool alt);
    std::optional<DecodedInput> control_char(uint8_t c, Modifiers mods);
    std::optional<DecodedInput> character(char32_t c, Modifiers mods);
    std::optional<DecodedInput> named(NamedKey key, Modifiers mods);
    std::optional<DecodedInput> keypad(NamedKey key, Modifiers mods);
    std::optional<DecodedInput> keypad_as(NamedKey key, Modifiers mods, bool num_lock);
    std::optional<DecodedInput> curses_key(uint32_t code, bool alt);
    std::optional<DecodedInput> unicode_key(uint32_t code, Modifiers mods);

    InputSource& source_;
    TerminalTraits traits_;
    // Events read ahead to find where a sequence ends, given back before the source's (last
    // put back, first read).
    std::array<InputEvent, 2> put_back_{};
    uint8_t put_back_count_ = 0;
};

}  // namespace ks::posix
