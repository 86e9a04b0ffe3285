// The pages earlier runs kept, against a state folder that holds what it should not: nothing
// there can hang the program, grow its memory, print a page twice unasked or reach the terminal
// raw. A private print service with a folder queue takes the pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "posix/cups_service.h"
#include "posix/tmux_session.h"

namespace ks::posix::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class KeptPagesOnce : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        KS_REQUIRE_OR_SKIP(service_.start(why), why);
        ASSERT_TRUE(service_.add_folder_queue("TESTQUEUE", why)) << why;
        fs::create_directories(folder());
        ::chmod(folder().c_str(), 0700);
    }

    std::string folder() const { return state_.file("keystrike"); }

    std::unique_ptr<TmuxSession> start(std::vector<std::string> args) {
        TmuxSession::Options options;
        options.args = {"--lpt1", "cups:TESTQUEUE"};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = {{"CUPS_SERVER", service_.socket()}, {"XDG_STATE_HOME", state_.path()}};
        return std::make_unique<TmuxSession>(options);
    }

    // A run that kept one page typed while the service was down; the service is up again after.
    void keep_a_page(const std::string& text) {
        service_.stop();
        auto t = start({});
        ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen();
        t->type(text);
        t->keys({"Enter"});
        t->keys({"F7"});
        ASSERT_EQ(t->wait_exit(seconds(60)), 0) << t->work().read(".stderr");
        std::string why;
        ASSERT_TRUE(service_.start(why)) << why;
    }

    std::string journal() const {
        for (const auto& e : fs::directory_iterator(folder()))
            if (e.path().extension() == ".journal") return e.path();
        return {};
    }

    // The --resubmit run (no terminal, no typing run): its exit status and what it said.
    std::pair<int, std::string> resubmit(const std::string& option) {
        std::string said;
        const int status = run_program({keystrike_path(), option}, &said,
                                       {"CUPS_SERVER=" + service_.socket(), "XDG_STATE_HOME=" + state_.path()});
        return {status, said};
    }

    PrivateCups service_;
    TempDir state_;
};

TEST_F(KeptPagesOnce, AFifoOrALinkToADeviceNamedLikeARunsFilesIsNeverRead) {
    const std::string fifo = folder() + "/cups-20260101-000000-1";
    ASSERT_EQ(::mkfifo((fifo + ".journal").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((fifo + ".prn").c_str(), 0600), 0);
    const std::string zero = folder() + "/cups-20260101-000000-2";
    fs::create_symlink("/dev/zero", zero + ".journal");
    fs::create_symlink("/dev/zero", zero + ".prn");
    // A journal of its own whose bytes are a link to /dev/zero.
    const std::string linked = folder() + "/cups-20260101-000000-3";
    std::ofstream(linked + ".journal") << "queue TESTQUEUE\nprofile plain\n";
    fs::create_symlink("/dev/zero", linked + ".prn");
    auto t = start({});
    // The first screen comes, and no question: there is nothing to offer.
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << t->work().read(".stderr");
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0);
    EXPECT_EQ(t->work().read(".stderr"), "");
    EXPECT_TRUE(PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 0, milliseconds(500)).empty());
}

TEST_F(KeptPagesOnce, APageWhoseJournalIsCutShortIsSentOnlyWhenAllAreAskedFor) {
    keep_a_page("Maybe printed");
    const std::string path = journal();
    ASSERT_FALSE(path.empty());
    // The last line loses its end: the journal cannot be read whole.
    const std::string text = read_file(path);
    std::ofstream(path, std::ios::trunc) << text.substr(0, text.size() - 1);

    const auto [status, said] = resubmit("--resubmit");
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("may have been printed already"), std::string::npos) << said;
    EXPECT_NE(said.find("--resubmit=all"), std::string::npos) << said;
    EXPECT_TRUE(PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 0, milliseconds(500)).empty());
    EXPECT_FALSE(journal().empty()) << "left kept";

    const auto [all_status, all_said] = resubmit("--resubmit=all");
    EXPECT_EQ(all_status, 0) << all_said;
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1);
    ASSERT_EQ(jobs.size(), 1u) << all_said;
    EXPECT_NE(pdf_text(jobs[0]).find("Maybe printed"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(KeptPagesOnce, TheQuestionEscapesWhatTheJournalHolds) {
    const std::string base = folder() + "/cups-20260101-000000-4";
    std::ofstream(base + ".prn") << "Hello\r\n";
    std::ofstream(base + ".journal") << "queue TESTQUEUE\x1b]2;owned\x07\nprofile plain\n";
    auto t = start({});
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    std::string offer;
    while ((offer = t->work().read(".stderr")).find("[y/N]") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(offer.find('\x1b'), std::string::npos) << offer;
    EXPECT_EQ(offer.find('\x07'), std::string::npos) << offer;
    EXPECT_NE(offer.find("1 page for TESTQUEUE\\x1B]2;owned\\x07"), std::string::npos) << offer;
    // Not read whole (a control character in a line): the question says what may be so.
    EXPECT_NE(offer.find("may have been printed already"), std::string::npos) << offer;
    t->type("n");
    t->keys({"Enter"});
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen();
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0);
}

}  // namespace
}  // namespace ks::posix::test
