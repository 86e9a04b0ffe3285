// Key tables bind function codes, and only function codes, to handlers.
#include <gtest/gtest.h>

#include "keyboard/extended_chars.h"
#include "keyboard/key_table.h"

namespace ks::test {
namespace {

using Handler = int;

// function number, handler
constexpr KeyTableEntry<Handler> Table[] = {
    {key_low(key::Enter), 1},
    {0x41, 2},  // AltF10, whose low byte is also 'A'
    {key_low(key::StartOfLine), 3},
    {key_low(key::Enter), 4},  // a second binding is never reached
    {KeyTableEnd, 0},
    {0xFF, 5},  // beyond the end
};

TEST(FindKeyHandler, MatchesFunctionCodesInOrder) {
    ASSERT_NE(find_key_handler(key::Enter, Table), nullptr);
    EXPECT_EQ(*find_key_handler(key::Enter, Table), 1);
    EXPECT_EQ(*find_key_handler(key::AltF10, Table), 2);
    EXPECT_EQ(*find_key_handler(key::StartOfLine, Table), 3);
    EXPECT_EQ(find_key_handler(key::Esc, Table), nullptr);
}

TEST(FindKeyHandler, TheByteFFhEndsATable) {
    // A table written with the end byte itself, as the tables of the program are laid out.
    constexpr KeyTableEntry<Handler> Written[] = {
        {key_low(key::Enter), 1},
        {0xFF, 0},
        {key_low(key::Esc), 2},
        {KeyTableEnd, 0},
    };
    ASSERT_NE(find_key_handler(key::Enter, Written), nullptr);
    EXPECT_EQ(find_key_handler(key::Esc, Written), nullptr);
}

TEST(FindKeyHandler, NeverFindsOtherKinds) {
    for (KeyCode code : {KeyCode{'A'}, extended_char(1, 0x41), key::alt_letter('A'), KeyCode{0xFF41},
                         static_cast<KeyCode>(0x800A | 0x0100), KeyCode{0x80FF}}) {
        EXPECT_EQ(find_key_handler(code, Table), nullptr) << code;
    }
}

}  // namespace
}  // namespace ks::test
