// The display names of the eight printer ports, in port-number order.
#pragma once

#include <array>
#include <cstdint>

namespace ks {

// clang-format off
inline constexpr std::array<const char*, 8> PortNames{{
    // 0-3: parallel                 4-7: serial
    "LPT1:", "LPT2:", "LPT3:", "LPT4:", "COM1:", "COM2:", "COM3:", "COM4:",
}};
// clang-format on
static_assert(PortNames.size() == 8);

inline constexpr bool is_serial_port(uint8_t port) { return port >= 4; }

// The name of a port number; empty for a number past the table (possible only from a
// hand-made settings file).
inline const char* port_name(uint8_t port) { return port < PortNames.size() ? PortNames[port] : ""; }

}  // namespace ks
