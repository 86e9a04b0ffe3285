// The status and help screen: the mode, the function keys, the selected printer and port.
#pragma once

#include <cstdint>

#include "screen/screen.h"
#include "settings/current_settings.h"

namespace ks {

// Draws the screen for the mode on a screen the caller has cleared.
void draw_status_screen(Screen& screen, const CurrentSettings& settings, uint8_t mode);
// Rows 18 to 22: the five fields of a SerialSettings byte.
void draw_serial_settings(Screen& screen, uint8_t serial);

}  // namespace ks
