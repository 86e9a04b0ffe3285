// The printing module (keystrike-paper.so) is loaded only for runs that print on paper or
// through CUPS: a binary without it beside it runs every other wiring, and refuses a paper: or
// cups: target with one line and status 2; so does a binary beside a module of another build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "posix/binary.h"

namespace ks::posix::test {
namespace {

constexpr const char* NoTerminal = "keystrike: standard input and output must be a terminal\n";

// Runs a copy of the built binary from a directory that holds no module.
class WithoutTheModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(keystrike_path(), bin_.file("keystrike"));
        std::filesystem::permissions(bin_.file("keystrike"), std::filesystem::perms::owner_all);
    }
    RunResult run(const std::vector<std::string>& args) {
        // The wrapper is handed the built binary's path first: it runs the copy instead.
        return run_keystrike(args, work_.path(), home_.path(),
                             {"/bin/sh", "-c", "shift; exec \"" + bin_.file("keystrike") + "\" \"$@\"", "sh"});
    }
    TempDir bin_;
    TempDir home_;
    TempDir work_;
};

TEST_F(WithoutTheModule, PaperAndCupsTargetsAreRefused) {
    for (const std::string target : {"paper:out.pdf", "cups:", "cups:office"}) {
        const RunResult r = run({"--lpt1", target});
        EXPECT_EQ(r.status, 2) << target;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("keystrike: " + target + " needs the printing module: keystrike-paper.so", 0), 0u)
            << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
        EXPECT_FALSE(work_.exists("out.prn"));
    }
}

TEST_F(WithoutTheModule, OtherWiringsAndTheListRunWithoutIt) {
    RunResult r = run({"--lpt1", "file:lpt1.prn"});
    EXPECT_EQ(r.status, 1) << r.err;  // stopped only for want of a terminal
    EXPECT_EQ(r.err, NoTerminal);
    r = run({"--list-printers"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("cups:"), std::string::npos) << r.out;
}

TEST_F(WithoutTheModule, KeptPagesWaitForARunThatHasIt) {
    home_.write(".local/state/keystrike/cups-20260101-000000-1.journal", "queue office\nprofile plain\n");
    home_.write(".local/state/keystrike/cups-20260101-000000-1.prn", "page\f");
    RunResult r = run({});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, NoTerminal);
    r = run({"--resubmit"});
    EXPECT_EQ(r.status, 1) << r.err;
    // One line, and no typing run after it.
    EXPECT_EQ(r.err.rfind("keystrike: the pages earlier runs kept cannot be printed: keystrike-paper.so", 0), 0u)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(home_.exists(".local/state/keystrike/cups-20260101-000000-1.prn"));
}

TEST_F(WithoutTheModule, AModuleOfAnotherBuildIsRefused) {
    // The built module with another fingerprint, as a module built from another interface has.
    const std::string module = std::filesystem::path(keystrike_path()).parent_path() / "keystrike-paper.so";
    std::ifstream in(module, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch found;
    ASSERT_TRUE(std::regex_search(bytes, found, std::regex("keystrike [0-9.]+ module [0-9a-f]{16}")));
    char& last = bytes[static_cast<size_t>(found.position(0) + found.length(0) - 1)];
    last = last == '0' ? '1' : '0';
    std::ofstream(bin_.file("keystrike-paper.so"), std::ios::binary) << bytes;

    const RunResult r = run({"--lpt1", "paper:out.pdf"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "keystrike: paper:out.pdf needs the printing module: " + bin_.file("keystrike-paper.so") +
                         " is not a printing module of this version of keystrike\n");
    EXPECT_FALSE(work_.exists("out.prn"));
}

}  // namespace
}  // namespace ks::posix::test
