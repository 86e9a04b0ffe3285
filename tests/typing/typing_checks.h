// Small helpers for the typing scenarios: the "Pos" field, recognisable runs of text.
#pragma once

#include <cstdint>
#include <string>

#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {

// What stands after column 69 of row 23: "Pos" and the head column.
inline std::string pos_field(const Scenario& s) {
    const std::string row = s.text(23);
    return row.size() > 69 ? row.substr(69) : std::string();
}

// n characters in which every position within 36 can be told apart: a to z, then 0 to 9.
inline std::string run_of(int n, int from = 0) {
    static const char Symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = from; i < from + n; ++i) out += Symbols[i % 36];
    return out;
}

// A settings file, "ks{ks}.set", for a category index, a mode and a port.
inline void write_settings(Scenario& s, uint8_t category, uint8_t mode, uint8_t port = 0, uint8_t serial = 0) {
    s.write_file(SettingsName, settings_bytes(category, mode, port, serial));
}

// What an LPT1: printer of the default category ("Dos Text Printer") gets: return, line feed;
// a head move right is a blank.
inline constexpr char Cr[] = "\r";
inline constexpr char Lf[] = "\n";

}  // namespace ks::test
