// The status and help screen drawn on a cleared screen of a bare sim machine.
#include "control/status_screen.h"

#include <gtest/gtest.h>

#include "control/screen_check.h"

namespace ks::test {
namespace {

// Draws the status screen for the settings on a fresh machine.
void draw(SimMachine& sim, const CurrentSettings& settings, uint8_t mode) {
    Screen screen(sim);
    sim.run([&](Machine&) { draw_status_screen(screen, settings, mode); });
}

CurrentSettings settings(uint8_t category, uint8_t port, uint8_t serial) {
    CurrentSettings s;
    s.category = find_category(category);
    s.port = port;
    s.serial = serial;
    return s;
}

TEST(StatusScreen, ParallelPortInLineModeLeavesTheSerialRowsEmpty) {
    SimMachine sim;
    // Serial bits left over from an earlier choice are not shown for a parallel port.
    draw(sim, settings(0, 3, 0xFF), ModeLine);
    expect_screen(sim, status_spans("Dos Text Printer", "LPT4:", ModeLine), 0, 24);
}

TEST(StatusScreen, TitleNamesTheModeTheTypingRunUses) {
    // Only the title differs between the modes. A hand-made mode byte runs in character mode
    // when its bit 0 is set, and the title says so.
    // clang-format off
    const std::pair<uint8_t, const char*> modes[] = {
        {1, "Character Keystrike Printing"}, {2, "Line Keystrike Printing"}, {0, "Line Keystrike Printing"},
        {3, "Character Keystrike Printing"}, {0xFD, "Character Keystrike Printing"}, {0xFE, "Line Keystrike Printing"},
    };
    // clang-format on
    for (auto [mode, title] : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << int(mode));
        SimMachine sim;
        draw(sim, settings(1, 1, 0), mode);
        std::vector<Span> spans = status_spans("Standard Printer", "LPT2:", ModeLine);
        spans[0].text = title;
        expect_screen(sim, spans, 0, 24);
    }
}

TEST(StatusScreen, DiabloOnCom2WithSerialByteCCh) {
    SimMachine sim;
    draw(sim, settings(2, 5, 0xCC), ModeCharacter);
    const SerialShown serial{"4800", "Odd", "2 Bits", "7 Bits", "No"};
    expect_screen(sim, status_spans("Diablo and Compatibles", "COM2:", ModeCharacter, &serial), 0, 24);
}

TEST(StatusScreen, SerialFieldsDecodeEveryBit) {
    struct Case {
        uint8_t serial;
        SerialShown shown;
    };
    const Case cases[] = {
        {0x00, {"110", "None", "1 Bit", "7 Bits", "No"}},
        {0x20, {"150", "None", "1 Bit", "7 Bits", "No"}},
        {0x40, {"300", "None", "1 Bit", "7 Bits", "No"}},
        {0x60, {"600", "None", "1 Bit", "7 Bits", "No"}},
        {0x80, {"1200", "None", "1 Bit", "7 Bits", "No"}},
        {0xA0, {"2400", "None", "1 Bit", "7 Bits", "No"}},
        {0xC0, {"4800", "None", "1 Bit", "7 Bits", "No"}},
        {0xE3, {"9600", "None", "1 Bit", "8 Bits", "Yes"}},
        {0xFB, {"9600", "Even", "1 Bit", "8 Bits", "Yes"}},
        {0x10, {"110", "None", "1 Bit", "7 Bits", "No"}},  // parity bits 10
        {0x0C, {"110", "Odd", "2 Bits", "7 Bits", "No"}},
        {0xFF, {"9600", "Even", "2 Bits", "8 Bits", "Yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "serial " << std::hex << int(c.serial));
        SimMachine sim;
        Screen screen(sim);
        sim.run([&](Machine&) { draw_serial_settings(screen, c.serial); });
        std::vector<Span> spans = status_spans("", "", 0, &c.shown);
        spans.erase(spans.begin(), spans.end() - 10);  // only rows 18 to 22
        expect_screen(sim, spans, 0, 24);
    }
}

TEST(StatusScreen, PortPastTheTableShowsNoName) {
    // Only a hand-made settings file can hold such a port; it counts as serial (4 or more).
    SimMachine sim;
    draw(sim, settings(4, 9, 0xE3), ModeLine);
    const SerialShown serial{"9600", "None", "1 Bit", "8 Bits", "Yes"};
    expect_screen(sim, status_spans("Epson/IBM", "", ModeLine, &serial), 0, 24);
}

}  // namespace
}  // namespace ks::test
