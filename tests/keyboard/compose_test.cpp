// Composition as the user types it: the compose key (Ctrl+2) and then the keys, read through
// get_key from the sim machine's keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keyboard/compose_run.h"
#include "keyboard/extended_chars.h"
#include "keyboard/keyboard.h"
#include "machine/sim/sim_machine.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

struct ComposeCase {
    std::string typed;  // after the compose key; '\r' is Enter, '\x1B' Esc, '#' the compose key
    KeyCode expected;
};

std::string hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

void check(const std::vector<ComposeCase>& cases) {
    for (const ComposeCase& c : cases) EXPECT_EQ(hex(compose(c.typed)), hex(c.expected)) << "compose " << c.typed;
}

TEST(Compose, Digraphs) {
    check({
        {"AE", extended_char(1, 36)},
        {"EA", extended_char(1, 36)},
        {"aE", Failed},  // case matters
        {"ss", extended_char(1, 23)},
        {"xo", extended_char(4, 24)},
        {"--", extended_char(4, 34)},
        {"-m", extended_char(4, 34)},
        {"TM", extended_char(4, 41)},
        {"Tm", Failed},
        {"/=", extended_char(6, 99)},
        {"=/", extended_char(6, 99)},
    });
}

TEST(Compose, LettersWithMarks) {
    // clang-format off
    check({
        {"e'", extended_char(1, 41)},
        {"'e", extended_char(1, 41)},
        {"i'", extended_char(1, 49)},  // built on the dotless i
        {"I'", extended_char(1, 48)},
        {"j^", extended_char(1, 141)},
        {"i,", Failed},                // neither i nor the dotless i takes a cedilla
        {"i;", extended_char(1, 135)}, // i with ogonek takes the dotted i itself
        {"cv", extended_char(1, 99)},
        {"vc", extended_char(1, 99)},
        {"c,", extended_char(1, 39)},
        {"n~", extended_char(1, 57)},
        {"a@", extended_char(1, 35)},
        {"x'", Failed},
        {"''", Failed},
        {"\x1Bx", Failed},  // Esc does not abort: it is the first key
    });
    // clang-format on
}

TEST(Compose, NumericEntry) {
    // clang-format off
    check({
        {"1,38\r", extended_char(1, 38)},
        {"4 24 ", extended_char(4, 24)},
        {"0,65\r", 'A'},
        {"0,300\r", Failed},
        {"0,31\r", Failed},
        {"0,127\r", Failed},
        {"1,234\r", extended_char(1, 234)},
        {"1,235\r", Failed},
        {"12,255\r", extended_char(12, 255)},
        {"13,1\r", Failed},
        {"1,65574\r", Failed},       // no wrap-around to 1,38
        {"10000000001,1\r", Failed},
        {"9 44\x1B", extended_char(9, 44)},
    });
    // clang-format on
}

TEST(Compose, TheComposeKeyWithinACompositionCountsForNothing) {
    check({
        {"#e'", extended_char(1, 41)},
        {"e#'", extended_char(1, 41)},
        {"1#,38\r", extended_char(1, 38)},
    });
}

TEST(Compose, OnlyPlainCharactersFormDigraphsAndBases) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    // u with diaeresis (Alt+129, low byte 47h as G) and an apostrophe; a with grave accent
    // (Alt+133, low byte 21h as !) and an exclamation mark; F10 with Alt (8041h) and E.
    for (uint16_t word : {bios::Compose, bios::alt_keypad(129)}) sim.type_key(word);
    type_compose_keys(sim, "'");
    for (uint16_t word : {bios::Compose, bios::alt_keypad(133)}) sim.type_key(word);
    type_compose_keys(sim, "!");
    for (uint16_t word : {bios::Compose, bios::alt_function_key(10)}) sim.type_key(word);
    type_compose_keys(sim, "Ez");
    std::vector<KeyCode> codes;
    sim.run([&](Machine&) {
        for (;;) codes.push_back(keyboard.get_key());
    });
    EXPECT_EQ(codes, std::vector<KeyCode>{'z'});
}

// Alt with a letter carries the upper-case letter in its low byte, Alt with a digit the digit's
// value: their low bytes take part in digraphs, though no such key is a mark or a base.
TEST(Compose, AltLetterKeysFormDigraphsByTheirLowBytes) {
    const auto composed = [](std::vector<uint16_t> words) {
        SimMachine sim;
        Keyboard keyboard(sim);
        keyboard.keyboard_init();
        sim.type_key(bios::Compose);
        for (uint16_t w : words) sim.type_key(w);
        sim.type_key(key_word_for('z'));
        std::vector<KeyCode> codes;
        sim.run([&](Machine&) {
            for (;;) codes.push_back(keyboard.get_key());
        });
        return codes;
    };
    const KeyCode ae = extended_char(1, 36);
    EXPECT_EQ(composed({alt_letter('A'), alt_letter('E')}), (std::vector<KeyCode>{ae, 'z'}));
    EXPECT_EQ(composed({alt_letter('E'), alt_letter('A')}), (std::vector<KeyCode>{ae, 'z'}));
    EXPECT_EQ(composed({alt_letter('A'), key_word_for('E')}), (std::vector<KeyCode>{ae, 'z'}));
    EXPECT_EQ(composed({alt_letter('T'), alt_letter('M')}), (std::vector<KeyCode>{extended_char(4, 41), 'z'}));
    // Upper case only: Alt+S twice is not s, s.
    EXPECT_EQ(composed({alt_letter('S'), alt_letter('S')}), std::vector<KeyCode>{'z'});
    // Alt+E is no base for a mark; Alt+2 is the value 2, not the character '2' of "/2".
    EXPECT_EQ(composed({alt_letter('E'), key_word_for('\'')}), std::vector<KeyCode>{'z'});
    EXPECT_EQ(composed({key_word_for('/'), alt_digit(2)}), std::vector<KeyCode>{'z'});
}

TEST(Compose, AltLetterDigraphReachesThePrinterAsItsCodePageByte) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(1, 2, 0, 0));  // "Standard Printer", line mode, LPT1:
    s.press(bios::Compose).press(alt_letter('A')).press(alt_letter('E')).press(bios::Enter);
    s.run();
    EXPECT_EQ(show(s.printed(0)), show("\r"
                                       "  \b"
                                       "\r"
                                       "\x92"
                                       "\r\n\r"));
}

TEST(Compose, AltKeypadCharacters) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    for (uint16_t word : {bios::alt_keypad(130), bios::alt_keypad(255), key_word_for('z')}) sim.type_key(word);
    std::vector<KeyCode> codes;
    sim.run([&](Machine&) {
        for (;;) codes.push_back(keyboard.get_key());
    });
    EXPECT_EQ(codes, (std::vector<KeyCode>{extended_char(1, 41), 'z'}));
}

}  // namespace
}  // namespace ks::test
