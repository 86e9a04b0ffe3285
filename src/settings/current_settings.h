// The live settings and the typing state shared across the program.
#pragma once

#include <cstdint>

#include "settings/categories.h"

namespace ks {

inline constexpr uint8_t ModeCharacter = 1;
inline constexpr uint8_t ModeLine = 2;
inline constexpr uint8_t PortLpt1 = 0;
inline constexpr uint8_t PortCom1 = 4;

struct CurrentSettings {
    const PrinterCategory* category = &PrinterCategories[0];
    uint8_t mode = ModeLine;
    uint8_t port = PortLpt1;
    uint8_t serial = 0;

    // All four together, whenever the settings file cannot be loaded.
    void apply_defaults() { *this = CurrentSettings{}; }
    bool operator==(const CurrentSettings&) const = default;
};

// 0 outside a typing run; 1 line mode, 2 character mode during one.
inline constexpr uint8_t TypingOff = 0;
inline constexpr uint8_t TypingLine = 1;
inline constexpr uint8_t TypingCharacter = 2;

// The typing state for a mode byte: bit 0 set is character mode.
inline constexpr uint8_t typing_state_for(uint8_t mode) { return (mode & 1) ? TypingCharacter : TypingLine; }

struct SharedState {
    CurrentSettings current_settings;
    uint8_t typing_state = TypingOff;
};

}  // namespace ks
