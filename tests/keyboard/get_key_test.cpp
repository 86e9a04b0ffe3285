// get_key reading keys from the sim machine's keyboard: dropped keys, the enhanced keys, and
// every possible key word.
#include <gtest/gtest.h>

#include <vector>

#include "keyboard/keyboard.h"
#include "machine/sim/sim_machine.h"
#include "support/keys.h"

namespace ks::test {
namespace {

// Runs get_key on the sim until the script runs out; every key it returned.
std::vector<KeyCode> read_all(SimMachine& sim, Keyboard& keyboard) {
    std::vector<KeyCode> codes;
    sim.run([&](Machine&) {
        for (;;) codes.push_back(keyboard.get_key());
    });
    return codes;
}

TEST(GetKey, DropsKeysWithoutMeaningAndWaitsOn) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    for (uint16_t word : {bios::Ctrl6, uint16_t{0x1A00}, uint16_t{0x0100}, key_word_for('x'), uint16_t{0x00FF},
                          bios::grey(bios::Home), bios::F11}) {
        sim.type_key(word);
    }
    EXPECT_EQ(read_all(sim, keyboard), (std::vector<KeyCode>{'x', key::Home, key::AltF3}));
}

TEST(GetKey, StandardBiosHandsOverEnhancedKeysInTheirOldForm) {
    SimMachine sim;
    sim.enhanced_keyboard = false;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    for (uint16_t word : {bios::grey(bios::Up), bios::KeypadEnter, bios::F12, key_word_for('y')}) sim.type_key(word);
    EXPECT_EQ(read_all(sim, keyboard), (std::vector<KeyCode>{key::Up, key::Enter, 'y'}));
}

TEST(GetKey, NeverDeliversTheIgnoreOrComposeMarks) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    for (unsigned word = 0; word <= 0xFFFF; ++word) {
        sim.type_key(static_cast<uint16_t>(word), static_cast<uint8_t>(word & 0x23));
    }
    const std::vector<KeyCode> codes = read_all(sim, keyboard);
    EXPECT_GT(codes.size(), 10000u);
    for (KeyCode code : codes) {
        ASSERT_NE(code, key::Ignore);
        ASSERT_NE(code, key::Compose);
    }
    EXPECT_FALSE(keyboard.composing());
}

}  // namespace
}  // namespace ks::test
