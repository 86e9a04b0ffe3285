#include "keyboard/keyboard.h"

namespace ks {

// A first reader: the standard BIOS set, plain characters and a few keys. The translation
// tables replace it.
void Keyboard::keyboard_init() {
    saved_break_ = machine_.dos_get_vector(0x1B);
    machine_.dos_set_vector(0x1B, machine_.break_handler(saved_break_));
    functions_ = KeyboardFunctions::Standard;
}

void Keyboard::keyboard_restore() {
    if (saved_break_.segment != 0) machine_.dos_set_vector(0x1B, saved_break_);
}

KeyCode Keyboard::translate_key(uint16_t word) {
    const uint8_t ch = word & 0xFF;
    if (ch >= 0x20 && ch <= 0x7E) return ch;
    if (word == 0x1C0D) return key::Enter;
    if (word == 0x3B00) return key::Cancel;
    if (word == 0x4100) return key::Exit;
    return key::Ignore;
}

KeyCode Keyboard::get_key() {
    for (;;) {
        while (!machine_.keyboard_check(functions_).available) {
        }
        const KeyCode code = translate_key(machine_.keyboard_read(functions_));
        if (code != key::Ignore && code != key::Compose) return code;
    }
}

void Keyboard::beep() { machine_.video_teletype(0x07); }

}  // namespace ks
