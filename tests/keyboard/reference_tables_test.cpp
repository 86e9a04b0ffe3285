// The character tables against a second transcription of their reference, kept as test data
// (tests/data/keyboard/extended_characters.txt), and each digraph against the symbol it names.
// (tests/posix/code_page_glyphs_test.cpp checks the letters with marks against Unicode.)
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "keyboard/compose_run.h"
#include "keyboard/extended_chars.h"
#include "machine/posix/terminal/cp437.h"

namespace ks::test {
namespace {

// The reference's sections, line by line.
std::map<std::string, std::vector<std::string>> read_reference(const std::string& name) {
    std::ifstream in(std::string(KS_TEST_DATA_DIR) + "/keyboard/" + name);
    // A failed check here does not stop the function. With no file the loop below never runs, the
    // map comes back empty, and the Reference.at() calls in the tests then throw
    // std::out_of_range.
    EXPECT_TRUE(in) << name;
    std::map<std::string, std::vector<std::string>> sections;
    std::string line, section;
    while (std::getline(in, line)) {
        // A '#' in the first column makes the line a remark, so no entry in the data may begin
        // with that character.
        if (line.empty() || line[0] == '#') continue;
        // For "[table a]" the closing bracket is at index 8, so 7 characters are taken from index
        // 1, giving "table a". A heading with no entries after it creates no key at all.
        if (line[0] == '[') section = line.substr(1, line.find(']') - 1);
        else sections[section].push_back(line);
    }
    return sections;
}

// Filled during static initialization, before any test body runs. Being const it has no
// operator[], so sections are looked up with at(), which throws on an unknown name instead of
// quietly adding an empty section.
const auto Reference = read_reference("extended_characters.txt");

// "5,7" as an ExtendedChar.
KeyCode pair(const std::string& text) {
    // Both start at zero so that a text that does not parse still leaves defined values for the
    // return after the failed check.
    unsigned set = 0, number = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%u,%u", &set, &number), 2) << text;
    return extended_char(static_cast<uint8_t>(set), static_cast<uint8_t>(number));
}

// Table A and B: code-page byte to pair, from entries such as "80h 1,38;".
std::map<uint8_t, KeyCode> code_page_tables() {
    std::map<uint8_t, KeyCode> table;
    for (const char* name : {"table a", "table b"}) {
        for (const std::string& line : Reference.at(name)) {
            std::istringstream entries(line);
            std::string byte, set_number;
            // Words are taken two at a time, so one line may hold several entries: "80h" goes to
            // byte and "1,38;" to set_number.
            while (entries >> byte >> set_number) {
                while (!set_number.empty() && (set_number.back() == ';' || set_number.back() == '.'))
                    set_number.pop_back();
                // With base 16, stoul stops at the trailing 'h', so "80h" gives 80h. A byte listed
                // twice would overwrite its earlier entry; the size check in the conversion test
                // brings that to light.
                table[static_cast<uint8_t>(std::stoul(byte, nullptr, 16))] = pair(set_number);
            }
        }
    }
    return table;
}

// Comparing codes as four-digit text makes a failed check print them in hexadecimal. Eight bytes
// are ample for the 16-bit values passed here.
std::string hex(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

TEST(ReferenceTables, CodePageConversionBothWays) {
    const auto table = code_page_tables();
    // Outside 20h to 7Eh there are 161 byte values and the tables hold 159, so at least two bytes
    // have no entry and must take the last branch below.
    ASSERT_EQ(table.size(), 31u + 128u);
    // The counter is wider than a byte on purpose: a uint8_t would wrap from FFh to 0 and the loop
    // would not end.
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(testing::Message() << "byte " << hex(byte));
        const auto code = code_page_to_extended(static_cast<uint8_t>(byte));
        if (byte >= 0x20 && byte <= 0x7E) {
            EXPECT_EQ(code, std::optional<KeyCode>(byte));
        } else if (auto entry = table.find(static_cast<uint8_t>(byte)); entry != table.end()) {
            // This has to be an ASSERT, because the next line dereferences the optional.
            ASSERT_TRUE(code);
            EXPECT_EQ(hex(*code), hex(entry->second));
            // The way back must give the same byte, which can hold for the whole table only if no
            // two bytes share a pair.
            EXPECT_EQ(extended_to_code_page(entry->second), std::optional<uint8_t>(byte));
        } else {
            EXPECT_FALSE(code);
        }
    }
    // Every other pair of sets 1 to 12 has no byte.
    std::map<KeyCode, uint8_t> bytes;
    // The table turned round, used just to ask whether a pair belongs to some byte.
    for (auto [byte, code] : table) bytes[code] = byte;
    for (unsigned set = 1; set <= 12; ++set) {
        for (unsigned number = 0; number <= 0xFF; ++number) {
            const KeyCode code = extended_char(static_cast<uint8_t>(set), static_cast<uint8_t>(number));
            if (!bytes.count(code)) {
                EXPECT_FALSE(extended_to_code_page(code)) << hex(code);
            }
        }
    }
}

TEST(ReferenceTables, NumericEntryStopsAtEachSetsLimit) {
    std::istringstream row(Reference.at("limits").at(0));
    // Putting set 0 in front of the twelve limits read from the file lets limits[set] be indexed
    // by the set number itself.
    std::vector<unsigned> limits{126};  // set 0: the plain characters up to 126
    for (unsigned limit; row >> limit;) limits.push_back(limit);
    ASSERT_EQ(limits.size(), 13u);
    std::vector<std::string> typed;
    std::vector<KeyCode> expected;
    for (unsigned set = 0; set <= 12; ++set) {
        const unsigned first = set == 0 ? 32 : 0;
        // Both ends of the range are typed. Set 0 gives "0,32" and "0,126", which must yield the
        // plain codes 32 and 126; the other sets begin at number 0.
        for (unsigned number : {first, limits[set]}) {
            typed.push_back(std::to_string(set) + "," + std::to_string(number) + "\r");
            expected.push_back(set == 0 ? KeyCode(number) : extended_char(uint8_t(set), uint8_t(number)));
        }
        // One past the limit must fail: for set 0 that is "0,127".
        typed.push_back(std::to_string(set) + "," + std::to_string(limits[set] + 1) + "\r");
        expected.push_back(Failed);
        if (set == 0) {
            typed.push_back("0,31\r");
            expected.push_back(Failed);
        }
    }
    // Results are matched to typed by index, so typed and expected must grow together in the loop
    // above.
    const std::vector<KeyCode> got = compose_each(typed);
    for (std::size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(hex(got[i]), hex(expected[i])) << "compose " << typed[i];
}

// The composition of two plain characters, worked out from the reference's tables alone.
class ReferenceComposition {
public:
    // Loads three sections into the members that of() searches. The counts checked at the end
    // guard against a reference file that was cut short or misread.
    ReferenceComposition() {
        for (const std::string& line : Reference.at("digraphs")) {
            unsigned a = 0, b = 0;
            char result[16] = {};
            EXPECT_EQ(std::sscanf(line.c_str(), "%x %x %15s", &a, &b, result), 3) << line;
            digraphs_.push_back({char(a), char(b), pair(result)});
        }
        for (const std::string& line : Reference.at("marks")) {
            unsigned c = 0, mark = 0;
            EXPECT_EQ(std::sscanf(line.c_str(), "%x %u", &c, &mark), 2) << line;
            marks_[char(c)] = mark;
        }
        for (const std::string& line : Reference.at("set 1")) {
            // "49 i.+6": character number, base (a dot marks the dotless letter), mark number.
            unsigned number = 0, mark = 0;
            char base[4] = {};
            // For "49 i.+6" this reads 49, then up to three characters before the plus sign, "i.",
            // then 6. The width of 3 leaves room in base for the terminating zero.
            EXPECT_EQ(std::sscanf(line.c_str(), "%u %3[^+]+%u", &number, base, &mark), 3) << line;
            set1_.push_back({std::string(base), mark, uint8_t(number)});
        }
        EXPECT_EQ(digraphs_.size(), 46u);
        EXPECT_EQ(marks_.size(), 15u);
    }

    // Digraphs come before marks, and the typed order before the reversed one. The first loop has
    // to finish before the second starts, so that an entry listed in the typed order wins over one
    // that matches only when swapped.
    KeyCode of(char first, char second) const {
        for (const Digraph& d : digraphs_) {
            if (d.a == first && d.b == second) return d.result;
        }
        for (const Digraph& d : digraphs_) {
            if (d.a == second && d.b == first) return d.result;
        }
        // The second character is tried as the mark first. When both are marks, the first
        // therefore counts as the base, and the roles are not swapped again if no letter fits.
        char base = first;
        auto mark = marks_.find(second);
        if (mark == marks_.end()) {
            mark = marks_.find(first);
            base = second;
        }
        if (mark == marks_.end()) return Failed;
        // The plain base is looked for first, then the dotted spelling. 'i' with mark 6 tries "i"
        // and then "i.", where the entry "49 i.+6" gives number 49 of set 1.
        for (const std::string& wanted : {std::string(1, base), std::string(1, base) + "."}) {
            if (wanted.size() == 2 && base != 'i' && base != 'j') break;
            for (const Letter& l : set1_) {
                if (l.base == wanted && l.mark == mark->second) return extended_char(1, l.number);
            }
        }
        return Failed;
    }

private:
    struct Digraph {
        char a, b;
        KeyCode result;
    };
    struct Letter {
        std::string base;
        unsigned mark;
        uint8_t number;
    };
    std::vector<Digraph> digraphs_;
    std::map<char, unsigned> marks_;
    std::vector<Letter> set1_;
};

TEST(ReferenceTables, EveryPairOfPlainCharactersComposesAsTheReferenceSays) {
    const ReferenceComposition reference;
    std::vector<std::string> typed;
    for (char a = 0x20; a <= 0x7E; ++a) {
        // Only the first character is restricted; digits still appear second. That leaves 85 first
        // characters times 95 second ones, 8075 pairs.
        if (a >= '0' && a <= '9') continue;  // a digit first starts a numeric entry
        for (char b = 0x20; b <= 0x7E; ++b) typed.push_back(std::string{a, b});
    }
    const std::vector<KeyCode> got = compose_each(typed, true);
    int differences = 0;
    // Stops after 20 differences, so that one broken rule does not flood the output with thousands
    // of failures.
    for (std::size_t i = 0; i < typed.size() && differences < 20; ++i) {
        const KeyCode expected = reference.of(typed[i][0], typed[i][1]);
        if (got[i] != expected) {
            ++differences;
            ADD_FAILURE() << "compose " << typed[i] << ": " << hex(got[i]) << ", expected " << hex(expected);
        }
    }
}

// What the composition prints: the glyph of its code-page byte, or "none".
std::string printed_glyph(KeyCode code) {
    const auto byte = extended_to_code_page(code);
    return byte ? utf8(posix::cp437_glyph(*byte)) : "none";
}

TEST(ReferenceTables, DigraphsPrintTheSymbolTheyName) {
    std::vector<std::string> typed, glyphs;
    for (const std::string& line : Reference.at("digraph glyphs")) {
        // Cut by position, not by words: two characters to type, one separator, and the rest of
        // the line as the glyph, which may take several bytes in UTF-8.
        typed.push_back(line.substr(0, 2));
        glyphs.push_back(line.substr(3));
    }
    ASSERT_EQ(typed.size(), 41u);
    const std::vector<KeyCode> got = compose_each(typed);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        // Checked apart from the glyph, so that a failed composition cannot pass just because its
        // printed text happens to agree.
        EXPECT_NE(got[i], Failed) << "compose " << typed[i];
        EXPECT_EQ(printed_glyph(got[i]), glyphs[i]) << "compose " << typed[i];
    }
}

}  // namespace
}  // namespace ks::test
