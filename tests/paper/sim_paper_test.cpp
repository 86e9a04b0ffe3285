// The paper fed with what the program sends on the sim machine: typed text comes out on the
// page where the screen showed it, for every printer category.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "paper/page_model.h"
#include "paper/text_grid.h"
#include "support/keys.h"
#include "support/scenario.h"
#include "typing/typing_checks.h"

namespace ks::paper {
namespace {

using ks::test::Scenario;
namespace bios = ks::test::bios;

constexpr uint8_t CharacterModeSetting = 1;
constexpr uint8_t LineModeSetting = 2;
constexpr uint8_t CategoryCount = 5;

// The text struck on one line of a page, a character a 10 cpi column, without trailing blanks.
std::string struck_line(const Page& page, int32_t y) {
    std::string line;
    for (const Strike& s : page.strikes) {
        if (s.y != y) continue;
        const size_t column = static_cast<size_t>(s.x / Cpi10);
        if (line.size() <= column) line.resize(column + 1, ' ');
        line[column] = static_cast<char>(s.glyph);
    }
    return line;
}

int head_column(const SimMachine& m) {
    const std::string row = m.row_text(23);
    const size_t pos = row.find("Pos ");
    EXPECT_NE(pos, std::string::npos) << row;
    return pos == std::string::npos ? -1 : std::atoi(row.c_str() + pos + 4);
}

TEST(PaperFromTheProgram, ALineTypedInLineModeComesOutAtTheMargin) {
    for (uint8_t category = 0; category < CategoryCount; ++category) {
        SCOPED_TRACE(static_cast<int>(category));
        Scenario s;
        ks::test::write_settings(s, category, LineModeSetting);
        s.type("Dear Sir, your letter").press(bios::Enter).press(bios::Exit);
        s.run();
        const Interpreter paper = interpret(profile_for_category(category), s.printed(0));
        ASSERT_EQ(paper.pages().size(), 1u);
        EXPECT_EQ(text_grid(paper.pages()), "== page 1 (length 23760) ==\n        0|Dear Sir, your letter\n");
        EXPECT_TRUE(paper.warnings().empty());
    }
}

// Random keys of a typist who writes, edits and moves about, without running past column 60.
std::vector<uint16_t> random_session(std::mt19937& random, bool with_paper_moves) {
    static const uint16_t Letters[] = {0x1E61, 0x3062, 0x2E63, 0x1265, 0x2368, 0x1769, 0x316E, 0x186F,
                                       0x1372, 0x1F73, 0x1474, 0x2D78, 0x0231, 0x0332, 0x3920};
    std::vector<uint16_t> keys;
    int column = 0;
    for (int i = 0; i < 400; ++i) {
        const int roll = static_cast<int>(random() % 100);
        uint16_t key;
        if (roll < 60) key = Letters[random() % std::size(Letters)];
        else if (roll < 70) key = bios::Left;
        else if (roll < 76) key = bios::Right;
        else if (roll < 80) key = bios::Backspace;
        else if (roll < 83) key = bios::Del;
        else if (roll < 90) key = bios::Enter;
        else if (roll < 95 && with_paper_moves) key = bios::Down;
        else if (with_paper_moves) key = bios::Up;
        else key = Letters[random() % std::size(Letters)];
        if (key != bios::Left && key != bios::Backspace) ++column;
        if (key == bios::Enter || column > 60) {
            key = bios::Enter;
            column = 0;
        }
        keys.push_back(key);
    }
    return keys;
}

TEST(PaperFromTheProgram, LineModeSessionPutsEveryLineWhereRowOneShowedIt) {
    for (uint8_t category = 0; category < CategoryCount; ++category) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("category " + std::to_string(category) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            Scenario s;
            ks::test::write_settings(s, category, LineModeSetting);
            std::vector<std::string> shown;  // row 1 at each Enter
            for (uint16_t key : random_session(random, false)) {
                if (key == bios::Enter) s.then([&](SimMachine& m) { shown.push_back(ks::test::row_trimmed(m, 1)); });
                s.press(key);
            }
            s.press(bios::Exit);
            s.run();
            const Interpreter paper = interpret(profile_for_category(category), s.printed(0));
            ASSERT_EQ(paper.pages().size(), 1u);
            for (size_t line = 0; line < shown.size(); ++line) {
                EXPECT_EQ(struck_line(paper.pages()[0], static_cast<int32_t>(line) * Lpi6), shown[line]) << line;
            }
        }
    }
}

TEST(PaperFromTheProgram, CharacterModeSessionPutsEveryCharacterWhereTheHeadWasShown) {
    // The categories with character mode. On an Epson a bare line feed also returns the
    // carriage, which the screen does not show, so its session keeps the paper still.
    for (uint8_t category = 1; category < CategoryCount; ++category) {
        const Profile profile = profile_for_category(category);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("category " + std::to_string(category) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            Scenario s;
            ks::test::write_settings(s, category, CharacterModeSetting);
            struct Expected {
                int column;  // 1 at the margin
                int line;
                char glyph;
            };
            std::vector<Expected> expected;
            int line = 0;  // the paper's line under the head, as the keys moved it
            const bool reverse = profile == Profile::Diablo;
            // A first key, so that the checks below run once the typing screen is up.
            s.press(bios::Right);
            for (uint16_t key : random_session(random, profile != Profile::Epson)) {
                const char glyph = static_cast<char>(key & 0xFF);
                if (glyph > ' ') {
                    s.then([&expected, &line, glyph](SimMachine& m) {
                        expected.push_back({head_column(m), line, glyph});
                    });
                }
                if (key == bios::Enter || key == bios::Down) s.then([&line](SimMachine&) { ++line; });
                if (key == bios::Up && reverse) s.then([&line](SimMachine&) { line = std::max(0, line - 1); });
                s.press(key);
            }
            s.press(bios::Exit);
            s.run();
            const Interpreter paper = interpret(profile, s.printed(0));
            ASSERT_EQ(paper.pages().size(), 1u);
            const auto& strikes = paper.pages()[0].strikes;
            ASSERT_EQ(strikes.size(), expected.size());
            for (size_t i = 0; i < strikes.size(); ++i) {
                EXPECT_EQ(strikes[i].glyph, static_cast<uint8_t>(expected[i].glyph)) << i;
                EXPECT_EQ(strikes[i].x, (expected[i].column - 1) * Cpi10) << i;
                EXPECT_EQ(strikes[i].y, expected[i].line * Lpi6) << i;
            }
        }
    }
}

}  // namespace
}  // namespace ks::paper
