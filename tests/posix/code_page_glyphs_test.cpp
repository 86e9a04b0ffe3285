// The compose and code-page tables against an independent source: the Unicode database
// (UnicodeData.txt of the unicode-data package). Each letter composed with a mark gives a byte
// whose glyph, in the terminal's CP437 table, is that letter with that mark; each named
// symbol gives the character of that name; a pair with no code-page byte beeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/compose.h"
#include "keyboard/extended_chars.h"
#include "machine/posix/terminal/cp437.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::posix::test {
namespace {

struct UnicodeEntry {
    std::string name;
    std::vector<char32_t> decomposition;  // canonical only; empty when none
};

const std::map<char32_t, UnicodeEntry>& unicode_data() {
    static const std::map<char32_t, UnicodeEntry> data = [] {
        std::map<char32_t, UnicodeEntry> d;
        std::ifstream in("/usr/share/unicode/UnicodeData.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> fields;
            std::stringstream ss(line);
            std::string f;
            while (std::getline(ss, f, ';')) fields.push_back(f);
            if (fields.size() < 6) continue;
            UnicodeEntry e;
            e.name = fields[1];
            if (!fields[5].empty() && fields[5][0] != '<') {
                std::stringstream parts(fields[5]);
                std::string hex;
                while (parts >> hex) e.decomposition.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
            }
            d[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] = e;
        }
        return d;
    }();
    return data;
}

bool have_unicode_data() {
    if (!unicode_data().empty()) return true;
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << "/usr/share/unicode/UnicodeData.txt is missing (unicode-data)";
    return false;
}

std::optional<char32_t> code_point_named(const std::string& name) {
    for (const auto& [c, e] : unicode_data()) {
        if (e.name == name) return c;
    }
    return std::nullopt;
}

// The combining mark each mark character of the composition stands for, where Unicode has
// one that decomposes canonically.
const std::map<char, char32_t> CombiningMarks = {
    {'`', 0x0300}, {'\'', 0x0301}, {'^', 0x0302}, {'~', 0x0303}, {'_', 0x0304}, {'.', 0x0307},
    {'"', 0x0308}, {'@', 0x030A},  {'v', 0x030C}, {',', 0x0327}, {';', 0x0328},
};

std::optional<uint8_t> composed_byte(char first, char second) {
    const auto code = compose_pair(static_cast<uint8_t>(first), static_cast<uint8_t>(second));
    if (!code) return std::nullopt;
    return extended_to_code_page(*code);
}

std::string letters() {
    std::string s;
    for (char c = 'A'; c <= 'Z'; ++c) s += c;
    for (char c = 'a'; c <= 'z'; ++c) s += c;
    return s;
}

TEST(CodePageGlyphs, EachLetterWithAMarkGivesThatLetterWithThatMark) {
    if (!have_unicode_data()) GTEST_SKIP() << "no Unicode database";
    int checked = 0;
    for (char letter : letters()) {
        for (const auto& [mark, combining] : CombiningMarks) {
            for (bool mark_first : {false, true}) {
                const auto byte = mark_first ? composed_byte(mark, letter) : composed_byte(letter, mark);
                if (!byte) continue;
                const char32_t glyph = cp437_glyph(*byte);
                const auto it = unicode_data().find(glyph);
                ASSERT_NE(it, unicode_data().end());
                const std::vector<char32_t> expected = {static_cast<char32_t>(letter), combining};
                EXPECT_EQ(it->second.decomposition, expected)
                    << letter << " " << mark << " gives byte " << int(*byte) << ", " << it->second.name;
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 2 * 30);  // the accented letters of code page 437, in either order
}

// The other way round: every letter with a mark that code page 437 holds can be composed.
// 98h is the one exception: its glyph is y with diaeresis, but the program gives it to the
// "ij" digraph (the Dutch typewriter's ij), and y with a diaeresis has no byte.
TEST(CodePageGlyphs, EveryAccentedLetterOfTheCodePageCanBeComposed) {
    if (!have_unicode_data()) GTEST_SKIP() << "no Unicode database";
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto it = unicode_data().find(cp437_glyph(static_cast<uint8_t>(b)));
        if (it == unicode_data().end() || it->second.decomposition.size() != 2) continue;
        const char letter = static_cast<char>(it->second.decomposition[0]);
        char mark = 0;
        for (const auto& [m, combining] : CombiningMarks) {
            if (combining == it->second.decomposition[1]) mark = m;
        }
        if (mark == 0 || letters().find(letter) == std::string::npos) continue;
        if (b == 0x98) {
            EXPECT_EQ(composed_byte('i', 'j'), 0x98);
            continue;
        }
        EXPECT_EQ(composed_byte(letter, mark), b) << it->second.name;
    }
}

TEST(CodePageGlyphs, NamedSymbolsGiveTheCharacterOfTheirName) {
    if (!have_unicode_data()) GTEST_SKIP() << "no Unicode database";
    struct Named {
        const char* pair;
        const char* unicode_name;
    };
    const Named cases[] = {
        {">=", "GREATER-THAN OR EQUAL TO"},
        {"<=", "LESS-THAN OR EQUAL TO"},
        {"==", "IDENTICAL TO"},
        {"+-", "PLUS-MINUS SIGN"},
        {"~~", "ALMOST EQUAL TO"},
        {"ss", "LATIN SMALL LETTER SHARP S"},
        {"c/", "CENT SIGN"},
        {"L-", "POUND SIGN"},
        {"Y=", "YEN SIGN"},
        {"f-", "LATIN SMALL LETTER F WITH HOOK"},
        {"AE", "LATIN CAPITAL LETTER AE"},
        {"ae", "LATIN SMALL LETTER AE"},
        {"??", "INVERTED QUESTION MARK"},
        {"!!", "INVERTED EXCLAMATION MARK"},
        {"<<", "LEFT-POINTING DOUBLE ANGLE QUOTATION MARK"},
        {">>", "RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK"},
        {"/2", "VULGAR FRACTION ONE HALF"},
        {"/4", "VULGAR FRACTION ONE QUARTER"},
        {"a=", "FEMININE ORDINAL INDICATOR"},
        {"o=", "MASCULINE ORDINAL INDICATOR"},
        {"Pt", "PESETA SIGN"},
    };
    for (const Named& n : cases) {
        const auto expected = code_point_named(n.unicode_name);
        ASSERT_TRUE(expected) << n.unicode_name;
        for (bool reversed : {false, true}) {
            const auto byte = reversed ? composed_byte(n.pair[1], n.pair[0]) : composed_byte(n.pair[0], n.pair[1]);
            ASSERT_TRUE(byte) << n.pair;
            EXPECT_EQ(static_cast<uint32_t>(cp437_glyph(*byte)), static_cast<uint32_t>(*expected))
                << n.pair << " gives byte " << int(*byte);
        }
    }
}

// A pair that names a character with no byte in the code page: the key is refused with a beep
// and nothing is typed or printed.
TEST(CodePageGlyphs, APairWithNoCodePageByteBeeps) {
    namespace bios = ks::test::bios;
    for (const char* pair : {"TM", "oe", "IJ", "--"}) {
        ks::test::Scenario s;
        s.write_file(ks::test::SettingsName, ks::test::settings_bytes(1, 2, 0, 0));
        s.press(bios::Compose).type(pair);
        unsigned bells = 0;
        s.then([&](SimMachine& m) { bells = m.bells(); });
        s.press(bios::Exit);
        s.run();
        EXPECT_EQ(bells, 1u) << pair;
        EXPECT_EQ(s.text(1), "") << pair;
        EXPECT_EQ(s.printed(0), "\r") << pair;
    }
}

}  // namespace
}  // namespace ks::posix::test
