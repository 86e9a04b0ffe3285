/*
 * Builds the parts of a locked test file: its header, its enciphered body and the lock word of a
 * password.
 */
#include "support/locked_files.h"

namespace ks::test {

std::string locked_header(uint16_t lock_word) {
    // The length is given because the literal contains zero bytes, the first of which would
    // otherwise end it.
    std::string header("\xFFQVM\x10\x00\x00\x00\x01\x11\x01\x00", 12);
    header += static_cast<char>(lock_word & 0xFF);
    header += static_cast<char>(lock_word >> 8);
    header += std::string(2, '\0');
    return header;
}

std::string encipher_body(std::string_view plain, std::string_view key) {
    std::string out(plain);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The key must not be empty unless the body is, as its length is a divisor below.
        const unsigned running = (i + key.size() + 1) & 0xFF;
        out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ running ^
                                   static_cast<unsigned char>(key[i % key.size()]));
    }
    return out;
}

uint16_t password_lock_word(std::string_view capitals) {
    unsigned v = 0;
    for (unsigned char c : capitals) {
        v = ((v >> 1) | ((v & 1) << 15)) & 0xFFFF;
        v ^= c;
    }
    // For example, AB gives 41h, then 8020h after the rotation and 8062h at the end.
    return static_cast<uint16_t>(v <= 15 ? v + 0x8000 : v);
}

std::string_view test_key(int n) {
    return n == 1 ? std::string_view(reinterpret_cast<const char*>(TestKeys.key1.data()), TestKeys.key1.size())
                  : std::string_view(reinterpret_cast<const char*>(TestKeys.key2.data()), TestKeys.key2.size());
}

}  // namespace ks::test
