// keystrike in tmux with an LPT port wired to a queue of a real, private print service: the
// pages typed come out as one job each, with the text where it was typed; pages the service
// could not take are kept, named, and printed once by a later run.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "posix/cups_service.h"
#include "posix/tmux_session.h"
#include "support/poll_until.h"

namespace ks::posix::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Word {
    int page = 0;  // from 1
    double x = 0;  // points from the top left of the sheet
    double y = 0;
    std::string text;
};

// The words of a PDF where pdftotext finds them.
std::vector<Word> pdf_words(const std::string& pdf) {
    std::string html;
    if (run_program({"pdftotext", "-bbox", pdf, "-"}, &html) != 0) return {};
    std::vector<Word> words;
    int page = 0;
    const std::regex item(R"re(<page |<word xMin="(-?[0-9.]+)" yMin="(-?[0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
        if ((*it)[0].str() == "<page ") {
            ++page;
            continue;
        }
        words.push_back({page, std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    return words;
}

const Word* find_word(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files the runs left in the state directory (XDG_STATE_HOME/keystrike).
std::vector<std::string> kept_files(const TempDir& state_home) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(state_home.file("keystrike"), error)) files.push_back(e.path());
    return files;
}

class CupsPrintingOnce : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        KS_REQUIRE_OR_SKIP(service_.start(why), why);
        ASSERT_TRUE(service_.add_folder_queue("TESTQUEUE", why)) << why;
    }

    // keystrike with LPT1 on the queue (and the arguments given), the service's socket, and
    // its state in HOME/state of this session.
    std::unique_ptr<TmuxSession> start(std::vector<std::string> args, const std::string& state_home) {
        TmuxSession::Options options;
        options.args = {"--lpt1", "cups:TESTQUEUE"};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.env = {{"CUPS_SERVER", service_.socket()}, {"XDG_STATE_HOME", state_home}};
        return std::make_unique<TmuxSession>(options);
    }

    PrivateCups service_;
    TempDir state_;  // XDG_STATE_HOME, shared by the runs of a test
};

TEST_F(CupsPrintingOnce, TwoTypedPagesBecomeTwoJobsWithTheTextWhereItWasTyped) {
    auto t = start({}, state_.path());
    ASSERT_TRUE(t->started());
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    // Page 1 ends with a form feed put into the line as a printer command.
    t->type("Page one");
    t->keys({"S-F8"});
    t->type("<12>");
    t->keys({"Enter"});
    t->keys({"Enter"});
    // Page 2 (one line down, after the line feed that followed the form feed) ends with F7.
    t->type("Page two");
    t->keys({"Enter"});
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0) << read_file(t->work().file(".stderr"));

    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 2);
    ASSERT_EQ(jobs.size(), 2u) << service_.error_log();
    std::vector<std::vector<Word>> pages;
    for (const std::string& job : jobs) {
        EXPECT_EQ(pdf_page_count(job), 1) << job;
        pages.push_back(pdf_words(job));
    }
    // The job numbers are in submitting order: page 1 first.
    const std::string id1 = fs::path(jobs[0]).stem().string().substr(4);
    const std::string id2 = fs::path(jobs[1]).stem().string().substr(4);
    // Named after the run and the page, so that two runs' jobs are told apart.
    const std::string title1 = read_file(service_.folder("TESTQUEUE") + "/titles/job-" + id1);
    const std::string title2 = read_file(service_.folder("TESTQUEUE") + "/titles/job-" + id2);
    const std::regex title("Keystrike (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d) page ([12])");
    std::smatch m1, m2;
    ASSERT_TRUE(std::regex_match(title1, m1, title)) << title1;
    ASSERT_TRUE(std::regex_match(title2, m2, title)) << title2;
    EXPECT_EQ(m1[2], "1");
    EXPECT_EQ(m2[2], "2");
    EXPECT_EQ(m1[1], m2[1]) << "one run, one time";

    const Word* one = find_word(pages[0], "one");
    const Word* two = find_word(pages[1], "two");
    ASSERT_TRUE(one && find_word(pages[0], "Page")) << pdf_text(jobs[0]);
    ASSERT_TRUE(two && find_word(pages[1], "Page")) << pdf_text(jobs[1]);
    EXPECT_FALSE(find_word(pages[0], "two"));
    EXPECT_FALSE(find_word(pages[1], "one"));
    // Both at the left margin, "one" after "Page " (five columns of 1/10 inch); the second
    // page's line a line (1/6 inch) lower than the first page's.
    const Word* page1 = find_word(pages[0], "Page");
    const Word* page2 = find_word(pages[1], "Page");
    EXPECT_NEAR(page1->x, page2->x, 1.0);
    EXPECT_NEAR(one->x - page1->x, 5 * 7.2, 1.5);
    EXPECT_NEAR(page2->y - page1->y, 12.0, 1.0);

    EXPECT_TRUE(kept_files(state_).empty()) << "nothing stays kept once the service has every page";
}

