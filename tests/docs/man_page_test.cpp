// The manual page renders without a warning, through groff itself and through man, and has
// the sections a user looks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "posix/binary.h"

namespace ks::test {
namespace {

using posix::test::TempDir;

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a shell command line with standard output and error captured in files.
Output run(const std::string& command) {
    TempDir dir;
    Output o;
    const int raw = std::system((command + " >" + dir.file("out") + " 2>" + dir.file("err")).c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = dir.read("out");
    o.err = dir.read("err");
    return o;
}

bool have(const char* tool) { return run(std::string("command -v ") + tool).status == 0; }

std::string man_page() { return KS_TEST_DATA_DIR "/../../docs/keystrike.1"; }

TEST(ManPage, RendersWithoutWarnings) {
    for (const char* tool : {"groff", "man"}) {
        if (!have(tool)) {
            if (std::getenv("CI") != nullptr) FAIL() << tool << " is missing";
            GTEST_SKIP() << tool << " is missing (install groff-base and man-db)";
        }
    }
    for (const char* device : {"utf8", "ascii", "ps"}) {
        const Output groff = run(std::string("groff -man -ww -z -T") + device + " " + man_page());
        EXPECT_EQ(groff.status, 0) << device;
        EXPECT_EQ(groff.err, "") << device;
    }
    for (const char* locale : {"C.UTF-8", "C"}) {
        const Output man = run(std::string("LC_ALL=") + locale + " MANWIDTH=80 man --warnings=all -l " + man_page());
        EXPECT_EQ(man.status, 0) << locale;
        EXPECT_EQ(man.err, "") << locale;
        for (const char* section : {"\nKEYS\n", "\n   While typing\n", "\n   At a prompt\n", "\n   At *PRINTER BUSY*\n",
                                    "\nFILES\n", "\nEXIT STATUS\n", "\nEXAMPLES\n"}) {
            EXPECT_NE(man.out.find(section), std::string::npos) << locale << ": " << section;
        }
    }
}

}  // namespace
}  // namespace ks::test
