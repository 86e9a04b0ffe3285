// The manual page renders without a warning, through groff itself and through man, and has
// the sections a user looks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "machine/posix/ctrl_keys.h"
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

// Runs of blanks as one, as a reader sees the columns of a rendered page.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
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
        for (const char* section :
             {"\nKEYS\n", "\n   While typing\n", "\n   Ctrl keys that are PC keys\n", "\n   At a prompt\n",
              "\n   At *PRINTER BUSY*\n", "\nCOMPOSE\n", "\nFILES\n", "\nEXIT STATUS\n", "\nEXAMPLES\n"}) {
            EXPECT_NE(man.out.find(section), std::string::npos) << locale << ": " << section;
        }
    }
}

// The Ctrl keys that are PC keys come from the translation table: each PC key is the key its
// own key word gives, and the manual and --help name each Ctrl key with it.
TEST(ManPage, NamesTheCtrlKeysThatArePcKeysAsHelpDoes) {
    for (const posix::PcKey& key : posix::pc_keys()) EXPECT_EQ(posix::pc_key_code(key.key_word), key.code) << key.name;
    const auto aliases = posix::ctrl_key_aliases();
    std::vector<std::string> names;
    for (const auto& alias : aliases) names.push_back(alias.ctrl + "=" + std::string(alias.key->name));
    EXPECT_EQ(names, (std::vector<std::string>{"Ctrl+H=Home", "Ctrl+I=Tab", "Ctrl+J=Enter", "Ctrl+K=Ctrl+End",
                                               "Ctrl+L=Ctrl+PgDn", "Ctrl+W=Up", "Ctrl+X=Right", "Ctrl+Y=Left",
                                               "Ctrl+Z=Down", "Ctrl+[=Esc"}));

    if (!have("man")) GTEST_SKIP() << "man is missing (install man-db)";
    Output man = run("LC_ALL=C.UTF-8 MANWIDTH=200 man -l " + man_page());
    man.out = squeezed(man.out);
    const Output help = run(posix::test::keystrike_path() + " --help");
    ASSERT_EQ(help.status, 0);
    const size_t section = man.out.find("\n Ctrl keys that are PC keys\n");
    ASSERT_NE(section, std::string::npos);
    for (const auto& alias : aliases) {
        const std::string entry =
            alias.ctrl + " " + std::string(alias.key->name) + ": " + std::string(alias.key->typing);
        EXPECT_NE(man.out.find(entry, section), std::string::npos) << entry;
        EXPECT_NE(help.out.find(alias.ctrl + " = " + std::string(alias.key->name)), std::string::npos) << alias.ctrl;
    }
    // F7 and F1 both leave the unfinished line unprinted, in both.
    EXPECT_NE(man.out.find("The line not yet printed (typed but not ended with Enter) is not printed."),
              std::string::npos);
    EXPECT_NE(help.out.find("is not printed\n  F1              Cancel: leave the same way, the line unprinted"),
              std::string::npos)
        << help.out;
}

// The compositions in the manual: each pair with the character and the byte it types, and
// the pairs whose character code page 437 lacks among those refused.
TEST(ManPage, ListsTheCompositions) {
    if (!have("man")) GTEST_SKIP() << "man is missing (install man-db)";
    const std::string page = squeezed(run("LC_ALL=C.UTF-8 MANWIDTH=200 man -l " + man_page()).out);
    const size_t section = page.find("\nCOMPOSE\n");
    ASSERT_NE(section, std::string::npos);
    const std::string compose = page.substr(section, page.find("\nFILES\n") - section);
    for (const char* entry : {"e\' \u00e9 (130)", "ss \u00df (225)", "C, \u00c7 (128)", "/2 \u00bd (171)",
                              "L- \u00a3 (156)", "+- \u00b1 (241)"}) {
        EXPECT_NE(compose.find(entry), std::string::npos) << entry;
    }
    EXPECT_NE(compose.find("no byte in code page 437: C\' Cv"), std::string::npos) << compose;
}

}  // namespace
}  // namespace ks::test
