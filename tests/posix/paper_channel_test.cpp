// The paper: target: its wiring from the command line, and the channel that keeps the bytes
// and draws the pages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "machine/posix/options.h"
#include "machine/posix/paper_settings.h"
#include "machine/posix/printing/paper_channel.h"
#include "posix/binary.h"
#include "support/settings_file.h"

namespace ks::posix::test {
namespace {

std::optional<Wiring> wire(std::vector<const char*> args, std::string& error, const std::string& config_text = "") {
    args.insert(args.begin(), "keystrike");
    const auto command_line = parse_command_line(static_cast<int>(args.size()), args.data(), error);
    if (!command_line) return std::nullopt;
    const auto config = parse_config(config_text, "keystrike.conf", error);
    if (!config) return std::nullopt;
    return wire_ports(*command_line, *config, error);
}

TEST(PaperTarget, OptionsReachEveryPaperPort) {
    TempDir dir;
    const std::string lpt2 = "paper:" + dir.file("letter.pdf");
    const std::string com1 = "--com1=paper:" + dir.file("c.txt");
    std::string error;
    const auto w = wire({"--lpt2", lpt2.c_str(), "--paper-profile=diablo", "--paper-size", "letter", com1.c_str(),
                         "--paper-origin", "10,0.5in"},
                        error);
    ASSERT_TRUE(w) << error;
    for (int p : {1, 4}) {
        EXPECT_EQ(w->ports[p].kind, TargetKind::Paper);
        EXPECT_EQ(w->ports[p].paper.profile, paper::Profile::Diablo);
        ASSERT_TRUE(w->ports[p].paper.size);
        EXPECT_EQ(w->ports[p].paper.size->name, "letter");
        EXPECT_NEAR(w->ports[p].paper.origin_x_pt, 28.346, 0.01);
        EXPECT_NEAR(w->ports[p].paper.origin_y_pt, 36, 0.01);
    }
    EXPECT_EQ(w->ports[1].path, dir.file("letter.pdf"));
    EXPECT_EQ(paper_bytes_path("out/letter.pdf"), "out/letter.prn");
    EXPECT_EQ(paper_bytes_path("a.b/page.png"), "a.b/page.prn");
}

TEST(PaperTarget, TheConfigurationFileSetsThePaperAndTheCommandLineWins) {
    TempDir dir;
    const std::string config =
        "lpt1 = paper:" + dir.file("out.pdf") + "\npaper-profile = epson\npaper-size = letter\npaper-origin = 5,5\n";
    std::string error;
    const auto w = wire({"--paper-size", "legal"}, error, config);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->ports[0].kind, TargetKind::Paper);
    EXPECT_EQ(w->ports[0].paper.profile, paper::Profile::Epson);
    EXPECT_EQ(w->ports[0].paper.size->name, "legal");
    EXPECT_NEAR(w->ports[0].paper.origin_x_pt, 14.173, 0.01);
    EXPECT_FALSE(wire({}, error, "paper-size = huge\n"));
    EXPECT_EQ(error,
              "keystrike.conf:1: paper-size: 'huge' is not a paper size (a4, letter, legal, or WxH in mm or in, as "
              "210x297mm)");
    EXPECT_FALSE(wire({}, error, "paper-colour = red\n"));
    EXPECT_EQ(error, "keystrike.conf:1: unknown setting 'paper-colour'");
}

TEST(PaperTarget, BytesFileThatIsNotARegularFileIsRefused) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("out.prn").c_str(), 0600), 0);
    const std::string target = "paper:" + dir.file("out.pdf");
    std::string error;
    EXPECT_FALSE(wire({"--lpt1", target.c_str()}, error));
    EXPECT_EQ(error, "--lpt1: " + target + ": " + dir.file("out.prn") + " is not a regular file");
}

