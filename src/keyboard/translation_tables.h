// The tables that turn BIOS key words into KeyCodes: two range tables (by scan code, by
// character) and four word lists (grey cursor keys, control keys, the keypad with NumLock off
// and on). Each entry is a KeyCode, key::Ignore (drop the key) or key::Absent (not here: the
// next rule applies).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "keyboard/key_codes.h"

namespace ks {

// One entry per index from first to last; an index outside that range counts as absent.
template <std::size_t N>
struct KeyRangeTable {
    uint8_t first;
    uint8_t last;
    std::array<KeyCode, N> entries;

    constexpr KeyCode lookup(uint8_t index) const {
        if (index < first || index > last) return key::Absent;
        return entries[index - first];
    }
};

// A BIOS key word and what it gives.
struct KeyWordPair {
    uint16_t key_word;
    KeyCode result;
};

// Pairs sorted by ascending key word and ended by the key word FFFFh. The search stops at the
// first key word above the one sought.
constexpr KeyCode lookup_key_word(std::span<const KeyWordPair> list, uint16_t key_word) {
    for (const KeyWordPair& pair : list) {
        if (pair.key_word == key_word) return pair.result;
        if (pair.key_word > key_word) break;
    }
    return key::Absent;
}

inline constexpr KeyWordPair KeyWordListEnd = {0xFFFF, key::Absent};

// The six tables, laid out as one block of 718 bytes: the keyboard reader works from a copy of
// it made once at start-up.
struct KeyTranslationTables {
    KeyRangeTable<152> scan;                // keys without a character, by scan code 0Fh-A6h
    KeyRangeTable<127> character;           // by character 01h-7Fh
    std::array<KeyWordPair, 21> grey;       // character E0h: the separate cursor block
    std::array<KeyWordPair, 8> control;     // characters below 20h
    std::array<KeyWordPair, 5> keypad_off;  // keypad * - + / with the effective NumLock off
    std::array<KeyWordPair, 5> keypad_on;   // the same with it on
};
static_assert(sizeof(KeyTranslationTables) == 718);

extern const KeyTranslationTables DefaultKeyTables;

}  // namespace ks
