/*
 * Drives report_error on a simulated machine and checks what reaches row 23, for how long, and
 * what remains afterwards. Each screen test goes through report(), which takes its snapshot from
 * the clock-read hook while the message still stands, then checks the blanked row once the run is
 * over. The last test needs no machine and checks error_message alone.
 */
#include "control/error_report.h"

#include <gtest/gtest.h>

#include "machine/sim/sim_machine.h"

namespace ks {
namespace {

struct Shown {
    std::string row23;
    uint8_t first_attribute = 0;
    uint32_t duration = 0;
};

// Reports a code over a row 23 that holds a prompt, and records what stood there.
Shown report(ErrorCode code, ErrorCode* returned = nullptr) {
    SimMachine sim;
    Screen screen(sim);
    Shown shown;
    bool seen = false;
    uint32_t first = 0;
    sim.on_time_read = [&](SimMachine& m) {
        // Only the first time read takes the row, since the message is up by then; every later
        // read just stretches the duration, which ends as last read minus first, in hundredths of
        // a second.
        if (!seen) {
            shown.row23 = m.row_text(23);
            shown.first_attribute = m.cell(23, 0).attribute;
            first = m.clock_hundredths;
        }
        seen = true;
        shown.duration = m.clock_hundredths - first;
    };
    sim.run([&](Machine&) {
        screen.draw_script(
            "\x10\x00\x17"
            "Selection: a long prompt that stands on the row for a while");
        ErrorCode r = report_error(screen, code);
        if (returned) *returned = r;
    });
    EXPECT_EQ(sim.row_text(23), std::string(80, ' '));
    EXPECT_EQ(sim.cursor().row, 23);
    EXPECT_EQ(sim.cursor().column, 0);
    EXPECT_EQ(screen.current_attribute & 0x08, 0x08);  // left bold
    return shown;
}

// What the report wrote over the prompt, which stands beyond it until the row is blanked.
std::string written(const Shown& shown, std::size_t length) { return shown.row23.substr(0, length); }

TEST(ErrorReport, ShowsLabelAndMessageInBoldForTwoSeconds) {
    ErrorCode returned = 0;
    const Shown shown = report(0x24, &returned);
    EXPECT_EQ(written(shown, 31), "ERROR:  Error Initializing Port");
    EXPECT_EQ(shown.first_attribute, 0x0F);
    EXPECT_EQ(shown.duration, 200u);
    EXPECT_EQ(returned, 0x24);
}

TEST(ErrorReport, OnlyTheLowByteSelectsTheMessage) {
    // The low byte of 0x030F is 0x0F, which is code 15 in the table below.
    const Shown shown = report(0x030F);
    EXPECT_EQ(written(shown, 35), "ERROR:  Invalid Drive Specification");
}

TEST(ErrorReport, CodesWithoutMessageShowTheLabelAlone) {
    for (ErrorCode code : {0x00, 0x05, 0x1A, 0x27, 0xFF}) {
        // The label and its two blanks cover eight cells, "Selectio" of the prompt, so the twelve
        // cells after them still read "n: a long pr".
        EXPECT_EQ(written(report(code), 20), "ERROR:  n: a long pr") << code;
    }
}

TEST(ErrorReport, MessageTable) {
    // clang-format off
    const std::pair<ErrorCode, const char*> table[] = {
        {1, "Must Use DOS Version 2.0 or Higher"}, {2, "File not Found"}, {4, "Too Many Open Files"},
        {15, "Invalid Drive Specification"}, {20, "Disk is Full"}, {21, "File Already Exists"},
        {22, "End of File"}, {24, "Directory Full"}, {25, "Invalid File Name"},
        {28, "Error Closing File"}, {36, "Error Initializing Port"},
    };
    // clang-format on
    int with_message = 0;
    // Counting over all 256 codes catches a message added under a code the table doesn't list.
    for (int code = 0; code < 256; ++code) with_message += error_message(code) != nullptr;
    EXPECT_EQ(with_message, 11);
    for (auto [code, text] : table) EXPECT_STREQ(error_message(code), text);
}

}  // namespace
}  // namespace ks