// A form in the manual feed tray, two copies: the job carries the user's attributes beside its
// own media and no scaling.
TEST_F(CupsPrintingOnce, PrintOptionsGoWithTheJob) {
    auto t = start({"--print-option", "media-source=manual", "--print-option", "copies=2", "--paper-size", "a4"},
                   state_.path());
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    t->type("On the form");
    t->keys({"Enter"});
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0) << read_file(t->work().file(".stderr"));
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1);
    ASSERT_EQ(jobs.size(), 1u) << service_.error_log();
    const std::string id = fs::path(jobs[0]).stem().string().substr(4);
    const std::string options = " " + read_file(service_.folder("TESTQUEUE") + "/options/job-" + id) + " ";
    for (const char* o : {" media-source=manual ", " print-scaling=none "})
        EXPECT_NE(options.find(o), std::string::npos) << o << " in" << options;
    std::string info;
    run_program({"pdfinfo", jobs[0]}, &info);
    EXPECT_NE(info.find("595.276 x 841.89 pts"), std::string::npos) << info;
}

// Pages typed while the service is away wait, and print in page order before the newer pages
// once it is back: each exactly once, nothing left kept, within the one run.
TEST_F(CupsPrintingOnce, AServiceStoppedAndStartedAgainWithinARunPrintsEveryPageOnceInOrder) {
    auto t = start({}, state_.path());
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    const auto page = [&](const std::string& text) {
        t->type(text);
        t->keys({"S-F8"});
        t->type("<12>");
        t->keys({"Enter"});
        t->keys({"Enter"});
        ASSERT_TRUE(t->wait_for([&](const std::string&) { return t->row(0).rfind(text, 0) == 0; })) << t->screen();
    };
    page("First");
    ASSERT_EQ(PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1).size(), 1u);
    service_.stop();
    page("Second");
    page("Third");
    std::string why;
    ASSERT_TRUE(service_.start(why)) << why;
    page("Fourth");
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0) << read_file(t->work().file(".stderr"));
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 4);
    ASSERT_EQ(jobs.size(), 4u) << read_file(t->work().file(".stderr")) << service_.error_log();
    std::vector<std::pair<int, std::string>> printed;  // job number, its page's text
    for (const std::string& job : jobs) {
        const std::vector<Word> words = pdf_words(job);
        ASSERT_FALSE(words.empty()) << job;
        printed.emplace_back(std::stoi(fs::path(job).stem().string().substr(4)), words.front().text);
    }
    std::sort(printed.begin(), printed.end());
    const std::vector<std::string> order = {"First", "Second", "Third", "Fourth"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(printed[i].second, order[i]) << i;
    EXPECT_TRUE(kept_files(state_).empty());
}

// While a page waits for the service, the window title says so (the screen stays the program's),
// and the line after the run says it too.
TEST_F(CupsPrintingOnce, AWaitingPageIsInTheWindowTitle) {
    service_.stop();
    auto t = start({}, state_.path());
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    t->type("Waiting");
    t->keys({"S-F8"});
    t->type("<12>");
    t->keys({"Enter"});
    t->keys({"Enter"});
    std::string title;
    ASSERT_TRUE(t->wait_for(
        [&](const std::string&) {
            title = t->pane("#{pane_title}");
            return title.rfind("Keystrike: 1 page waiting for TESTQUEUE (", 0) == 0;
        },
        seconds(20)))
        << title;
    EXPECT_NE(title.find("cannot be reached"), std::string::npos) << title;
    EXPECT_EQ(t->screen().find("waiting"), std::string::npos) << t->screen();
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0);
    EXPECT_NE(read_file(t->work().file(".stderr")).find("1 page not printed on TESTQUEUE ("), std::string::npos)
        << read_file(t->work().file(".stderr"));
}

