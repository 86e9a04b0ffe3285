// The settings file "ks{ks}.set": its name, its 20-byte layout (a 16-byte header and the four
// setting bytes) and how its bytes are read. The program reads and writes it through the file
// library; the Linux side (the paper, the printing module, the posix machine) reads the
// printer category from it or watches it being written. All of them read it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "settings/categories.h"

namespace ks {

inline constexpr char SettingsFileName[] = "ks{ks}.set";

namespace settings_file {

inline constexpr uint16_t Size = 20;
// The header the program writes: signature, offset of the setting bytes, and lock word 0.
// clang-format off
inline constexpr std::array<uint8_t, 16> Header{{
    // 0-3: signature          4-7: offset 16          8     9     10-11       12-13: lock  14-15
    0xFF, 'Q', 'V', 'M',       0x10, 0x00, 0x00, 0x00, 0x01, 0x11, 0x01, 0x00, 0x00, 0x00,  0x00, 0x00,
}};
// clang-format on
// The four setting bytes.
inline constexpr size_t CategoryOffset = 16;
inline constexpr size_t ModeOffset = 17;
inline constexpr size_t PortOffset = 18;
inline constexpr size_t SerialOffset = 19;
static_assert(Header.size() == CategoryOffset && SerialOffset + 1 == Size);

inline constexpr uint8_t HighestPort = 7;  // COM4:

}  // namespace settings_file

// The four persistent setting bytes.
struct SettingsRecord {
    const PrinterCategory* category;
    uint8_t mode;
    uint8_t port;
    uint8_t serial;
};

// The record that the first `size` bytes of a settings file hold, as the program reads it:
// none when there are fewer than 20, when the category is not in the table, or when the port
// is past COM4: (which would index the port tables out of range); the program then applies
// the defaults. The header is not looked at (the file library has read a locked one through
// its key by then).
constexpr std::optional<SettingsRecord> read_settings_record(const uint8_t* bytes, size_t size) {
    using namespace settings_file;
    if (size < Size) return std::nullopt;
    const PrinterCategory* category = find_category(bytes[CategoryOffset]);
    if (category == nullptr || bytes[PortOffset] > HighestPort) return std::nullopt;
    return SettingsRecord{category, bytes[ModeOffset], bytes[PortOffset], bytes[SerialOffset]};
}

}  // namespace ks
