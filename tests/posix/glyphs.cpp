#include "posix/glyphs.h"

#include "machine/posix/terminal/cp437.h"

namespace ks::posix::test {

std::string shown_row(const std::string& cp437_row) {
    std::string out;
    for (unsigned char c : cp437_row) out += utf8(cp437_glyph(c));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace ks::posix::test
