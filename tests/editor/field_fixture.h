// A field editor on a bare sim machine: keys scripted as BIOS key words, the edit run inside
// the sim, then the text, the outcome and the screen cells checked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "editor/field_editor.h"
#include "machine/sim/sim_machine.h"
#include "support/keys.h"

namespace ks {
inline void PrintTo(FieldOutcome outcome, std::ostream* os) {
    constexpr const char* names[] = {"Cancelled", "AcceptedUnchanged", "AcceptedChanged"};
    *os << names[static_cast<int>(outcome)];
}
}  // namespace ks

namespace ks::test {

struct FieldFixture : ::testing::Test {
    SimMachine sim;
    Screen screen{sim};
    Keyboard keyboard{sim};
    FieldEditor editor{screen, keyboard};
    std::array<uint8_t, 128> buffer{};
    FieldResult result;

    FieldFixture() {
        sim.run([&](Machine&) { keyboard.keyboard_init(); });
    }

    FieldFixture& type(std::string_view text) {
        for (char c : text) sim.type_key(key_word_for(c), shift_for(c));
        return *this;
    }
    FieldFixture& press(uint16_t key_word, uint8_t shift = shift_flags::NumLock) {
        sim.type_key(key_word, shift);
        return *this;
    }
    FieldFixture& press_times(uint16_t key_word, int n) {
        for (int i = 0; i < n; ++i) press(key_word);
        return *this;
    }
    // Alt with a number typed on the keypad: a code-page byte, as the BIOS delivers it.
    FieldFixture& alt_keypad(uint8_t byte) { return press(byte, shift_flags::Alt | shift_flags::NumLock); }
    // A key code handed straight to the editor while it waits for a key; reaches codes that
    // no key produces.
    FieldFixture& code(KeyCode key_code) {
        sim.then([this, key_code](SimMachine&) { editor.handle_key(key_code); });
        return *this;
    }
    // Records the screen cursor at this point of the key script.
    FieldFixture& note_cursor(CursorPosition& at) {
        sim.then([&at](SimMachine& m) { at = m.cursor(); });
        return *this;
    }

    // Records a screen row at this point of the key script.
    FieldFixture& note_row(uint8_t row, std::string& out) {
        sim.then([row, &out](SimMachine& m) { out = m.row_text(row); });
        return *this;
    }

    void set_text(std::string_view text) {
        buffer.fill(0);
        std::copy(text.begin(), text.end(), buffer.begin());
    }
    // Fills a screen row with a character, to see which cells the field touches.
    void fill_row(uint8_t row, char c) {
        sim.run([&](Machine&) {
            screen.set_cursor(0, row);
            for (int i = 0; i < 80; ++i) screen.put_glyph(static_cast<uint8_t>(c));
        });
    }
    SimEnd edit(uint8_t size, uint8_t column, uint8_t row) {
        return sim.run([&](Machine&) { result = editor.edit(buffer.data(), size, column, row); });
    }

    // The accepted text, by its length (an extended character may hold a 00h byte).
    std::string text() const { return std::string(buffer.begin(), buffer.begin() + result.length); }
    // The caller's buffer up to its NUL.
    std::string stored() const { return std::string(reinterpret_cast<const char*>(buffer.data())); }
    std::string cells(int row, int column, int count) const { return sim.row_text(row).substr(column, count); }
};

// The n-th character of a recognisable long text.
inline char nth(int i) { return "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]; }
inline std::string long_text(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += nth(i);
    return s;
}

}  // namespace ks::test
