// Locked test files, built by the cipher rule of locked files independently of the program:
// a plain 16-byte header with a lock word, and every later byte at offset p combined with the
// low byte of p - 16 + L + 1 and with key character (p - 16) mod L.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/built_in_keys.h"

namespace ks::test {

// A locked file's header: FFh "QVM", eight bytes of the owner's, the lock word, two zeros.
std::string locked_header(uint16_t lock_word);

// The bytes that follow the header, enciphered with the key.
std::string encipher_body(std::string_view plain, std::string_view key);

// A whole locked file.
inline std::string locked_file(uint16_t lock_word, std::string_view plain_body, std::string_view key) {
    return locked_header(lock_word) + encipher_body(plain_body, key);
}

// The lock word of a password: each character (as typed, in capitals) rotates the 16-bit
// value right by one and is combined into its low byte; a result up to 15 gets 8000h added.
uint16_t password_lock_word(std::string_view capitals);

// Keys of the tests' own, so that no test depends on the program's default keys.
inline constexpr BuiltInKeys TestKeys{
    {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9},
};
std::string_view test_key(int n);  // 1 or 2, as bytes

}  // namespace ks::test