TEST_F(CupsPrintingOnce, APageTheStoppedServiceCouldNotTakeIsKeptNamedAndPrintedOnceByResubmit) {
    service_.stop();
    {
        auto t = start({}, state_.path());
        ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
        t->type("Kept page");
        t->keys({"Enter"});
        t->keys({"F7"});
        EXPECT_EQ(t->wait_exit(seconds(60)), 0);
        const std::string said = read_file(t->work().file(".stderr"));
        std::smatch kept;
        ASSERT_TRUE(std::regex_search(said, kept,
                                      std::regex("1 page not printed on TESTQUEUE \\(.*\\); kept in (/\\S+\\.pdf);")))
            << said;
        // Two lines of its own: the wait, and the page kept.
        const std::regex own("(^|\n)keystrike: ");
        EXPECT_EQ(std::distance(std::sregex_iterator(said.begin(), said.end(), own), std::sregex_iterator()), 2)
            << said;
        EXPECT_NE(pdf_text(kept[1]).find("Kept page"), std::string::npos);
        // What was typed is the user's alone: the folder 0700, every file in it 0600.
        struct stat st {};
        ASSERT_EQ(::stat(state_.file("keystrike").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(kept_files(state_).size(), 3u) << "the bytes, the journal and the page";
        for (const std::string& f : kept_files(state_)) {
            ASSERT_EQ(::stat(f.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        }
    }

    // --resubmit from a script: no terminal, no typing run; while the service is still down the
    // page stays kept (status 1), once it is up the page is printed (status 0), and after that
    // there is nothing left to print.
    const auto resubmit = [&](std::string* said) {
        return run_program({keystrike_path(), "--resubmit"}, said,
                           {"CUPS_SERVER=" + service_.socket(), "XDG_STATE_HOME=" + state_.path()});
    };
    std::string said;
    EXPECT_EQ(resubmit(&said), 1) << said;
    EXPECT_NE(said.find("keystrike: printing what earlier runs kept: 1 page for TESTQUEUE\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("keystrike: 0 of 1 kept pages printed; the rest stay kept\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("terminal"), std::string::npos) << said;

    std::string why;
    ASSERT_TRUE(service_.start(why)) << why;
    EXPECT_EQ(resubmit(&said), 0) << said;
    EXPECT_NE(said.find("keystrike: printing what earlier runs kept: 1 page for TESTQUEUE\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("keystrike: the print service accepted the page\n"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(state_.file("keystrike"))) << said;
    EXPECT_EQ(resubmit(&said), 0) << said;
    EXPECT_EQ(said, "keystrike: no pages are kept: earlier runs printed everything\n");
    // A later run finds nothing left to offer.
    {
        auto t = start({}, state_.path());
        ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
        t->keys({"F7"});
        EXPECT_EQ(t->wait_exit(seconds(60)), 0);
        EXPECT_EQ(read_file(t->work().file(".stderr")), "");
    }
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(pdf_text(jobs[0]).find("Kept page"), std::string::npos);
}

TEST_F(CupsPrintingOnce, APageOfARunThatDiedIsOfferedAtTheNextStartAndPrintedOnce) {
    {
        // Its page is drawn the way that run would have drawn it: on legal paper.
        auto t = start({"--paper-size", "legal"}, state_.path());
        ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
        t->type("Never lost");
        t->keys({"Enter"});
        // Printed: the line is the previous line now.
        ASSERT_TRUE(t->wait_for([&](const std::string&) { return t->row(0) == "Never lost"; })) << t->screen();
        const int pid = t->keystrike_pid();
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        t->wait_exit(seconds(10));
    }
    auto t = start({}, state_.path());
    // The offer comes on standard error (the test's session sends it to a file), before the
    // program takes the terminal.
    std::string offer;
    ks::test::poll_until(
        [&] { return (offer = read_file(t->work().file(".stderr"))).find("[y/N]") != std::string::npos; });
    EXPECT_NE(offer.find("kept pages that were not printed: 1 page for TESTQUEUE. Print them now? [y/N]"),
              std::string::npos)
        << offer;
    t->type("y");
    t->keys({"Enter"});
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    t->keys({"F7"});
    EXPECT_EQ(t->wait_exit(seconds(60)), 0);
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(pdf_text(jobs[0]).find("Never lost"), std::string::npos);
    std::string info;
    run_program({"pdfinfo", jobs[0]}, &info);
    EXPECT_NE(info.find("612 x 1008 pts"), std::string::npos) << info;
    EXPECT_TRUE(kept_files(state_).empty());
}

// Closing the terminal window (SIGHUP) ends the run as F7 does: the page under the head prints.
TEST_F(CupsPrintingOnce, ARunEndedByAHangUpPrintsItsPage) {
    auto t = start({}, state_.path());
    ASSERT_TRUE(t->wait_for_text("Pos", seconds(20))) << t->screen() << read_file(t->work().file(".stderr"));
    t->type("Hung up");
    t->keys({"Enter"});
    ASSERT_TRUE(t->wait_for([&](const std::string&) { return t->row(0) == "Hung up"; })) << t->screen();
    const int pid = t->keystrike_pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGHUP);
    EXPECT_EQ(t->wait_exit(seconds(60)), 128 + SIGHUP) << read_file(t->work().file(".stderr"));
    const auto jobs = PrivateCups::wait_for_files(service_.folder("TESTQUEUE"), 1);
    ASSERT_EQ(jobs.size(), 1u) << read_file(t->work().file(".stderr"));
    EXPECT_NE(pdf_text(jobs[0]).find("Hung up"), std::string::npos);
    EXPECT_TRUE(kept_files(state_).empty());
}

TEST_F(CupsPrintingOnce, AQueueThatIsNotThereEndsTheStartWithOneLine) {
    TempDir work;
    TempDir home;
    const RunResult r = run_keystrike({"--lpt2", "cups:Nowhere"}, work.path(), home.path(),
                                      {"env", "CUPS_SERVER=" + service_.socket()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "keystrike: cups:Nowhere: the print service has no printer 'Nowhere' (keystrike --list-printers lists "
              "the queues)\n");
}

// The whole road: the page through cupsd's filters to cups-pdf, which writes a PDF again.
TEST(CupsPdfPrinterOnce, ATypedPageComesOutOfCupsPdf) {
    std::string why;
    KS_REQUIRE_OR_SKIP(PrivateCups::pdf_printer_possible(why), why);
    PrivateCups service(PrivateCups::Options{.pdf_printer = true});
    KS_REQUIRE_OR_SKIP(service.start(why), why);
    ASSERT_TRUE(service.add_pdf_queue("PDF", why)) << why;
    TmuxSession::Options options;
    options.args = {"--lpt1", "cups:PDF"};
    options.env = {{"CUPS_SERVER", service.socket()}};
    TmuxSession t(options);
    ASSERT_TRUE(t.wait_for_text("Pos")) << t.screen();
    t.type("Through the filters");
    t.keys({"Enter"});
    t.keys({"F7"});
    EXPECT_EQ(t.wait_exit(seconds(60)), 0) << read_file(t.work().file(".stderr"));
    // cups-pdf reports a failed job as completed: only the file it wrote tells.
    const auto pdfs = PrivateCups::wait_for_files(service.pdf_folder() + "/root", 1, seconds(60));
    ASSERT_EQ(pdfs.size(), 1u) << service.error_log();
    EXPECT_NE(fs::path(pdfs[0]).filename().string().find("_page_1-"), std::string::npos) << pdfs[0];
    // Ghostscript creates the file first and writes it at the end.
    ks::test::poll_until([&] { return pdf_page_count(pdfs[0]) >= 0; }, seconds(60), milliseconds(100));
    EXPECT_EQ(pdf_page_count(pdfs[0]), 1) << service.error_log();
    // cups-pdf's Ghostscript turns the text into outlines: what the page shows is checked by
    // its ink, all of it on the first line, from the left edge over the 19 typed columns.
    const Ink ink = pdf_ink(pdfs[0]);
    ASSERT_GT(ink.width, 0);
    const int line = ink.dpi / 6;
    const int columns_19 = ink.dpi * 19 / 10;
    EXPECT_GT(ink.dark(0, 0, columns_19, line + 2), 50);
    EXPECT_EQ(ink.dark(0, line + 2, ink.width, ink.height), 0);
    EXPECT_EQ(ink.dark(columns_19 + 2, 0, ink.width, ink.height), 0);
}

}  // namespace
}  // namespace ks::posix::test
