// The main flow from start-up to shutdown as the user meets it: the settings loaded or their
// defaults, the port opened, one typing run, and every way it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "control/setup_support.h"

namespace ks::test {
namespace {

constexpr uint8_t Line = 2;
constexpr uint8_t Character = 1;

void expect_shut_down(const Scenario& s, uint8_t return_code) {
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.text(r), "") << "row " << r;
    EXPECT_EQ(s.sim.cursor().row, 24);
    EXPECT_EQ(s.sim.cursor().column, 0);
    EXPECT_EQ(s.sim.return_code(), return_code);
}

TEST(MainFlow, WholeRunFromTitleToShutdown) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(1, Line, 0, 0));  // Standard Printer, LPT1:
    ReportWatch report;
    report.attach(s.sim);
    ScreenShot first, after_setup;
    capture(into_typing_run(s), first);
    s.type("Hi").press(bios::Enter);
    s.press(bios::Setup);
    answer(s, {"2", "2", "1"});  // the same printer and port, character mode
    capture(s, after_setup).press(bios::Exit).type("z");
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "");
    expect_screen(first, status_spans("Standard Printer", "LPT1:", Line), 5, 22);
    expect_screen(after_setup, status_spans("Standard Printer", "LPT1:", Character), 5, 22);
    // The head follows the cursor with a blank and control string 4, then Enter prints the line.
    EXPECT_EQ(show(s.printed(0)), show("\r"
                                       "  \b"
                                       "  \b"
                                       "\r"
                                       "Hi"
                                       "\r\n\r"));
    EXPECT_EQ(show(s.read_file(SettingsName).value_or("<none>")), show(settings_bytes(1, Character, 0, 0)));
    expect_shut_down(s, 0);
    EXPECT_EQ(s.sim.keys.size(), 1u);  // nothing is read after Exit
}

struct StartSettings {
    const char* name;
    std::optional<std::string> file;
    const char* category;
    const char* port;
    uint8_t mode;
    std::optional<SerialShown> serial;
};

void PrintTo(const StartSettings& c, std::ostream* out) { *out << c.name; }

// clang-format off
const StartSettings StartCases[] = {
    {"NoFileGivesTheDefaults", std::nullopt, "Dos Text Printer", "LPT1:", Line, std::nullopt},
    {"CategoryPastTheTableGivesAllFourDefaults", settings_bytes(5, Character, 5, 0xE3), "Dos Text Printer", "LPT1:",
     Line, std::nullopt},
    {"ShortFileGivesTheDefaults", settings_bytes(4, Character, 5, 0xE3).substr(0, 19), "Dos Text Printer", "LPT1:",
     Line, std::nullopt},
    {"HandMadeModeByteRunsByItsBitZero", settings_bytes(1, 3, 0, 0), "Standard Printer", "LPT1:", 3, std::nullopt},
    {"FileIsLoaded", settings_bytes(4, Character, 5, 0xE3), "Epson/IBM", "COM2:", Character,
     SerialShown{"9600", "None", "1 Bit", "8 Bits", "Yes"}},
};
// clang-format on

class StartUp : public testing::TestWithParam<StartSettings> {};

TEST_P(StartUp, SettingsAreLoadedOrDefaultedWithoutAMessage) {
    const StartSettings& c = GetParam();
    Scenario s;
    if (c.file) s.write_file(SettingsName, *c.file);
    ReportWatch report;
    report.attach(s.sim);
    ScreenShot first;
    capture(into_typing_run(s), first).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "");
    expect_screen(first, status_spans(c.category, c.port, c.mode, c.serial ? &*c.serial : nullptr), 5, 22);
    // Only a loaded serial port is programmed and probed; the typing run then starts with a
    // carriage return on the current port.
    EXPECT_EQ(s.sim.serial[1].init_parameters, c.serial ? std::vector<uint8_t>{0xE3} : std::vector<uint8_t>{});
    EXPECT_EQ(show(s.printed(5)), show(c.serial ? std::string("\0\r", 2) : ""));
    EXPECT_EQ(show(s.printed(0)), show(c.serial ? "" : "\r"));
    // The file is never written outside the setup dialog.
    EXPECT_EQ(s.read_file(SettingsName), c.file);
    expect_shut_down(s, 0);
}

INSTANTIATE_TEST_SUITE_P(MainFlow, StartUp, testing::ValuesIn(StartCases),
                         [](const testing::TestParamInfo<StartSettings>& info) {
                             return std::string(info.param.name);
                         });

TEST(MainFlow, PortThatCannotBeOpenedEndsTheRunWithReturnCode36) {
    Scenario s;
    s.write_file(SettingsName, settings_bytes(0, Line, 4, 0xE3));  // COM1:
    s.sim.serial[0].attached = false;
    ReportWatch report;
    report.attach(s.sim);
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "ERROR:  Error Initializing Port");
    EXPECT_EQ(report.last - report.first, 200u);
    EXPECT_TRUE(report.rest_blank);  // no status screen: the typing run never started
    EXPECT_EQ(s.sim.serial[0].init_parameters, std::vector<uint8_t>{0xE3});
    expect_shut_down(s, 36);
    EXPECT_EQ(s.sim.keys.size(), 1u);
}

TEST(MainFlow, StartUpDirectoryThatCannotBeReadIsReportedAndTheRunGoesOn) {
    Scenario s;
    // The current directory disappears before the program starts.
    std::filesystem::create_directory(s.path("GONE"));
    ASSERT_TRUE(s.sim.dos_change_directory("GONE").ok());
    std::filesystem::remove(s.path("GONE"));
    ReportWatch report;
    report.attach(s.sim);
    ScreenShot first;
    capture(into_typing_run(s), first).press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);

    EXPECT_EQ(report.shown, "ERROR:  Invalid Drive Specification");
    EXPECT_EQ(report.last - report.first, 200u);
    EXPECT_TRUE(report.rest_blank);  // on the cleared screen, before anything else
    expect_screen(first, status_spans("Dos Text Printer", "LPT1:", Line), 5, 22);
    expect_shut_down(s, 0);
}

TEST(MainFlow, ExitOrCancelAtTheBusyPromptEndsTheRun) {
    for (uint16_t key : {bios::Exit, bios::Cancel}) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << key);
        Scenario s;
        s.type("a");
        s.then([](SimMachine& m) { m.printers[0].status = 0; });  // busy from now on
        s.press(bios::Enter);
        ScreenShot busy;
        capture(s, busy).press(key).type("z");
        EXPECT_EQ(s.run(), SimEnd::Terminated);

        ASSERT_TRUE(busy.taken);
        EXPECT_EQ(busy.row_text(23).rfind("*PRINTER BUSY*", 0), 0u) << busy.row_text(23);
        expect_shut_down(s, 0);
        EXPECT_EQ(s.sim.keys.size(), 1u);
    }
}

}  // namespace
}  // namespace ks::test
