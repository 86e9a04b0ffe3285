#include "posix/glyphs.h"

#include "machine/posix/terminal/cp437.h"

namespace ks::posix::test {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string shown_row(const std::string& cp437_row) {
    std::string out;
    for (unsigned char c : cp437_row) out += utf8(cp437_glyph(c));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace ks::posix::test
