// The CUPS calls against a real, private cupsd: a job reaches the queue whole and named, a
// queue that is not there or refuses is told apart from a service that is down, and a job
// submitted earlier is found again by its number.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "machine/posix/printer_list.h"
#include "machine/posix/printing/cups_channel.h"
#include "machine/posix/printing/cups_client.h"
#include "machine/posix/printing/kept_pages.h"
#include "posix/cups_service.h"

namespace ks::posix::test {
namespace {

namespace cups = ks::posix::cups;

// A one-page PDF that shows text (pdfinfo and pdftotext repair its cross-reference table).
std::string tiny_pdf(const std::string& text) {
    const std::string stream = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 "
           "R>>endobj\n"
           "4 0 obj<</Type/Font/Subtype/Type1/BaseFont/Courier>>endobj\n"
           "5 0 obj<</Length " +
           std::to_string(stream.size()) + ">>stream\n" + stream +
           "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

class CupsClientOnce : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        KS_REQUIRE_OR_SKIP(service_.start(why), why);
        ASSERT_TRUE(service_.add_folder_queue("Folder", why)) << why;
        // libcups keeps the server it first read for each thread: make it read it again.
        setenv("CUPS_SERVER", service_.socket().c_str(), 1);
        cupsSetServer(nullptr);
        files_.write("page.pdf", tiny_pdf("Hello from the page"));
    }
    void TearDown() override {
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }

    // The listed queues that belong to the private service, not to the network around it.
    std::vector<cups::QueueState> own(const std::vector<cups::QueueState>& listed) const {
        std::vector<cups::QueueState> mine;
        for (const cups::QueueState& q : listed) {
            const auto& names = service_.queues();
            if (std::find(names.begin(), names.end(), q.name) != names.end()) mine.push_back(q);
        }
        return mine;
    }

    PrivateCups service_;
    TempDir files_;
};

TEST_F(CupsClientOnce, APdfReachesTheQueueWholeAndNamedAndIsFoundAgainByItsNumber) {
    int announced = 0;
    const cups::Submission s =
        cups::submit_pdf("Folder", files_.file("page.pdf"), "Keystrike page 1", {}, [&](int id) { announced = id; });
    ASSERT_EQ(s.outcome, cups::Outcome::Accepted) << s.why;
    EXPECT_GT(s.job_id, 0);
    EXPECT_EQ(announced, s.job_id);

    const auto files = PrivateCups::wait_for_files(service_.folder("Folder"), 1);
    ASSERT_EQ(files.size(), 1u) << service_.error_log();
    EXPECT_EQ(files[0], service_.folder("Folder") + "/job-" + std::to_string(s.job_id) + ".pdf");
    EXPECT_NE(pdf_text(files[0]).find("Hello from the page"), std::string::npos);
    std::ifstream title(service_.folder("Folder") + "/titles/job-" + std::to_string(s.job_id));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(title), {}), "Keystrike page 1");

    EXPECT_EQ(cups::job_fate("Folder", s.job_id), cups::JobFate::InService);
    EXPECT_EQ(cups::job_fate("Folder", s.job_id + 100), cups::JobFate::Unknown);
}

