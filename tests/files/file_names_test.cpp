// File-name rules: the normalised form of a name and the name the password prompt shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/file_names.h"

namespace ks::test {
namespace {

TEST(FileNames, Normalise) {
    struct Case {
        const char* name;
        const char* normal;
    };
    // clang-format off
    const Case cases[] = {
        {"", ""},
        {"readme.txt", "README.TXT"},
        {"c:\\letters\\old\\note.doc", "C:\\LETTERS\\OLD\\NOTE.DOC"},
        {"verylongname.text", "VERYLONG.TEX"},     // 8 and 3
        {"a.b.c", "A.B"},                           // a second dot drops the rest
        {"name.\\x", "NAME\\X"},                    // a dot that ends a component goes
        {"name..", "NAME"},
        {"name. ", "NAME"},
        {"..\\..\\x", "..\\..\\X"},                 // "." and ".." stay
        {".\\a", ".\\A"},
        {".cfg", ".CFG"},
        {" a b\tc .t x t", "ABC.TXT"},              // spaces and control characters go
        {"\x84pfel.\x82t\xA4", "\x8EPFEL.\x45T\xA5"},  // accented small letters of code page 437
        {"\x9A\xE1", "\x9A\xE1"},                   // capitals and other characters stay
        {"d:x", "D:X"},
        {"dir\\", "DIR\\"},
    };
    // clang-format on
    for (const Case& c : cases) {
        char buffer[80];
        std::strcpy(buffer, c.name);
        normalise_name(buffer);
        EXPECT_STREQ(buffer, c.normal) << c.name;
    }
}

TEST(FileNames, EveryAccentedSmallLetterHasItsCapital) {
    const char* const small =
        "\x84\x83\x85\xA0\x86\x89\x88\x8A\x82\x8B\x8C\x8D\xA1\x94\x93\x95\xA2\x81\x96\x97\xA3\x91\x87\xA4";
    const char* const capital =
        "\x8E\x41\x41\x41\x8F\x45\x45\x45\x45\x49\x49\x49\x49\x99\x4F\x4F\x4F\x9A\x55\x55\x55\x92\x80\xA5";
    for (int i = 0; small[i] != '\0'; ++i) {
        EXPECT_EQ(upper_case_letter(static_cast<uint8_t>(small[i])), static_cast<uint8_t>(capital[i])) << i;
    }
}

TEST(FileNames, ShortenedForThePrompt) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"ks{ks}.set", "ks{ks}.set"},
        {"C:\\LETTERS\\2024\\MARCH\\LONGER\\REPLY.TXT", "C:\\LETTERS\\2024\\MARCH\\LONGER\\REPLY.TXT"},  // 38
        {"C:\\LETTERS\\2024\\MARCH\\LONGERS\\REPLY.TXT", "C:\\...\\2024\\MARCH\\LONGERS\\REPLY.TXT"},
        {"C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\F.TXT", "C:\\...\\DDDDDDDD\\EEEEEEEE\\F.TXT"},
        {"C:\\A\\ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL", "C:\\..."},  // the last component alone is too long
    };
    for (const Case& c : cases) {
        char shown[PromptNameRoom + 1];
        shorten_for_prompt(c.name, shown);
        EXPECT_STREQ(shown, c.shown) << c.name;
        EXPECT_LE(std::strlen(shown), PromptNameRoom);
    }
}

}  // namespace
}  // namespace ks::test
