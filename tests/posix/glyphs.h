// CP437 text as a terminal shows it: UTF-8 of each byte's glyph.
#pragma once

#include <string>

#include "common/utf8.h"

namespace ks::posix::test {

using ks::utf8;
// A screen row of CP437 bytes as UTF-8, without its trailing blanks.
std::string shown_row(const std::string& cp437_row);

}  // namespace ks::posix::test
