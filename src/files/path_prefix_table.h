// PathPrefixTable: numbered directory texts that the file library can put in front of a file
// name (a FileRecord's path selector).
#pragma once

#include <array>
#include <cstdint>

namespace ks {

inline constexpr uint16_t PathPrefixRoom = 80;

// A directory path ending in a backslash ("C:\LETTERS\"); length 0 stands for the current
// directory.
struct PathPrefix {
    uint16_t length = 0;
    std::array<char, PathPrefixRoom> text{};
};

// Entries 1 and 2. Entry 1 stays empty; start-up puts its directory into entry 2.
struct PathPrefixTable {
    static constexpr uint8_t Lowest = 1;
    static constexpr uint8_t Highest = 2;
    static constexpr uint8_t StartupDirectory = 2;
    std::array<PathPrefix, Highest - Lowest + 1> entries{};

    // The entry of a number, or nullptr when the table has none.
    const PathPrefix* entry(uint8_t number) const {
        if (number < Lowest || number > Highest) return nullptr;
        return &entries[number - Lowest];
    }
    PathPrefix& at(uint8_t number) { return entries[number - Lowest]; }
};

}  // namespace ks
