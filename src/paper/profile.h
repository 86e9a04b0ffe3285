// The printer profiles by name, and the profile each printer category prints with: what the
// keystrike binary reads its --paper-profile option with, without the printer emulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/categories.h"

namespace ks::paper {

// How the printer reads control bytes and escape sequences.
enum class Profile : uint8_t {
    Plain,    // a generic text printer: CR, LF, BS, HT, FF; every escape sequence is skipped
    Epson,    // 9-pin ESC/P: a line feed also returns the carriage
    Diablo,   // daisy wheel: ESC LF feeds the paper back; a line feed moves the paper only
    Epson24,  // 24-pin ESC/P2 (the LQ family): ESC/P with steps of 1/180 and 1/360 inch,
              // ESC ( commands, scalable pitch
};

std::string_view profile_name(Profile profile);
std::optional<Profile> profile_from_name(std::string_view name);
// The profile a printer category prints with: "Diablo and Compatibles" is diablo, "Epson/IBM"
// epson, the rest plain.
Profile profile_for_category(const PrinterCategory& category);
// The same by the category's index in the table (plain for an index past its end).
Profile profile_for_category(uint8_t category_index);
// The profile of the category that the program's settings file at path holds, read as the
// program reads it (settings/settings_file.h): the default category's when the file is
// missing, locked or one the program would not read.
Profile profile_from_settings_file(const std::string& path);

}  // namespace ks::paper
