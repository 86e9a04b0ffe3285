// BIOS key words to KeyCodes: every function code with the keys that give it, the keypad under
// NumLock and Shift, the swallowed keys, and every possible key word.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "keyboard/extended_chars.h"
#include "keyboard/keyboard.h"
#include "machine/sim/sim_machine.h"
#include "support/keys.h"

namespace ks::test {
namespace {

constexpr uint8_t NumLock = shift_flags::NumLock;
constexpr uint8_t LeftShift = shift_flags::LeftShift;
constexpr uint8_t RightShift = shift_flags::RightShift;

struct KeyCase {
    uint16_t word;
    KeyCode expected;
    // A case written with two values runs with NumLock on and no shift key down. Cases that depend
    // on another state must give it as the third value.
    uint8_t shift = NumLock;
};

std::string hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

class TranslateKey : public ::testing::Test {
protected:
    // translate_key takes only the key word, so the shift state has to be in the simulated machine
    // before the call. It is set afresh each time, and no case inherits the state of the one
    // before.
    KeyCode translate(uint16_t word, uint8_t shift = NumLock) {
        sim.shift = shift;
        return keyboard.translate_key(word);
    }
    void check(const std::vector<KeyCase>& cases) {
        for (const KeyCase& c : cases) {
            // The message names both the word and the shift state, since a failure inside a long
            // list of cases would otherwise not show which row it came from.
            EXPECT_EQ(hex(translate(c.word, c.shift)), hex(c.expected))
                << "key word " << hex(c.word) << " shift " << hex(c.shift);
        }
    }

