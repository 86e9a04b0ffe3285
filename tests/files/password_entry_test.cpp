// The keys of a password entry: which end it, which become which character.
#include <gtest/gtest.h>

#include "files/password_entry.h"
#include "support/locked_files.h"

namespace ks::test {
namespace {

TEST(PasswordEntry, KeysThatEndTheEntry) {
    struct Case {
        KeyCode key;
        PasswordStep step;
    };
    const Case cases[] = {
        {key::Backspace, PasswordStep::Cancelled},
        {0xFE50, PasswordStep::Cancelled},  // Alt+P: the same low byte as Backspace
        {key::Cancel, PasswordStep::Cancelled},
        {key::Enter, PasswordStep::Cancelled},  // on an empty entry
    };
    for (const Case& c : cases) {
        KeySlot slot;
        PasswordEntry entry(slot);
        EXPECT_EQ(entry.take(c.key), c.step) << std::hex << c.key;
        // After one character they still cancel, except Enter, which finishes.
        PasswordEntry started(slot);
        EXPECT_EQ(started.take('A'), PasswordStep::Continue);
        EXPECT_EQ(started.take(c.key), c.key == key::Enter ? PasswordStep::Finished : PasswordStep::Cancelled);
    }
}

TEST(PasswordEntry, EveryOtherKeyGivesACharacter) {
    struct Case {
        KeyCode key;
        uint8_t character;
    };
    // clang-format off
    const Case cases[] = {
        {'a', 'A'},     {'z', 'Z'},     {'{', '{'},           {'5', '5'},
        {key::Left, 0x19},              // another function key: its low byte
        {key::CtrlPgUp, 0x2C},          {0xFF03, 0x03},       // Alt+3
        // The small letters of a range are its odd numbers: the first and last of each range,
        // and the odd numbers just outside it.
        {0x0141, 0x40}, {0x011A, 0x1A}, {0x01EB, 0xEB},       // set 1: small letters 1Ah to E9h
        {0x0119, 0x19}, {0x011B, 0x1A}, {0x01E9, 0xE8},
        {0x0833, 0x32}, {0x0835, 0x35}, {0x0801, 0x00},       // set 8: 00h to 33h
        {0x0A93, 0x92}, {0x0A95, 0x95}, {0x0A01, 0x00},       // set 10: 00h to 93h
        {0x0241, 0x41},                                       // other sets are not changed
    };
    // clang-format on
    for (const Case& c : cases) {
        KeySlot slot;
        PasswordEntry entry(slot);
        EXPECT_EQ(entry.take(c.key), PasswordStep::Continue) << std::hex << c.key;
        EXPECT_EQ(entry.take(key::Enter), PasswordStep::Finished);
        EXPECT_EQ(slot.key[0], c.character) << std::hex << c.key;
        EXPECT_EQ(slot.key[1], 0);
        EXPECT_EQ(slot.key_length, 1);
    }
}

TEST(PasswordEntry, VerifierOfTheCharacters) {
    for (const std::string password : {"SECRET", "B!", "ABCDEFGHIJKLMNOPQRSTUVW", "A"}) {
        KeySlot slot;
        PasswordEntry entry(slot);
        for (char c : password) EXPECT_EQ(entry.take(static_cast<uint8_t>(c)), PasswordStep::Continue);
        EXPECT_EQ(entry.take(key::Enter), PasswordStep::Finished);
        EXPECT_EQ(slot.verifier, password_lock_word(password)) << password;
        EXPECT_EQ(slot.key_length, password.size());
    }
}

TEST(PasswordEntry, ATwentyFourthCharacterStartsAfresh) {
    KeySlot slot;
    PasswordEntry entry(slot);
    for (int i = 0; i < 23; ++i) EXPECT_EQ(entry.take('X'), PasswordStep::Continue);
    EXPECT_EQ(entry.take('X'), PasswordStep::Restarted);
    EXPECT_EQ(slot.key[0], 0);  // nothing of the thrown-away entry is kept
    EXPECT_EQ(entry.take(key::Enter), PasswordStep::Cancelled);
    EXPECT_EQ(entry.take('Q'), PasswordStep::Continue);
    EXPECT_EQ(entry.take(key::Enter), PasswordStep::Finished);
    EXPECT_EQ(slot.key_length, 1);
    EXPECT_EQ(slot.verifier, password_lock_word("Q"));
}

}  // namespace
}  // namespace ks::test
