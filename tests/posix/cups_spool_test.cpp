// The state directory that keeps pages for CUPS until the print service has them: a live
// run's files are never taken over, a finished or dead run's journal is read back as written,
// and a run whose pages were all accepted leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/posix/paper_module.h"
#include "machine/posix/printing/cups_spool.h"
#include "posix/binary.h"

namespace ks::posix::test {
namespace {

namespace cups = ks::posix::cups;

TEST(CupsStateDirectory, ComesFromXdgStateHomeElseHome) {
    EXPECT_EQ(state_directory("/s", "/h"), "/s/keystrike");
    EXPECT_EQ(state_directory(nullptr, "/h"), "/h/.local/state/keystrike");
    EXPECT_EQ(state_directory("relative", "/h"), "/h/.local/state/keystrike");  // as the XDG rules say
    EXPECT_EQ(state_directory(nullptr, nullptr), "");
}

TEST(CupsRunRecord, ALiveRunIsLeftAloneAndAnEndedOneIsReadBackAsWritten) {
    TempDir state;
    const std::string dir = state.file("keystrike");
    std::string why;
    auto run = cups::RunRecord::create(dir, "Office", "epson", why);
    ASSERT_TRUE(run) << why;
    for (char c : std::string("Page\f")) ASSERT_TRUE(run->append(static_cast<uint8_t>(c)));
    run->record_job(1, 41);
    run->record_done(1);
    run->record_job(2, 42);
    run->record_profile(5, "diablo");
    run->set_drawing("form", "/forms/invoice form.pdf");

    const auto journals = cups::RunRecord::journals(dir);
    ASSERT_EQ(journals.size(), 1u);
    EXPECT_FALSE(cups::RunRecord::take_over(journals[0])) << "the run still holds its lock";

    run.reset();  // the run ends (or dies) with page 2 not accepted
    auto left = cups::RunRecord::take_over(journals[0]);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->queue(), "Office");
    EXPECT_EQ(left->profile(), "epson");
    EXPECT_EQ(left->raw_bytes(), "Page\f");
    EXPECT_TRUE(left->done(1));
    EXPECT_FALSE(left->done(2));
    EXPECT_EQ(left->job_of(2), 42);
    EXPECT_EQ(left->job_of(3), 0);
    ASSERT_EQ(left->profile_switches().size(), 1u);
    EXPECT_EQ(left->profile_switches()[0], (std::pair<uint64_t, std::string>{5, "diablo"}));
    EXPECT_EQ(left->drawing("form"), "/forms/invoice form.pdf");
    EXPECT_EQ(left->drawing("sheet"), "");
    EXPECT_FALSE(cups::RunRecord::take_over(journals[0])) << "taken over once only";

    state.write("keystrike/" + std::filesystem::path(left->pdf_path(2)).filename().string(), "%PDF");
    left->remove();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(CupsRunRecord, TheDefaultDestinationIsAnEmptyQueueName) {
    TempDir state;
    std::string why;
    auto run = cups::RunRecord::create(state.path(), "", "plain", why);
    ASSERT_TRUE(run) << why;
    run.reset();
    auto left = cups::RunRecord::take_over(cups::RunRecord::journals(state.path()).at(0));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->queue(), "");
}

TEST(CupsRunRecord, NoStateDirectoryIsAReasonNotACrash) {
    std::string why;
    EXPECT_FALSE(cups::RunRecord::create("", "Office", "plain", why));
    EXPECT_NE(why.find("HOME"), std::string::npos);
    EXPECT_FALSE(cups::RunRecord::create("/proc/keystrike-cannot-be-here", "Office", "plain", why));
    EXPECT_NE(why.find("/proc/keystrike-cannot-be-here"), std::string::npos) << why;
}

}  // namespace
}  // namespace ks::posix::test
