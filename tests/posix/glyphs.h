// CP437 text as a terminal shows it: UTF-8 of each byte's glyph.
#pragma once

#include <string>

namespace ks::posix::test {

std::string utf8(char32_t c);
// A screen row of CP437 bytes as UTF-8, without its trailing blanks.
std::string shown_row(const std::string& cp437_row);

}  // namespace ks::posix::test
