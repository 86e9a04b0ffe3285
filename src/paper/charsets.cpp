#include "paper/charsets.h"

#include "paper/page_model.h"

namespace ks::paper {

namespace {

struct InternationalSet {
    uint8_t n;
    std::array<char16_t, 12> characters;  // at InternationalCodes
};

// clang-format off
// From Epson's table of international character sets.
constexpr InternationalSet Sets[] = {
    //        23h      24h      40h      5Bh      5Ch      5Dh      5Eh      60h      7Bh      7Ch      7Dh      7Eh
    {0,  {u'#',    u'$',    u'@',    u'[',    u'\\',   u']',    u'^',    u'`',    u'{',    u'|',    u'}',    u'~'}},     // USA
    {1,  {u'#',    u'$',    0x00E0,  0x00B0,  0x00E7,  0x00A7,  u'^',    u'`',    0x00E9,  0x00F9,  0x00E8,  0x00A8}},   // France
    {2,  {u'#',    u'$',    0x00A7,  0x00C4,  0x00D6,  0x00DC,  u'^',    u'`',    0x00E4,  0x00F6,  0x00FC,  0x00DF}},   // Germany
    {3,  {0x00A3,  u'$',    u'@',    u'[',    u'\\',   u']',    u'^',    u'`',    u'{',    u'|',    u'}',    u'~'}},     // UK
    {4,  {u'#',    u'$',    u'@',    0x00C6,  0x00D8,  0x00C5,  u'^',    u'`',    0x00E6,  0x00F8,  0x00E5,  u'~'}},     // Denmark I
    {5,  {u'#',    0x00A4,  0x00C9,  0x00C4,  0x00D6,  0x00C5,  0x00DC,  0x00E9,  0x00E4,  0x00F6,  0x00E5,  0x00FC}},   // Sweden
    {6,  {u'#',    u'$',    u'@',    0x00B0,  u'\\',   0x00E9,  u'^',    0x00F9,  0x00E0,  0x00F2,  0x00E8,  0x00EC}},   // Italy
    {7,  {0x20A7,  u'$',    u'@',    0x00A1,  0x00D1,  0x00BF,  u'^',    u'`',    0x00A8,  0x00F1,  u'}',    u'~'}},     // Spain I
    {8,  {u'#',    u'$',    u'@',    u'[',    0x00A5,  u']',    u'^',    u'`',    u'{',    u'|',    u'}',    u'~'}},     // Japan
    {9,  {u'#',    0x00A4,  0x00C9,  0x00C6,  0x00D8,  0x00C5,  0x00DC,  0x00E9,  0x00E6,  0x00F8,  0x00E5,  0x00FC}},   // Norway
    {10, {u'#',    u'$',    0x00C9,  0x00C6,  0x00D8,  0x00C5,  0x00DC,  0x00E9,  0x00E6,  0x00F8,  0x00E5,  0x00FC}},   // Denmark II
    {11, {u'#',    u'$',    0x00E1,  0x00A1,  0x00D1,  0x00BF,  0x00E9,  u'`',    0x00ED,  0x00F1,  0x00F3,  0x00FA}},   // Spain II
    {12, {u'#',    u'$',    0x00E1,  0x00A1,  0x00D1,  0x00BF,  0x00E9,  0x00FC,  0x00ED,  0x00F1,  0x00F3,  0x00FA}},   // Latin America
    {13, {u'#',    u'$',    u'@',    u'[',    0x20A9,  u']',    u'^',    u'`',    u'{',    u'|',    u'}',    u'~'}},     // Korea
    {64, {u'#',    u'$',    0x00A7,  0x00B0,  u'\'',   0x201D,  0x00B6,  u'`',    0x00A9,  0x00AE,  0x2020,  0x2122}},   // Legal
};
// clang-format on

}  // namespace

const std::array<char16_t, 12>* international_set(uint8_t n) {
    for (const InternationalSet& set : Sets) {
        if (set.n == n) return &set.characters;
    }
    return nullptr;
}

std::array<char16_t, 256> escp_charset(uint8_t international, bool italic_table, bool upper_printable) {
    std::array<char16_t, 256> set = default_charset();
    if (const auto* characters = international_set(international)) {
        for (size_t k = 0; k < InternationalCodes.size(); ++k) set[InternationalCodes[k]] = (*characters)[k];
    }
    if (italic_table) {
        // The upper half strikes the lower half's characters (the caller slants them); its
        // control codes, when printable, strike a blank.
        for (unsigned b = 0x80; b < 0xA0; ++b) set[b] = upper_printable ? u' ' : 0;
        for (unsigned b = 0xA0; b < 0x100; ++b) set[b] = set[b - 0x80];
    } else if (!upper_printable) {
        for (unsigned b = 0x80; b < 0xA0; ++b) set[b] = 0;
    }
    return set;
}

}  // namespace ks::paper
