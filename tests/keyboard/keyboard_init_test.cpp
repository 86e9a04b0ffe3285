// Start-up of the keyboard reader on a bare sim machine: the Ctrl-Break hook and the choice of
// the standard or the enhanced BIOS functions.
#include <gtest/gtest.h>

#include <vector>

#include "keyboard/keyboard.h"
#include "machine/sim/sim_machine.h"
#include "support/keys.h"

namespace ks::test {
namespace {

std::vector<uint16_t> waiting_keys(const SimMachine& sim) {
    std::vector<uint16_t> words;
    for (const SimKey& k : sim.keys) words.push_back(k.key_word);
    return words;
}

struct ProbeCase {
    const char* name;
    bool enhanced_bios;
    std::vector<uint16_t> waiting;
    KeyboardFunctions chosen;
    std::vector<uint16_t> left;  // keys still waiting afterwards
    bool buffer_full = false;
};

TEST(KeyboardInit, ChoosesTheFunctionSetTheBiosHas) {
    // clang-format off
    const std::vector<ProbeCase> cases = {
        // No key waiting: the test keystroke FFFFh is stored and read back through 10h.
        {"enhanced, empty", true, {}, KeyboardFunctions::Enhanced, {}},
        {"enhanced, full buffer", true, {}, KeyboardFunctions::Standard, {}, true},
        {"standard, empty", false, {}, KeyboardFunctions::Standard, {}},
        // A key waiting that 01h and 11h report alike.
        {"enhanced, plain key", true, {key_word_for('a')}, KeyboardFunctions::Enhanced, {key_word_for('a')}},
        // A grey key: 01h reports its old form, 11h the enhanced one.
        {"enhanced, grey key", true, {bios::grey(bios::Up)}, KeyboardFunctions::Enhanced, {bios::grey(bios::Up)}},
        {"standard, keys", false, {key_word_for('a'), bios::Enter}, KeyboardFunctions::Standard,
         {key_word_for('a'), bios::Enter}},
    };
    // clang-format on
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine sim;
        sim.enhanced_keyboard = c.enhanced_bios;
        sim.keyboard_buffer_full = c.buffer_full;
        for (uint16_t word : c.waiting) sim.type_key(word);
        Keyboard keyboard(sim);
        keyboard.keyboard_init();
        EXPECT_EQ(keyboard.functions(), c.chosen);
        EXPECT_EQ(waiting_keys(sim), c.left);
    }
}

TEST(KeyboardInit, FlagsThatHappenToMatchTheFirstSentinelDoNotFoolTheProbe) {
    SimMachine sim;
    sim.enhanced_keyboard = false;
    sim.shift = 0xFF;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    EXPECT_EQ(keyboard.functions(), KeyboardFunctions::Standard);
}

TEST(KeyboardInit, HooksCtrlBreakAndRestoresThePreviousVector) {
    SimMachine sim;
    const FarPointer previous{0x1234, 0x0056};
    sim.dos_set_vector(0x1B, previous);
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    const FarPointer handler = sim.break_handler(previous);
    EXPECT_EQ(sim.vector(0x1B).segment, handler.segment);
    EXPECT_EQ(sim.vector(0x1B).offset, handler.offset);
    keyboard.keyboard_restore();
    EXPECT_EQ(sim.vector(0x1B).segment, previous.segment);
    EXPECT_EQ(sim.vector(0x1B).offset, previous.offset);
}

TEST(KeyboardInit, NothingSavedNothingRestored) {
    SimMachine sim;  // vector 1Bh is empty (segment 0)
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    const FarPointer installed = sim.vector(0x1B);
    keyboard.keyboard_restore();
    EXPECT_EQ(sim.vector(0x1B).segment, installed.segment);
    EXPECT_EQ(sim.vector(0x1B).offset, installed.offset);
}

TEST(KeyboardInit, BeepRingsTheBell) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.beep();
    keyboard.beep();
    EXPECT_EQ(sim.bells(), 2u);
}

}  // namespace
}  // namespace ks::test
