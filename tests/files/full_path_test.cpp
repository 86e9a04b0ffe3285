// get_full_path on drive C:: the start-up directory, names with directories, and the failures
// that leave the current directory as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "files/file_library.h"
#include "support/file_library_run.h"
#include "support/scenario.h"

namespace ks::test {
namespace {

struct Case {
    const char* name;
    ErrorCode code;    // 0: success
    const char* path;  // the full path on success
};

// Runs the cases from the given current directory and checks that each leaves it unchanged.
void check_full_paths(const char* current, const std::initializer_list<Case>& cases) {
    Scenario s;
    std::filesystem::create_directories(s.path("LETTERS/OLD"));
    ASSERT_TRUE(s.sim.dos().change_directory(current).ok());
    char before[64];
    ASSERT_TRUE(s.sim.dos().get_current_directory(0, before).ok());
    with_file_library(s.sim, [&](FileLibrary& files) {
        for (const Case& c : cases) {
            FullPath full;
            const Result r = files.get_full_path(c.name, full);
            EXPECT_EQ(r.failed() ? r.code() : 0, c.code) << c.name;
            if (r.ok()) {
                EXPECT_STREQ(full.text.data(), c.path) << c.name;
                EXPECT_EQ(full.length, std::string(c.path).size()) << c.name;
            }
            char after[64];
            ASSERT_TRUE(s.sim.dos().get_current_directory(0, after).ok());
            EXPECT_STREQ(after, before) << c.name;
        }
    });
}

TEST(FullPath, FromTheRoot) {
    // clang-format off
    check_full_paths("\\", {
        {"", 0, "C:\\"},
        {"letters\\note.txt", 0, "C:\\LETTERS\\NOTE.TXT"},
        {"c:letters\\old\\x", 0, "C:\\LETTERS\\OLD\\X"},
        {"\\x.txt", 0, "C:\\X.TXT"},
        {"verylongname.text", 0, "C:\\VERYLONG.TEX"},
        {"nowhere\\x", error_code::InvalidDrive, nullptr},
        {"letters\\", error_code::InvalidFileName, nullptr},
        {"C:", error_code::InvalidFileName, nullptr},
        {"D:FILE.TXT", error_code::InvalidDrive, nullptr},   // past the last drive
        {"Z:\\LETTERS\\X", error_code::InvalidDrive, nullptr},
        {"A:FILE.TXT", error_code::InvalidDrive, nullptr},   // a drive without a disk
        {"?:FILE.TXT", error_code::InvalidDrive, nullptr},
    });
    // clang-format on
}

TEST(FullPath, FromADirectoryBelowTheRoot) {
    // clang-format off
    check_full_paths("LETTERS", {
        {"", 0, "C:\\LETTERS\\"},
        {"reply.txt", 0, "C:\\LETTERS\\REPLY.TXT"},
        {"old\\reply.txt", 0, "C:\\LETTERS\\OLD\\REPLY.TXT"},
        {"..\\x", 0, "C:\\X"},
        {"\\letters\\old\\x", 0, "C:\\LETTERS\\OLD\\X"},
        {"D:\\LETTERS\\X", error_code::InvalidDrive, nullptr},
    });
    // clang-format on
}

TEST(FullPath, TheLongestDirectoryAndBaseNameFitTheOutput) {
    Scenario s;
    const std::string dir = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGGG";
    ASSERT_EQ(dir.size(), 63u);
    std::string host = dir;
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::create_directories(s.path(host));
    ASSERT_TRUE(s.sim.dos().change_directory(dir.c_str()).ok());
    with_file_library(s.sim, [&](FileLibrary& files) {
        FullPath full;
        ASSERT_TRUE(files.get_full_path("abcdefgh.txt", full).ok());
        EXPECT_EQ(std::string(full.text.data()), "C:\\" + dir + "\\ABCDEFGH.TXT");
        EXPECT_EQ(full.length, 79);
    });
}

}  // namespace
}  // namespace ks::test
