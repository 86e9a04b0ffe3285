// The port at start-up, as the whole program meets it: the probe byte of a serial port, a
// parallel port that opens silently, and a serial port that does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/keys.h"
#include "support/scenario.h"
#include "support/settings_file.h"

namespace ks::test {
namespace {

// A settings file for "Standard Printer" in line mode on the given port.
std::string settings_file(uint8_t port, uint8_t serial) { return settings_bytes(1, 2, port, serial); }

TEST(PortStartup, ParallelPortOpensWithoutSendingAnything) {
    const std::optional<uint8_t> ports[] = {std::nullopt, 0, 3};  // no file: LPT1:
    for (const std::optional<uint8_t>& port : ports) {
        Scenario s;
        if (port) s.write_file("ks{ks}.set", settings_file(*port, 0xE3));
        s.press(bios::Exit);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(s.sim.return_code(), 0);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(s.printed(n).find('\0'), std::string::npos) << "LPT" << n + 1;
            EXPECT_TRUE(s.sim.serial[n].init_parameters.empty()) << "COM" << n + 1;
            EXPECT_EQ(s.printed(4 + n), "") << "COM" << n + 1;
        }
    }
}

TEST(PortStartup, SerialPortIsProgrammedAndGetsOneProbeNul) {
    struct Case {
        uint8_t port;
        uint8_t serial;
        uint8_t programmed;
    };
    const Case cases[] = {{4, 0xE3, 0xE3}, {4, 0x80, 0x82}, {5, 0xA1, 0xA3}, {7, 0x1E, 0x1E}};
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("ks{ks}.set", settings_file(c.port, c.serial));
        s.press(bios::Exit);
        EXPECT_EQ(s.run(), SimEnd::Terminated);
        EXPECT_EQ(s.sim.return_code(), 0);
        const int n = c.port - 4;
        EXPECT_EQ(s.sim.serial[n].init_parameters, std::vector<uint8_t>{c.programmed}) << int(c.port);
        const std::string out = s.printed(c.port);
        ASSERT_FALSE(out.empty()) << int(c.port);
        EXPECT_EQ(out[0], '\0') << show(out);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\0'), 1) << show(out);
    }
}

TEST(PortStartup, SerialPortThatDoesNotAnswerEndsTheProgramWithCode36) {
    Scenario s;
    s.write_file("ks{ks}.set", settings_file(4, 0xE3));
    s.sim.serial[0].attached = false;
    std::string shown;
    uint32_t shown_from = 0, shown_to = 0;
    s.sim.on_time_read = [&](SimMachine& m) {
        if (m.row_text(23).rfind("ERROR:", 0) != 0) return;
        if (shown.empty()) {
            shown = m.row_text(23);
            shown_from = m.clock_hundredths;
            for (int r = 0; r < 23; ++r) EXPECT_EQ(m.row_text(r), std::string(80, ' ')) << "row " << r;
        }
        shown_to = m.clock_hundredths;
    };
    s.press(bios::Exit);
    EXPECT_EQ(s.run(), SimEnd::Terminated);
    EXPECT_EQ(s.sim.return_code(), 36);
    EXPECT_EQ(shown.substr(0, 32), "ERROR:  Error Initializing Port ");
    EXPECT_EQ(shown_to - shown_from, 200u);
    EXPECT_EQ(s.sim.serial[0].init_parameters, std::vector<uint8_t>{0xE3});
    EXPECT_EQ(s.sim.keys.size(), 1u);  // no typing run: no key was read
    for (int r = 0; r < 25; ++r) EXPECT_EQ(s.text(r), "") << "row " << r;
}

}  // namespace
}  // namespace ks::test
