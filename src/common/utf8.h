// UTF-8 of a character of the Basic Multilingual Plane, as the terminal, the documents and the
// paper's text grid show glyphs.
#pragma once

#include <string>

namespace ks {

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

}  // namespace ks
