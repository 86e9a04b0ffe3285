// The two built-in keys that files with lock word 1 and 2 are enciphered with. Their values
// are configuration the program is given (see ProgramConfig); they are never shown or logged.
#pragma once

#include <array>
#include <cstdint>

namespace ks {

struct BuiltInKeys {
    std::array<uint8_t, 8> key1{};
    std::array<uint8_t, 10> key2{};
};

}  // namespace ks