TEST(PaperTarget, EachFaultGetsOneLineThatNamesIt) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {{"--lpt1", "paper:"}, "--lpt1: 'paper:' is not paper:OUT.pdf, paper:OUT.png or paper:OUT.txt"},
        {{"--lpt1", "paper:out.doc"}, "--lpt1: 'paper:out.doc' is not paper:OUT.pdf, paper:OUT.png or paper:OUT.txt"},
        {{"--lpt1", "paper:/no/such/dir/out.pdf"}, "--lpt1: paper:/no/such/dir/out.pdf: /no/such/dir/out.pdf: the directory /no/such/dir does not exist"},
        {{"--paper-profile", "ibm"}, "--paper-profile: 'ibm' is not plain, epson, epson24 or diablo"},
        {{"--paper-size", "huge"}, "--paper-size: 'huge' is not a paper size (a4, letter, legal, or WxH in mm or in, as 210x297mm)"},
        {{"--paper-form", "/no/form.pdf"}, "--paper-form: /no/form.pdf: No such file or directory"},
        {{"--paper-origin", "ten"}, "--paper-origin: 'ten' is not an origin X,Y (millimetres, or with a unit: 0.5in,12mm)"},
        {{"--paper-size"}, "--paper-size needs a value (try --help)"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(wire(c.args, error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
}

// The module's side of a paper:OUT port in dir, the printer category read from dir's settings.
// On Letter, so that pages are 66 lines whatever paper the machine names.
std::unique_ptr<PaperChannel> paper_port(TempDir& dir, const std::string& out) {
    paper::RenderOptions letter;
    std::string why;
    letter.paper = paper::parse_paper_size("letter", why);
    return std::make_unique<PaperChannel>(dir.file(out), paper_bytes_path(dir.file(out)), std::nullopt, letter,
                                          dir.file("ks{ks}.set"));
}

TEST(PaperChannel, KeepsTheBytesAsSentAndDrawsWhenClosed) {
    TempDir dir;
    auto channel = paper_port(dir, "out.txt");
    for (char c : std::string("ab\x1b"
                              "Ec\r\n"))
        EXPECT_TRUE(channel->take(static_cast<uint8_t>(c)));
    // On disk at once, drawn only at the close.
    EXPECT_EQ(dir.read("out.prn"),
              "ab\x1b"
              "Ec\r\n");
    EXPECT_FALSE(dir.exists("out.txt"));
    channel.reset();
    // No settings file: the default category, a plain printer, which skips ESC E.
    EXPECT_EQ(dir.read("out.txt").rfind("== page 1 (length 23760) ==\n        0|abc\n", 0), 0u) << dir.read("out.txt");
}

TEST(PaperChannel, FollowsTheCategorySavedBySetup) {
    TempDir dir;
    dir.write("ks{ks}.set", ks::test::settings_bytes(4, 2, 0, 0));  // Epson/IBM
    auto channel = paper_port(dir, "out.txt");
    for (char c : std::string("\x1b"
                              "Ebold\x1b"
                              "F\r"))
        channel->take(static_cast<uint8_t>(c));
    dir.write("ks{ks}.set", ks::test::settings_bytes(2, 2, 0, 0));  // Diablo and Compatibles
    channel->settings_saved();
    // Drawn at once, the bytes so far read as an Epson's.
    EXPECT_NE(dir.read("out.txt").find("        B|^^^^"), std::string::npos) << dir.read("out.txt");
    for (char c : std::string("\n\x1b\n    up")) channel->take(static_cast<uint8_t>(c));
    channel.reset();
    const std::string text = dir.read("out.txt");
    // The line feed moved the paper only and ESC LF took it back: a daisy wheel's reading.
    EXPECT_NE(text.find("        0|boldup\n"), std::string::npos) << text;
}

// What the work writes to standard error.
std::string stderr_of(const std::function<void()>& work) {
    TempDir dir;
    std::fflush(stderr);
    const int saved = dup(2);
    const int file = ::open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, 2);
    ::close(file);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    return dir.read("stderr");
}

// A page that cannot be put where it belongs is named with the reason when the run ends, in
// one line; the bytes stay kept, and no half-drawn file is left beside.
TEST(PaperChannel, APageThatCannotBePutInPlaceIsNamedWithTheReason) {
    TempDir dir;
    auto channel = paper_port(dir, "out.pdf");
    EXPECT_TRUE(channel->take('x'));
    std::filesystem::create_directory(dir.file("out.pdf"));  // something else took its place
    std::string why;
    EXPECT_FALSE(channel->render(why));
    EXPECT_NE(why.find("Is a directory"), std::string::npos) << why;
    const std::string said = stderr_of([&] { channel.reset(); });
    EXPECT_EQ(said.rfind("keystrike: paper:" + dir.file("out.pdf") + ": ", 0), 0u) << said;
    EXPECT_NE(said.find("Is a directory\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(dir.read("out.prn"), "x");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST(PaperChannel, ARunThatPrintsNothingLeavesNoFiles) {
    TempDir dir;
    paper_port(dir, "out.pdf").reset();
    EXPECT_FALSE(dir.exists("out.prn"));
    EXPECT_FALSE(dir.exists("out.pdf"));
}

}  // namespace
}  // namespace ks::posix::test
