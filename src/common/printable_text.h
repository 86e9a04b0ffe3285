// Text from outside (a file, a journal, a queue's name) shown on the terminal: every byte that
// is not printable text becomes \xHH (control bytes, NUL, bytes that are not UTF-8), so that
// nothing read can drive the terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ks {

// The length of the UTF-8 sequence at the start of s, or 0 when it is not one (C1 controls
// included).
// The length of the UTF-8 sequence at the start of s, or 0 when it is not one.
inline size_t utf8_length(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return 0;
    if (s.size() < length) return 0;
    unsigned code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code < 0xA0) return 0;  // C1 controls
    return length;
}

// The text with every byte that is not printable text shown as \xHH, so that a message stays
// one line and shows what it quotes.
inline std::string printable(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const unsigned char c = static_cast<unsigned char>(text.front());
        size_t length = 1;
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x80 && (length = utf8_length(text)) > 0) {
            out.append(text.substr(0, length));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            length = 1;
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace ks
