// The sheet of a cups: port when the print service does not answer: the paper chosen, within a
// quarter inch all round, the origin given on the sheet measured from the printable corner.
#include "machine/posix/printing/queue_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "posix/binary.h"

namespace ks::posix::test {
namespace {

TEST(QueueSheet, WithoutAnAnswerThePageKeepsWithinAQuarterInch) {
    TempDir dir;
    setenv("CUPS_SERVER", dir.file("no-service.sock").c_str(), 1);
    paper::RenderOptions chosen;
    chosen.paper = paper::PaperSize{612, 792, "letter"};
    const cups::QueueSheet sheet = cups::queue_sheet("Office", chosen, false);
    EXPECT_TRUE(sheet.media.empty());
    ASSERT_TRUE(sheet.options.paper);
    EXPECT_EQ(sheet.options.paper->width_pt, 612);
    EXPECT_EQ(sheet.options.margins.left_pt, 18);
    EXPECT_EQ(sheet.options.margins.bottom_pt, 18);
    EXPECT_EQ(sheet.options.origin_x_pt, 0);
    // An origin given on the sheet: from the printable area's corner.
    chosen.origin_x_pt = 50;
    chosen.origin_y_pt = 30;
    const cups::QueueSheet placed = cups::queue_sheet("Office", chosen, true);
    EXPECT_EQ(placed.options.origin_x_pt, 32);
    EXPECT_EQ(placed.options.origin_y_pt, 12);
    // The job goes with its media, no scaling, then the user's attributes, in that order.
    const auto options = cups::job_options("iso_a4_210x297mm", {"media-source=manual", "copies=2"});
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0], std::make_pair(std::string("media"), std::string("iso_a4_210x297mm")));
    EXPECT_EQ(options[1], std::make_pair(std::string("print-scaling"), std::string("none")));
    EXPECT_EQ(options[3], std::make_pair(std::string("copies"), std::string("2")));
    unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace ks::posix::test
