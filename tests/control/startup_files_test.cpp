// What start-up does with files, as the user sees it: the start-up directory that cannot be
// read, and the settings file read without a word or through a password prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/keys.h"
#include "support/locked_files.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(StartupFiles, UnreadableStartupDirectoryIsReportedForTwoSecondsAndStartUpGoesOn) {
    Scenario s;
    std::filesystem::remove_all(s.sim.drive_c());
    bool shown = false;
    uint32_t from = 0, to = 0;
    bool rest_blank = true;
    s.sim.on_time_read = [&](SimMachine& m) {
        if (!starts_with(m.row_text(23), "ERROR:  Invalid Drive Specification")) return;
        if (!shown) from = m.clock_hundredths;
        shown = true;
        to = m.clock_hundredths;
        for (int r = 0; r < 23; ++r) rest_blank = rest_blank && m.row_text(r) == std::string(80, ' ');
    };
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    ASSERT_TRUE(shown);
    EXPECT_EQ(to - from, 200u);
    EXPECT_TRUE(rest_blank);  // on the cleared screen, after the title
    EXPECT_EQ(s.sim.return_code(), 0);
}

TEST(StartupFiles, SettingsFilesThatCannotBeUsedShowNothing) {
    const std::string header = settings_header();
    const char* const what[] = {"missing", "category 5", "19 bytes"};
    const std::string files[] = {"", header + "\x05\x01\x05\xE3", header + "\x04\x01\x05"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(what[i]);
        Scenario s;
        if (i > 0) s.write_file("ks{ks}.set", files[i]);
        bool row_23_used = false;
        s.sim.on_time_read = [&](SimMachine& m) {
            row_23_used = row_23_used || m.row_text(23) != std::string(80, ' ');
        };
        s.press(bios::Exit);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_FALSE(row_23_used);
        EXPECT_EQ(s.read_file("ks{ks}.set").value_or(""), i > 0 ? files[i] : "");  // not written at start-up
    }
}

// The file's length does not fit DOS's 32 bits; its first 20 bytes are read all the same.
TEST(StartupFiles, ASettingsFileOfMoreThan4GiBGivesItsFirst20Bytes) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(4, 1, 1, 0));  // "Epson/IBM", character mode, LPT2:
    std::filesystem::resize_file(s.path(SettingsName), 5ULL << 30);
    std::string screen;
    s.press(bios::Left).then([&](SimMachine& m) {
        for (int r = 5; r < 23; ++r) screen += m.row_text(r);
    });
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_NE(screen.find("Epson/IBM"), std::string::npos) << screen;
    EXPECT_NE(screen.find("LPT2:"), std::string::npos) << screen;
}

// Verifiers on either side of the top-bit rule: "B." folds to exactly 0Fh, which is stored as
// 800Fh (a lock word of 15 would mean "not locked"); "B1" folds to exactly 10h, stored as it
// is. B is 42h: rotated right once it is 21h, and 21h ^ 2Eh = 0Fh, 21h ^ 31h = 10h.
TEST(StartupFiles, PasswordsWhoseVerifierFoldsTo15Or16OpenTheirFiles) {
    struct Case {
        const char* password;
        uint16_t lock_word;
        bool opens;
    };
    // clang-format off
    const Case cases[] = {
        {"B.", 0x800F, true},
        {"B1", 0x0010, true},
        {"B1", 0x8010, false},  // the top bit only for 15 and below
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + std::string(" ") + std::to_string(c.lock_word));
        Scenario s;
        s.write_file(SettingsName, locked_file(c.lock_word, "\x04\x01\x01\xE3", c.password));
        s.type(c.password).press(bios::Enter);
        std::string screen;
        s.press(bios::Left).then([&](SimMachine& m) {
            for (int r = 5; r < 23; ++r) screen += m.row_text(r);
        });
        s.press(bios::Exit);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(screen.find("Epson/IBM") != std::string::npos, c.opens) << screen;
    }
}

TEST(StartupFiles, LockedSettingsFileAsksForItsPasswordOnRow23) {
    Scenario s;
    s.write_file("ks{ks}.set", locked_file(password_lock_word("TYPIST"), "\x04\x01\x05\xE3", "TYPIST"));
    std::string prompt;
    s.type("typ").then([&](SimMachine& m) { prompt = m.row_text(23); });
    s.type("ist").press(bios::Enter).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    const std::string shown = "Enter Password (ks{ks}.set): ";
    EXPECT_EQ(prompt, shown + std::string(80 - shown.size(), ' '));
    EXPECT_TRUE(s.sim.keys.empty());
}

}  // namespace
}  // namespace ks::test
