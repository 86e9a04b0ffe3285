/*
 * Types compositions into a SimMachine and works out from the codes read back what each one gave.
 * compose_each queues all its texts before reading, so a single run covers them, and the 'z' typed
 * after each marks where its result ends.
 */
#include "keyboard/compose_run.h"

#include <gtest/gtest.h>

#include "keyboard/keyboard.h"
#include "support/keys.h"

namespace ks::test {

void type_compose_keys(SimMachine& sim, const std::string& text, bool plain) {
    for (char c : text) {
        if (plain) sim.type_key(key_word_for(c), shift_for(c));
        else if (c == '\r') sim.type_key(bios::Enter);
        else if (c == '\x1B') sim.type_key(bios::Esc);
        else if (c == '#') sim.type_key(bios::Compose);
        else sim.type_key(key_word_for(c), shift_for(c));
    }
}

std::vector<KeyCode> compose_each(const std::vector<std::string>& typed, bool plain) {
    SimMachine sim;
    Keyboard keyboard(sim);
    keyboard.keyboard_init();
    for (const std::string& text : typed) {
        sim.type_key(bios::Compose);
        type_compose_keys(sim, text + "z", plain);
    }
    std::vector<KeyCode> codes;
    // The loop has no exit of its own; run ends it once the typed keys are used up.
    sim.run([&](Machine&) {
        for (;;) codes.push_back(keyboard.get_key());
    });
    EXPECT_FALSE(keyboard.composing());
    // Each composition gives its result, or nothing, and then the 'z' that follows it.
    std::vector<KeyCode> results;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // For two compositions, the codes 'A', 'z', 'z' give 'A' and then Failed.
        if (codes[i] == 'z') {
            results.push_back(Failed);
        } else {
            results.push_back(codes[i]);
            EXPECT_TRUE(i + 1 < codes.size() && codes[i + 1] == 'z') << "after composition " << results.size();
            ++i;
        }
    }
    EXPECT_EQ(results.size(), typed.size());
    // Padding keeps an entry for each text, so compose can take element 0 even when nothing was
    // read.
    results.resize(typed.size(), 0xFFFF);
    return results;
}

KeyCode compose(const std::string& typed) { return compose_each({typed})[0]; }

}  // namespace ks::test
