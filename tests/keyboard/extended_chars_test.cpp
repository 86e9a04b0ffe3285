// Code page 437 bytes to ExtendedChars and back.
#include <gtest/gtest.h>

#include "keyboard/extended_chars.h"

namespace ks::test {
namespace {

// The round trip proves that no two bytes share a code: if two did, the way back could return only
// one of them.
TEST(CodePage, ConversionIsOneToOneAndInverse) {
    for (unsigned byte = 0x01; byte <= 0xFE; ++byte) {
        SCOPED_TRACE(byte);
        const std::optional<KeyCode> code = code_page_to_extended(static_cast<uint8_t>(byte));
        ASSERT_TRUE(code.has_value());
        // Printable ASCII stands for itself; 7Fh lies just outside that range and must become an
        // extended character, like 01h to 1Fh.
        if (byte >= 0x20 && byte <= 0x7E) {
            EXPECT_EQ(*code, byte);
        } else {
            EXPECT_TRUE(is_extended_char(*code));
            EXPECT_LE(character_number(*code), set_limit(character_set(*code)));
        }
        EXPECT_EQ(extended_to_code_page(*code), byte);
    }
    // The two bytes the loop leaves out have no counterpart and give an empty result.
    EXPECT_FALSE(code_page_to_extended(0xFF));
    EXPECT_FALSE(code_page_to_extended(0x00));
}

TEST(CodePage, NamedCases) {
    EXPECT_EQ(extended_to_code_page(0x0041), 0x41);
    EXPECT_EQ(extended_to_code_page(extended_char(1, 38)), 0x80);
    EXPECT_EQ(extended_to_code_page(extended_char(5, 7)), 0x01);
    EXPECT_EQ(extended_to_code_page(extended_char(1, 36)), 0x92);
    EXPECT_EQ(extended_to_code_page(extended_char(1, 23)), 0xE1);
    EXPECT_EQ(extended_to_code_page(extended_char(5, 12)), 0x7F);
    // Extended characters without a byte in the code page give an empty result, not a substitute.
    EXPECT_FALSE(extended_to_code_page(extended_char(1, 166)));
    EXPECT_FALSE(extended_to_code_page(extended_char(4, 24)));
    EXPECT_FALSE(extended_to_code_page(extended_char(13, 0)));
    EXPECT_EQ(code_page_to_extended(0x82), extended_char(1, 41));
    EXPECT_EQ(code_page_to_extended(0x1F), extended_char(6, 30));
}

}  // namespace
}  // namespace ks::test
