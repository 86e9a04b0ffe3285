// What the program is given when it starts, apart from the machine it runs on.
#pragma once

#include "files/built_in_keys.h"

namespace ks {

// The built-in keys that decipher files with lock word 1 and 2. These defaults are the one
// place their values are written; a front end that reads a configuration file (the Linux
// terminal program) passes its own values in ProgramConfig instead. A file locked with a
// built-in key opens only under the same values it was locked with. See docs/locked-files.md.
inline constexpr BuiltInKeys DefaultBuiltInKeys{
    {0x41, 0x7C, 0xC2, 0x59, 0xC6, 0x40, 0xB2, 0xDB},
    {0x1C, 0x31, 0xCC, 0x42, 0xAC, 0xB1, 0x17, 0x9A, 0x05, 0xF9},
};

struct ProgramConfig {
    BuiltInKeys built_in_keys = DefaultBuiltInKeys;
};

}  // namespace ks
