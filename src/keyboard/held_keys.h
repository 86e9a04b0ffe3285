// The keys typed ahead of the busy prompt: taken from the BIOS when the prompt is shown, so that
// the prompt answers only keys pressed after it, and handed out in order once typing goes on.
#pragma once

#include "common/fixed_ring.h"
#include "keyboard/key_codes.h"

namespace ks {

// Far more than a few seconds of typing, or a paste of a few pages.
using HeldKeys = FixedRing<KeyCode, 4096>;

}  // namespace ks
