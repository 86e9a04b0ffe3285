// Wiring that cannot work is refused before the terminal is touched: one line on stderr that
// names the option (or configuration line), the target and the reason, and exit status 2.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "posix/binary.h"

namespace ks::posix::test {
namespace {

struct Refusal {
    std::vector<std::string> args;
    std::string config;   // keystrike.conf, when not empty
    std::string message;  // after "keystrike: "; HOME stands for the configuration directory
};

void expect_refused(const RunResult& r, const std::string& message) {
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_EQ(r.out, "") << message;  // nothing reached the terminal
    EXPECT_EQ(r.err, "keystrike: " + message + "\n");
}

std::string replace_home(std::string text, const std::string& home) {
    const size_t at = text.find("HOME");
    if (at != std::string::npos) text.replace(at, 4, home + "/config/keystrike/keystrike.conf");
    return text;
}

TEST(StartupRefusal, TargetsThatCannotWork) {
    // clang-format off
    const std::vector<Refusal> cases = {
        {{"--lpt1", "file:missing/x.prn"}, "", "--lpt1: file:missing/x.prn: the directory missing does not exist"},
        {{"--lpt2", "file:."}, "", "--lpt2: file:.: a directory, not a file"},
        {{"--com1", "/dev"}, "", "--com1: /dev is a directory, not a device"},
        {{"--lpt1", "tcp:printer:65536"}, "", "--lpt1: 'tcp:printer:65536': port 65536 is out of range (1 to 65535)"},
        {{"--lpt1", "tcp:fe80::1:9100"}, "", "--lpt1: 'tcp:fe80::1:9100' has more than one ':' (an IPv6 address goes in brackets: tcp:[::1]:9100)"},
        {{"--com1", "/dev/ptmx", "--com2=/dev/ptmx"}, "", "--com2: /dev/ptmx is already wired to COM1 (--com1); a device can serve one port only"},
        {{}, "lpt2 = tcp:printer 9100", "HOME:1: lpt2: 'tcp:printer 9100' holds a blank or a control character"},
        // Bytes that are not text are shown, not sent to the terminal, and a NUL does not end the line.
        {{}, std::string("lpt9\0\x1b[2J = none", 15), "HOME:1: unknown setting 'lpt9\\x00\\x1B[2J'"},
        {{}, "lpt1 = file:caf\xc3\xa9/\xff.prn", "HOME:1: lpt1: file:caf\xc3\xa9/\\xFF.prn: the directory caf\xc3\xa9 does not exist"},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        TempDir home;
        TempDir work;
        if (!c.config.empty()) home.write("config/keystrike/keystrike.conf", c.config);
        expect_refused(run_keystrike(c.args, work.path(), home.path()), replace_home(c.message, home.path()));
        EXPECT_FALSE(work.exists("lpt1.prn"));
    }
}

TEST(StartupRefusal, TheHighestPortIsAccepted) {
    TempDir home;
    TempDir work;
    // Past the wiring, the run stops only for want of a terminal.
    const RunResult r = run_keystrike({"--lpt2", "tcp:127.0.0.1:65535"}, work.path(), home.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find("tcp:"), std::string::npos) << r.err;
}

// Directories the user cannot write, as a user for whom permission bits count.
TEST(StartupRefusal, FilesInDirectoriesTheUserCannotWrite) {
    TempDir home;
    TempDir work;
    home.share();
    work.share();  // readable, not writable
    std::filesystem::create_directory(work.file("ro"));
    work.write("ro/old.prn", "");
    ::chmod(work.file("ro/old.prn").c_str(), 0444);
    ::chmod(work.file("ro").c_str(), 0555);
    const std::vector<std::string> user = as_unprivileged_user();

    expect_refused(run_keystrike({}, work.path(), home.path(), user),
                   "--lpt1 is not given, so LPT1 is file:lpt1.prn: cannot create a file in the current directory: "
                   "Permission denied (wire LPT1 with --lpt1 TARGET, or --lpt1 none)");
    expect_refused(run_keystrike({"--lpt1", "none", "--lpt3", "file:ro/new.prn"}, work.path(), home.path(), user),
                   "--lpt3: file:ro/new.prn: cannot create a file in the directory ro: Permission denied");
    expect_refused(run_keystrike({"--lpt1", "file:ro/old.prn"}, work.path(), home.path(), user),
                   "--lpt1: file:ro/old.prn: Permission denied");
    // Wired elsewhere, the directory is no concern.
    const RunResult elsewhere = run_keystrike({"--lpt1", "none"}, work.path(), home.path(), user);
    EXPECT_EQ(elsewhere.status, 1) << elsewhere.err;
    ::chmod(work.file("ro").c_str(), 0755);
}

TEST(StartupRefusal, ADeviceTheUserMayNotOpenNamesTheGroupToJoin) {
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const group* dialout = getgrnam("dialout");
    ASSERT_NE(dialout, nullptr);
    TempDir home;
    TempDir work;
    home.share();
    work.share();
    // A serial port's node (major 4, minor 64: ttyS0) as udev makes it: root:dialout, 0660.
    const std::string node = work.file("ttyS0");
    if (mknod(node.c_str(), S_IFCHR | 0660, makedev(4, 64)) != 0) GTEST_SKIP() << "mknod is not allowed here";
    ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(node.c_str(), 0660), 0);
    expect_refused(
        run_keystrike({"--com1", node}, work.path(), home.path(), as_unprivileged_user()),
        "--com1: " + node +
            ": Permission denied; join the group dialout (sudo usermod -aG dialout nobody, then log in again)");
}

TEST(StartupRefusal, AConfigurationFileThatIsNotAPlainSmallFile) {
    TempDir home;
    TempDir work;
    const std::string dir = home.file("config/keystrike");
    const std::string conf = dir + "/keystrike.conf";
    std::filesystem::create_directories(dir);

    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);  // nobody writes to it: reading would wait for ever
    const auto start = std::chrono::steady_clock::now();
    expect_refused(run_keystrike({}, work.path(), home.path()), conf + ": a named pipe, not a regular file");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    std::filesystem::remove(conf);
    std::filesystem::create_symlink("/dev/zero", conf);  // endless
    expect_refused(run_keystrike({}, work.path(), home.path()), conf + ": a device, not a regular file");

    std::filesystem::remove(conf);
    std::filesystem::create_directory(conf);
    expect_refused(run_keystrike({}, work.path(), home.path()), conf + ": a directory, not a regular file");

    std::filesystem::remove(conf);
    home.write("config/keystrike/keystrike.conf", "# " + std::string(70000, 'x') + "\n");
    expect_refused(run_keystrike({}, work.path(), home.path()),
                   conf + ": larger than 64 KiB, not a configuration file");

    // Just under the limit it is read.
    home.write("config/keystrike/keystrike.conf", "# " + std::string(60000, 'x') + "\nlpt1 = tcp:x\n");
    expect_refused(run_keystrike({}, work.path(), home.path()), conf + ":2: lpt1: 'tcp:x' is not tcp:HOST:PORT");
}

}  // namespace
}  // namespace ks::posix::test