    // Must stay declared before keyboard, which is constructed from it: members are initialized in
    // the order of their declaration.
    SimMachine sim;
    Keyboard keyboard{sim};
};

// Several keys may share one code: Ctrl+H, Home and the grey Home must all give key::Home. A key
// that has a grey twin is listed in both forms, because the two arrive as different words.
TEST_F(TranslateKey, FunctionCodesAndTheKeysThatGiveThem) {
    using namespace bios;
    // clang-format off
    check({
        {ctrl_letter('h'), key::Home}, {Home, key::Home}, {grey(Home), key::Home},
        {Tab, key::Tab}, {ctrl_letter('i'), key::Tab},
        {Enter, key::Enter}, {KeypadEnter, key::Enter}, {ctrl_letter('j'), key::Enter},
        {ctrl_letter('m'), 0x800D},
        {CtrlEnd, key::CtrlEnd}, {grey(CtrlEnd), key::CtrlEnd}, {ctrl_letter('k'), key::CtrlEnd},
        {CtrlPgDn, key::CtrlPgDn}, {grey(CtrlPgDn), key::CtrlPgDn}, {ctrl_letter('l'), key::CtrlPgDn},
        {Up, key::Up}, {grey(Up), key::Up}, {ctrl_letter('w'), key::Up},
        {Right, key::Right}, {grey(Right), key::Right}, {ctrl_letter('x'), key::Right},
        {Left, key::Left}, {grey(Left), key::Left}, {ctrl_letter('y'), key::Left},
        {Down, key::Down}, {grey(Down), key::Down}, {ctrl_letter('z'), key::Down},
        {Esc, key::Esc}, {0x1A1B, key::Esc},  // Ctrl+[
        {0x2B1C, key::CtrlBackslash}, {0x1B1D, key::CtrlRightBracket},
        {AltEquals, key::Exit}, {F7, key::Exit},
        {F11, key::AltF3}, {F12, key::AltF4},
        {CtrlPrtSc, key::ShiftF7},
        {ShiftF1, key::Setup}, {ShiftF8, key::Format}, {CtrlF4, key::Move}, {F1, key::Cancel},
        {Backspace, key::Backspace},
        {Del, key::Del}, {grey(Del), key::Del},
        {0x9300, key::CtrlDel}, {grey(0x9300), key::CtrlDel}, {CtrlBackspace, key::CtrlDel},
        {CtrlRight, key::CtrlRight}, {grey(CtrlRight), key::CtrlRight},
        {CtrlLeft, key::CtrlLeft}, {grey(CtrlLeft), key::CtrlLeft},
        {End, key::End}, {grey(End), key::End},
        {CtrlHome, key::CtrlHome}, {grey(CtrlHome), key::CtrlHome},
        {PgUp, key::PgUp}, {grey(PgUp), key::PgUp},
        {PgDn, key::PgDn}, {grey(PgDn), key::PgDn},
        {Ins, key::Ins}, {grey(Ins), key::Ins},
        {ShiftTab, key::BackTab},
        {CtrlEnter, key::CtrlEnter}, {CtrlKeypadEnter, key::CtrlEnter},
        {0x0C1F, key::CtrlMinus}, {AltMinus, key::AltMinus},
        {CtrlPgUp, key::CtrlPgUp}, {grey(CtrlPgUp), key::CtrlPgUp},
        {AltKeypadMinus, key::AltKeypadMinus},
    });
    // clang-format on
}

TEST_F(TranslateKey, NumberedFamilies) {
    std::vector<KeyCase> cases;
    // Each family is a run of ten consecutive codes starting at that of F1, hence the n - 1. F5
    // alone, for instance, is expected as key::Cancel + 4.
    for (int n = 1; n <= 10; ++n) {
        cases.push_back({bios::function_key(n), static_cast<KeyCode>(key::Cancel + n - 1)});
        cases.push_back({bios::shift_function_key(n), static_cast<KeyCode>(key::ShiftF1 + n - 1), NumLock | LeftShift});
        cases.push_back({bios::ctrl_function_key(n), static_cast<KeyCode>(key::CtrlF1 + n - 1)});
        cases.push_back({bios::alt_function_key(n), static_cast<KeyCode>(key::AltF1 + n - 1)});
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        // Ctrl+H and some other letters are also listed by name in the test above, so key::ctrl()
        // has to agree with those named codes: key::ctrl('h') must equal key::Home.
        cases.push_back({ctrl_letter(c), key::ctrl(c)});
        // The offset is the capital's ASCII code. For 'q' it is 16 + 41h = 51h, which gives the
        // FE51h checked at the end of this test.
        const KeyCode alt = static_cast<KeyCode>(key::AltLetterBase + c - 'a' + 'A');
        // Alt with a letter gives the capital whatever CapsLock and Shift say.
        cases.push_back({alt_letter(c), alt, 0});
        cases.push_back({alt_letter(c), alt, shift_flags::CapsLock});
        cases.push_back({alt_letter(c), alt, LeftShift | shift_flags::Alt});
    }
    // Digits are offset by their value and not by their ASCII code, so Alt+0 is the base itself,
    // FF00h.
    for (int d = 0; d <= 9; ++d) cases.push_back({alt_digit(d), static_cast<KeyCode>(key::AltDigitBase + d)});
    // Printable ASCII must come through unchanged. The shift state here is the one shift_for gives
    // for the character, not the NumLock default.
    for (int c = 0x20; c <= 0x7E; ++c)
        cases.push_back({key_word_for(static_cast<char>(c)), static_cast<KeyCode>(c), shift_for(static_cast<char>(c))});
    check(cases);
    // Written as plain numbers because the cases above are computed from the key constants and
    // would still pass if a constant and the translation changed together.
    EXPECT_EQ(translate(alt_letter('q')), 0xFE51);
    EXPECT_EQ(translate(alt_digit(0)), 0xFF00);
}

TEST_F(TranslateKey, KeypadUnderNumLockAndShift) {
    using namespace bios;
    for (uint8_t shift :
         {uint8_t{0}, NumLock, LeftShift, RightShift, uint8_t(NumLock | LeftShift), uint8_t(NumLock | RightShift)}) {
        // Either shift key counts, whichever side it is on.
        const bool shifted = shift & (LeftShift | RightShift);
        // Shift reverses NumLock, so this is an exclusive or: NumLock alone or Shift alone gives
        // the character, neither or both gives the keypad function. With NumLock and LeftShift the
        // result is false, and KeypadMinus is expected.
        const bool numlock = ((shift & NumLock) != 0) != shifted;
        // clang-format off
        check({
            {KeypadMinus, numlock ? KeyCode{'-'} : key::KeypadMinus, shift},
            {KeypadPlus, numlock ? KeyCode{'+'} : key::KeypadPlus, shift},
            {KeypadStar, '*', shift},
            {KeypadSlash, '/', shift},
            // The main-row keys of the same characters are not keypad keys.
            {key_word_for('-'), '-', shift},
            {key_word_for('+'), '+', shift},
        });
        // clang-format on
    }
    // Three of the states again with the answer spelled out, so that a slip in the numlock
    // expression above cannot hide a wrong translation.
    EXPECT_EQ(translate(KeypadMinus, 0), key::KeypadMinus);
    EXPECT_EQ(translate(KeypadMinus, NumLock), '-');
    EXPECT_EQ(translate(KeypadMinus, NumLock | LeftShift), key::KeypadMinus);
}

// A key with no meaning must give key::Ignore and not a code built from its scan number. The
// Compose row is the one exception in the list; the rows after it show that neither its grey form
// nor the neighbouring scan 04h composes.
TEST_F(TranslateKey, SwallowedKeysAndTheComposeKey) {
    using namespace bios;
    // clang-format off
    check({
        {Ctrl6, key::Ignore},
        {0x1A00, key::Ignore},   // Alt+[
        {0x0100, key::Ignore},   // Alt+Esc: no table lists scan 01h
        {0x1C00, key::Ignore},   // Alt+Enter
        {0x4C00, key::Ignore},   // keypad centre
        {0x8D00, key::Ignore},   // Ctrl+Up
        {grey(0x8D00), key::Ignore},
        {grey(0x9100), key::Ignore},
        {0x9B00, key::Ignore},   // Alt with grey Left
        {0xA500, key::Ignore},   // Alt+Tab
        {0x8B00, key::Ignore},   // Alt+F11
        {0x3900, key::Ignore},   // absent from the scan table
        {0x9A00, key::Ignore},
        {0xA700, key::Ignore},   // past the scan table
        {0x0000, key::Ignore},
        {0x00FF, key::Ignore},   // Alt+255: no code-page entry
        {0x35FF, key::Ignore},
        {Compose, key::Compose},
        {grey(0x0300), key::Ignore},  // only the very word 0300h composes
        {0x0400, key::Ignore},
    });
    // clang-format on
}

// What counts is the character and not how it was typed: 1Eh gives pair 6,29 both from the Alt
// keypad and from another key. A character within ASCII, such as Alt+65, stays a plain code.
TEST_F(TranslateKey, CharactersOutsideAsciiArriveAsExtendedChars) {
    // clang-format off
    check({
        {bios::alt_keypad(130), extended_char(1, 41)},
        {bios::alt_keypad(65), 'A'},
        {bios::alt_keypad(1), extended_char(5, 7)},
        {bios::alt_keypad(0x1E), extended_char(6, 29)},
        {bios::alt_keypad(0xE0), extended_char(8, 1)},
        {bios::alt_keypad(0x7F), extended_char(5, 12)},
        {0x1A81, extended_char(1, 71)},  // a national layout's key for u with diaeresis
        {0x2B1E, extended_char(6, 29)},  // character 1Eh on a key other than Ctrl+6
        {bios::grey(0x3B00), key::Cancel},     // a grey-marked word the grey-key list lacks goes by scan
    });
    // clang-format on
}

// The function numbers that a key may produce, as seven ranges. The gaps between them, such as 1Eh
// to 1Fh and 2Ah to 2Bh, count as errors in the sweep below. 800Dh, given by Ctrl+M, has number
// 0Dh and falls in the first range.
bool is_deliverable_function(uint8_t n) {
    return (n >= 0x01 && n <= 0x1D) || (n >= 0x20 && n <= 0x29) || (n >= 0x2C && n <= 0x35) ||
           (n >= 0x38 && n <= 0x41) || (n >= 0x44 && n <= 0x4D) || (n >= 0x50 && n <= 0x55) || (n >= 0x58 && n <= 0x61);
}

// What translate_key may give: a key, the ignore result, or (for Ctrl+2 alone) the compose
// result; never a value outside the KeyCode kinds.
bool is_translation(uint16_t word, KeyCode code) {
    // The two special results are settled before the switch, which sorts the remaining codes by
    // their high byte.
    if (code == key::Ignore) return true;
    if (code == key::Compose) return word == bios::Compose;
    const uint8_t low = key_low(code);
    switch (key_kind(code)) {
        case 0x00: return low >= 0x20 && low <= 0x7E;
        case 0x80: return is_deliverable_function(low);
        case 0xFE: return low >= 'A' && low <= 'Z';
        case 0xFF: return low <= 9;
        // For this kind and for 7Fh a single code is legal, so the whole value is compared and not
        // just a range of low bytes.
        case 0xFC: return code == key::CtrlPgUp;
        case 0x7F: return code == key::AltKeypadMinus;
        // An extended character is accepted only if it has a code-page byte, since that is the
        // form in which the BIOS delivers characters.
        default: return is_extended_char(code) && extended_to_code_page(code).has_value();
    }
}

// Runs 65536 words under four shift states. It checks that the result is of a legal kind, not that
// it is the right key; the lists above do that.
TEST_F(TranslateKey, EveryKeyWordUnderEveryShiftState) {
    for (uint8_t shift : {uint8_t{0}, NumLock, LeftShift, uint8_t(NumLock | RightShift)}) {
        unsigned bad = 0;
        for (unsigned word = 0; word <= 0xFFFF; ++word) {
            const KeyCode code = translate(static_cast<uint16_t>(word), shift);
            // The order of the two conditions matters: bad is increased only for a wrong result.
            // The first ten are reported in detail, and the rest still count towards the total
            // checked after the loop.
            if (!is_translation(static_cast<uint16_t>(word), code) && ++bad <= 10) {
                ADD_FAILURE() << "key word " << hex(word) << " shift " << hex(shift) << " gave " << hex(code);
            }
        }
        EXPECT_EQ(bad, 0u);
    }
}

}  // namespace
}  // namespace ks::test
