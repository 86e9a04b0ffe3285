// Key tables: entries of a function number (the low byte of a function code) and a handler,
// ended by the byte FFh; looked up with find_key_handler.
#pragma once

#include <cstdint>

#include "keyboard/key_codes.h"

namespace ks {

inline constexpr uint8_t KeyTableEnd = 0xFF;

template <typename Handler>
struct KeyTableEntry {
    uint8_t function;
    Handler handler;
};

// The handler bound to a function code, or nullptr. Only function codes (high byte 80h) are
// ever found, and since FFh ends a table no table can bind a function number FFh.
template <typename Handler>
const Handler* find_key_handler(KeyCode code, const KeyTableEntry<Handler>* table) {
    if (!is_function(code)) return nullptr;
    for (; table->function != KeyTableEnd; ++table) {
        if (table->function == key_low(code)) return &table->handler;
    }
    return nullptr;
}

}  // namespace ks
