// The profiles: every printer category of the table prints with its own, and the category is
// read from the settings file as the program reads the file, so that a port on paper or CUPS
// prints with the category the program runs with.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "paper/profile.h"
#include "posix/binary.h"
#include "support/settings_file.h"

namespace ks::paper {
namespace {

TEST(Profiles, EveryCategoryOfTheTablePrintsWithItsProfile) {
    const std::map<std::string_view, Profile> expected = {
        {"Dos Text Printer", Profile::Plain},
        {"Standard Printer", Profile::Plain},
        {"Diablo and Compatibles", Profile::Diablo},
        {"NEC SpinWriters", Profile::Plain},
        {"Epson/IBM", Profile::Epson},
    };
    ASSERT_EQ(expected.size(), PrinterCategories.size());
    for (const PrinterCategory& category : PrinterCategories) {
        ASSERT_TRUE(expected.contains(category.name)) << category.name;
        EXPECT_EQ(profile_for_category(category), expected.at(category.name)) << category.name;
        EXPECT_EQ(profile_for_category(category_index(&category)), expected.at(category.name)) << category.name;
    }
    EXPECT_EQ(profile_for_category(uint8_t{5}), Profile::Plain);  // past the table
}

TEST(Profiles, NamesReadBack) {
    for (Profile p : {Profile::Plain, Profile::Epson, Profile::Epson24, Profile::Diablo}) {
        EXPECT_EQ(profile_from_name(profile_name(p)), p);
    }
    EXPECT_FALSE(profile_from_name("ibm"));
}

TEST(Profiles, TheSettingsFileIsReadAsTheProgramReadsIt) {
    const std::string epson = test::settings_bytes(4, 2, 0, 0);
    // Lock words: 1 a built-in key (the bytes are ciphered), 3 none (the file is plain).
    std::string locked = epson;
    locked[12] = 1;
    std::string lock_word_3 = epson;
    lock_word_3[12] = 3;
    struct Case {
        const char* what;
        std::optional<std::string> file;
        Profile profile;
    };
    const Case cases[] = {
        {"no file", std::nullopt, Profile::Plain},
        {"Epson/IBM", epson, Profile::Epson},
        {"Diablo and Compatibles, COM4:", test::settings_bytes(2, 1, 7, 0xE3), Profile::Diablo},
        {"21 bytes", epson + "x", Profile::Epson},
        {"17 bytes", epson.substr(0, 17), Profile::Plain},
        {"19 bytes", epson.substr(0, 19), Profile::Plain},
        {"a category past the table", test::settings_bytes(5, 2, 0, 0), Profile::Plain},
        {"a port past COM4:", test::settings_bytes(4, 2, 8, 0), Profile::Plain},
        {"locked", locked, Profile::Plain},
        {"lock word 3", lock_word_3, Profile::Epson},
    };
    for (const Case& c : cases) {
        posix::test::TempDir dir;
        if (c.file) dir.write("ks{ks}.set", *c.file);
        EXPECT_EQ(profile_from_settings_file(dir.file("ks{ks}.set")), c.profile) << c.what;
    }
}

}  // namespace
}  // namespace ks::paper