TEST_F(CupsClientOnce, QueuesAreFoundListedAndToldApartFromAServiceThatIsDown) {
    EXPECT_EQ(cups::find_queue("Folder").found, cups::Found::Yes);
    const cups::QueueLookup missing = cups::find_queue("Nowhere");
    EXPECT_EQ(missing.found, cups::Found::No);
    EXPECT_NE(missing.why.find("Nowhere"), std::string::npos) << missing.why;
    EXPECT_EQ(cups::find_queue("").found, cups::Found::No);  // no default yet

    ASSERT_EQ(service_.run_tool({"lpadmin", "-d", "Folder"}), 0);
    const cups::QueueLookup fallback = cups::find_queue("");
    EXPECT_EQ(fallback.found, cups::Found::Yes);
    EXPECT_EQ(fallback.name, "Folder");

    // Stopped with a reason that spans two lines, and refusing jobs.
    ASSERT_EQ(service_.run_tool({"cupsreject", "Folder"}), 0);
    ASSERT_EQ(service_.run_tool({"cupsdisable", "-r", "paper jam\nin tray 2", "Folder"}), 0);
    std::string why;
    const auto listed_queues = cups::list_queues(why);
    ASSERT_TRUE(listed_queues) << why;
    const auto queues = own(*listed_queues);
    ASSERT_EQ(queues.size(), 1u);
    EXPECT_EQ(queues[0].name, "Folder");
    EXPECT_EQ(queues[0].state, "stopped, not accepting jobs");
    EXPECT_EQ(queues[0].reason, "paper jam in tray 2");
    EXPECT_TRUE(queues[0].is_default);

    // keystrike --list-printers shows the queue beside the machine's devices.
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    print_printer_list(out, machine_printers());
    std::fclose(out);
    const std::string listed(text, size);
    std::free(text);
    EXPECT_NE(listed.find("cups:Folder  CUPS printer (the default): stopped, not accepting jobs (paper jam in tray 2), "
                          "wire it with --lpt1 cups:Folder\n"),
              std::string::npos)
        << listed;

    service_.stop();
    EXPECT_EQ(cups::find_queue("Folder").found, cups::Found::ServiceDown);
    EXPECT_FALSE(cups::list_queues(why));
    EXPECT_NE(why.find(service_.socket()), std::string::npos) << why;
    // --list-printers says so in one line.
    text = nullptr;
    size = 0;
    out = open_memstream(&text, &size);
    print_printer_list(out, machine_printers());
    std::fclose(out);
    const std::string down(text, size);
    std::free(text);
    EXPECT_NE(down.find("CUPS: the print service at " + service_.socket() + " cannot be reached\n"), std::string::npos)
        << down;
}

TEST_F(CupsClientOnce, ARefusedJobAndAServiceThatIsDownAreFailuresWithAReason) {
    ASSERT_EQ(service_.run_tool({"cupsreject", "-r", "closed for the day", "Folder"}), 0);
    cups::Submission s = cups::submit_pdf("Folder", files_.file("page.pdf"), "Keystrike page 1", {}, nullptr);
    EXPECT_EQ(s.outcome, cups::Outcome::Refused);
    EXPECT_EQ(s.job_id, 0);
    EXPECT_NE(s.why.find("Folder"), std::string::npos) << s.why;

    s = cups::submit_pdf("Nowhere", files_.file("page.pdf"), "Keystrike page 1", {}, nullptr);
    EXPECT_EQ(s.outcome, cups::Outcome::Refused) << s.why;

    service_.stop();
    s = cups::submit_pdf("Folder", files_.file("page.pdf"), "Keystrike page 1", {}, nullptr);
    EXPECT_EQ(s.outcome, cups::Outcome::ServiceDown);
    EXPECT_NE(s.why.find("cannot be reached"), std::string::npos) << s.why;
}

}  // namespace
}  // namespace ks::posix::test

namespace ks::posix::test {
namespace {

// A print service that takes connections and never answers: it must cost the user a bounded
// wait, and the page stays kept.
TEST(CupsHangingServiceOnce, AServiceThatNeverAnswersIsGivenUpAndThePageStaysKept) {
    TempDir dir;
    const std::string socket_path = dir.file("hang.sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    setenv("CUPS_SERVER", socket_path.c_str(), 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cups::find_queue("Office").found, cups::Found::ServiceDown);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    std::string why;
    auto record = cups::RunRecord::create(dir.file("state"), "Office", "plain", why);
    ASSERT_TRUE(record) << why;
    {
        cups::Submitter submitter;
        paper::Page page;
        page.strikes.push_back({0, 0, paper::Cpi10, 'A', 0});
        paper::RenderOptions options;
        options.paper = paper::PaperSize{};
        submitter.submit(*record, 1, page, options);
        const auto failures = submitter.finish("waiting", std::chrono::seconds(2));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].kept, record->pdf_path(1));
        EXPECT_NE(failures[0].why.find("did not answer"), std::string::npos) << failures[0].why;
        EXPECT_TRUE(submitter.abandoned());
        EXPECT_NE(pdf_text(record->pdf_path(1)).find("A"), std::string::npos);
    }
    // The thread left to the service must never wake to a freed record: the record stays,
    // and so does the silent service, for the rest of the test run.
    static std::unique_ptr<cups::RunRecord> left_to_the_thread;
    left_to_the_thread = std::move(record);
    unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace ks::posix::test
