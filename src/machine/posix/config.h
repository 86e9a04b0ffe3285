// The configuration file, $XDG_CONFIG_HOME/keystrike/keystrike.conf (~/.config when
// XDG_CONFIG_HOME is unset): a port's wiring (lpt1 = TARGET ... com4 = TARGET), the paper:
// targets' settings (paper-profile, paper-size, paper-form, paper-origin) and the two
// built-in keys of locked files (key1 = HEX, key2 = HEX), one "name = value" a line, with
// blank lines and lines starting with '#' ignored. Keys are secrets: no message repeats them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/printable_text.h"
#include "files/built_in_keys.h"
#include "machine/posix/paper_settings.h"

namespace ks::posix {

inline constexpr int PortCount = 8;
// The ports' names, in port-number order: "--lpt1" on the command line, "lpt1" in the file.
inline constexpr std::array<const char*, PortCount> PortNames = {"lpt1", "lpt2", "lpt3", "lpt4",
                                                                 "com1", "com2", "com3", "com4"};

inline constexpr int BuiltInKeyCount = 2;
// The length in bytes of built-in key 1 and built-in key 2.
inline constexpr std::array<uint8_t, BuiltInKeyCount> BuiltInKeyLengths = {
    static_cast<uint8_t>(BuiltInKeys{}.key1.size()), static_cast<uint8_t>(BuiltInKeys{}.key2.size())};

struct BuiltInKey {
    std::array<uint8_t, 10> bytes{};
    uint8_t length = 0;
};

struct ConfigFile {
    std::array<std::optional<std::string>, PortCount> ports;  // TARGET texts
    std::array<std::optional<std::string>, PortCount> where;  // "FILE:LINE" of each
    std::array<std::optional<BuiltInKey>, BuiltInKeyCount> keys;
    PaperSettings paper;  // paper-profile, paper-size, paper-form, paper-origin
};

// The file's path from XDG_CONFIG_HOME and HOME (either may be null); empty when neither
// gives one.
std::string config_path(const char* xdg_config_home, const char* home);

// Parses the text of a configuration file called name (for messages). On failure, error is
// one line naming the file and the line.
std::optional<ConfigFile> parse_config(std::string_view text, const std::string& name, std::string& error);

// The largest configuration file read; a longer one is refused.
inline constexpr size_t ConfigFileLimit = 64 * 1024;

// Reads and parses the file; a file that does not exist is an empty configuration. Only a
// regular file of at most ConfigFileLimit bytes is read; anything else (a FIFO, a device, a
// directory) is refused without waiting on it.
std::optional<ConfigFile> read_config_file(const std::string& path, std::string& error);

// The text with every byte that is not printable text shown as \xHH (common/printable_text.h).
using ks::printable;

}  // namespace ks::posix
