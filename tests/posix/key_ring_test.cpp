// The posix machine's keyboard buffer is a fixed ring: it holds a BIOS buffer's worth of keys,
// and typing ahead beyond it loses nothing, because the rest waits in the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "machine/posix/posix_machine.h"
#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

TEST(KeyRing, KeepsKeysInOrderAndRefusesOneTooMany) {
    KeyRing ring;
    for (int round = 0; round < 3; ++round) {  // round after round, across the end of the array
        for (uint16_t k = 0; k < KeyRing::Capacity; ++k) EXPECT_TRUE(ring.push({static_cast<uint16_t>(k + round), 0}));
        EXPECT_FALSE(ring.push({0xFFFF, 0}));
        for (uint16_t k = 0; k < KeyRing::Capacity - 1; ++k) {
            EXPECT_EQ(ring.front().key_word, k + round);
            ring.pop();
        }
        EXPECT_EQ(ring.size(), 1u);
        ring.pop();
        EXPECT_TRUE(ring.empty());
    }
}

TEST(KeyRing, TheStoreFunctionSaysWhenTheBufferIsFull) {
    TempDir dir;
    Terminal terminal;  // never opened
    Channels channels;
    for (auto& c : channels) c = std::make_unique<AbsentChannel>();
    PosixMachine machine(terminal, std::move(channels), dir.path());
    for (size_t i = 0; i < KeyRing::Capacity; ++i) EXPECT_EQ(machine.keyboard_store(0x1E61), 0);
    EXPECT_EQ(machine.keyboard_store(0x3062), 1);
    for (size_t i = 0; i < KeyRing::Capacity; ++i)
        EXPECT_EQ(machine.keyboard_read(KeyboardFunctions::Enhanced), 0x1E61);
    EXPECT_EQ(machine.keyboard_store(0x3062), 0);
}

// Typed while the title is held, long before the program reads a key: far more keys than the
// ring holds, and every one of them reaches the printer.
TEST(KeyRing, TypingAheadBeyondTheRingLosesNothing) {
    TmuxSession t(TmuxSession::Options{});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for_text("Version")) << t.screen();
    std::string line;
    for (int i = 0; i < 70; ++i) line += static_cast<char>('a' + i % 26);
    t.type(line);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    ks::test::poll_until([&] { return t.work().read("lpt1.prn").find(line) != std::string::npos; });
    EXPECT_NE(t.work().read("lpt1.prn").find(line), std::string::npos) << t.work().read("lpt1.prn");
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace ks::posix::test
