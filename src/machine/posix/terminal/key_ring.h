// The keyboard buffer: a fixed ring of typed keys, as the PC's BIOS keeps one. When it is full
// the terminal is not read, so keys typed ahead wait in the terminal's own buffer and none is
// lost; nothing is allocated however much is typed.
#pragma once

#include <cstdint>

#include "common/fixed_ring.h"

namespace ks::posix {

struct QueuedKey {
    uint16_t key_word = 0;
    uint8_t shift = 0;    // shift-flag bits of the modifiers held (NumLock not included)
    bool stored = false;  // put there by the program (keyboard_store), not typed
};

using KeyRing = FixedRing<QueuedKey, 16>;

}  // namespace ks::posix
