// Settings files for scenarios: "ks{ks}.set" as the program writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ks::test {

inline constexpr std::string_view SettingsName = "ks{ks}.set";

// The constant 16-byte header, lock word 0.
inline std::string settings_header() {
    return std::string(
        "\xFF"
        "QVM"
        "\x10\x00\x00\x00"
        "\x01\x11\x01\x00"
        "\x00\x00\x00\x00",
        16);
}

// The header and the four setting bytes.
inline std::string settings_bytes(uint8_t category, uint8_t mode, uint8_t port, uint8_t serial) {
    std::string bytes = settings_header();
    for (uint8_t b : {category, mode, port, serial}) bytes += static_cast<char>(b);
    return bytes;
}

}  // namespace ks::test
