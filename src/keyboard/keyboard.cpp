#include "keyboard/keyboard.h"

#include "keyboard/compose.h"
#include "keyboard/extended_chars.h"

namespace ks {

namespace {

constexpr uint8_t CtrlBreakVector = 0x1B;

// The word that a key with neither a table entry nor a character gives the compose key:
// Ctrl+2.
constexpr uint16_t ComposeKeyWord = 0x0300;
// Ctrl+6, the one key whose character (1Eh) no table lists.
constexpr uint16_t CtrlSixKeyWord = 0x071E;
// Stored with function 05h to see whether function 10h hands it back.
constexpr uint16_t TestKeystroke = 0xFFFF;
constexpr int TestKeystrokeReads = 5;

// Keys that only an enhanced BIOS hands over in this form: F11, F12 and their combinations and
// the other new scan codes, and the grey keys marked with the character E0h.
constexpr bool is_enhanced_only(uint16_t key_word) { return (key_word >> 8) >= 0x87 || (key_word & 0xFF) >= 0xE0; }

constexpr KeyCode or_ignore(std::optional<KeyCode> code) { return code.value_or(key::Ignore); }

}  // namespace

void Keyboard::keyboard_init() {
    saved_break_ = machine_.dos_get_vector(CtrlBreakVector);
    machine_.dos_set_vector(CtrlBreakVector, machine_.break_handler(saved_break_));
    functions_ = (probe_enhanced() || probe_enhanced()) ? KeyboardFunctions::Enhanced : KeyboardFunctions::Standard;
}

void Keyboard::keyboard_restore() {
    if (saved_break_.segment != 0) machine_.dos_set_vector(CtrlBreakVector, saved_break_);
}

// One run of the test for an enhanced keyboard BIOS: function 12h must mirror the shift flags
// of 02h rather than leave the preset alone, and functions 11h and 10h must hand over keys
// that 01h either shows in their old form or does not show at all.
bool Keyboard::probe_enhanced() {
    for (uint8_t sentinel : {uint8_t{0xFF}, uint8_t{0x63}}) {
        const uint8_t flags = machine_.keyboard_shift_flags(KeyboardFunctions::Standard, 0);
        if (machine_.keyboard_shift_flags(KeyboardFunctions::Enhanced, sentinel) != flags) return false;
    }
    machine_.keyboard_check(KeyboardFunctions::Standard);
    const KeyCheck standard = machine_.keyboard_check(KeyboardFunctions::Standard);
    const KeyCheck enhanced = machine_.keyboard_check(KeyboardFunctions::Enhanced);
    if (standard.available) {
        if (!enhanced.available) return false;
        if (enhanced.key_word == standard.key_word) return true;
        return is_enhanced_only(enhanced.key_word);
    }
    if (enhanced.available) return is_enhanced_only(enhanced.key_word);

    if (machine_.keyboard_store(TestKeystroke) != 0) return false;
    for (int i = 0; i < TestKeystrokeReads; ++i) {
        if (!machine_.keyboard_check(KeyboardFunctions::Enhanced).available) return false;
        if (machine_.keyboard_read(KeyboardFunctions::Enhanced) == TestKeystroke) return true;
    }
    return false;
}

KeyCode Keyboard::next_translated() {
    if (!holding_ && !held_.empty()) {
        const KeyCode code = held_.front();
        held_.pop();
        return code;
    }
    while (!machine_.keyboard_check(functions_).available) {
    }
    return translate_key(machine_.keyboard_read(functions_));
}

KeyCode Keyboard::get_key() {
    for (;;) {
        const KeyCode code = next_translated();
        if (code == key::Ignore) continue;
        if (code != key::Compose) return code;
        if (composing_) continue;  // the compose key within a composition counts for nothing
        composing_ = true;
        const std::optional<KeyCode> composed = compose_character(*this);
        composing_ = false;
        if (composed) return *composed;
    }
}

// Each key is translated as it is taken, with the shift flags it was typed with; a full queue
// leaves the rest where it is.
std::size_t Keyboard::hold_typed_keys() {
    const std::size_t before = held_.size();
    holding_ = true;
    while (!held_.full() && machine_.keyboard_check(functions_).available) {
        const KeyCode code = translate_key(machine_.keyboard_read(functions_));
        if (code != key::Ignore) held_.push(code);
    }
    return before;
}

bool Keyboard::holds_since(std::size_t from, KeyCode a, KeyCode b) const {
    for (std::size_t i = from; i < held_.size(); ++i) {
        if (held_.at(i) == a || held_.at(i) == b) return true;
    }
    return false;
}

// A key word whose character is 00h (or E0h with a word the grey-key list lacks): by its scan
// code alone.
KeyCode Keyboard::translate_no_character(uint8_t scan, uint16_t word) const {
    const KeyCode code = tables_.scan.lookup(scan);
    if (code != key::Absent) return code;
    return word == ComposeKeyWord ? key::Compose : key::Ignore;
}

KeyCode Keyboard::translate_key(uint16_t word) {
    const uint8_t scan = word >> 8;
    const uint8_t ch = word & 0xFF;

    if (ch == 0x00) return translate_no_character(scan, word);
    // A character entered with Alt on the numeric keypad, or typed through a national layout.
    if (scan == 0x00) return or_ignore(code_page_to_extended(ch));
    if (ch == 0xE0) {
        const KeyCode code = lookup_key_word(tables_.grey, word);
        return code != key::Absent ? code : translate_no_character(scan, word);
    }
    if (ch < 0x20) {
        KeyCode code = lookup_key_word(tables_.control, word);
        if (code == key::Absent) code = tables_.character.lookup(ch);
        if (code != key::Absent) return code;
        if (word == CtrlSixKeyWord) return key::Ignore;
        return or_ignore(code_page_to_extended(ch));
    }
    if (ch >= 0x21 && ch <= 0x2F) {
        // Shift inverts NumLock for the keypad keys, as it does for the digits.
        const uint8_t flags = shift_flags();
        const bool shifted = (flags & (shift_flags::LeftShift | shift_flags::RightShift)) != 0;
        const bool numlock = ((flags & shift_flags::NumLock) != 0) != shifted;
        const KeyCode code = lookup_key_word(numlock ? tables_.keypad_on : tables_.keypad_off, word);
        if (code != key::Absent) return code;
    }
    if (ch >= 0x80) return or_ignore(code_page_to_extended(ch));
    const KeyCode code = tables_.character.lookup(ch);
    return code != key::Absent ? code : key::Ignore;
}

void Keyboard::beep() { machine_.video_teletype(0x07); }

}  // namespace ks
