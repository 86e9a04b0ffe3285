// Checks of a drawn screen against spans of text with their attribute, and the spans of the
// status screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/sim/sim_machine.h"

namespace ks::test {

struct Span {
    int row;
    int column;
    std::string text;
    uint8_t attribute;
};

inline constexpr uint8_t Normal = 0x07;
inline constexpr uint8_t Bold = 0x0F;

// The cells of the sim machine's screen at one moment.
struct ScreenShot {
    std::array<SimCell, SimMachine::Columns * SimMachine::Rows> cells{};
    bool taken = false;

    static ScreenShot of(const SimMachine& sim);
    const SimCell& cell(int row, int column) const { return cells[row * SimMachine::Columns + column]; }
    std::string row_text(int row) const;  // without trailing blanks
};

// The five serial values of rows 18 to 22, top to bottom.
struct SerialShown {
    std::string baud, parity, stop_bits, word_length, xon_xoff;
};

// The status screen of a category and port name in a mode (bit 0 set: character mode);
// the serial rows when serial is given.
std::vector<Span> status_spans(const std::string& category, const std::string& port, uint8_t mode,
                               const SerialShown* serial = nullptr);

// Every span stands on the screen with its attribute, and every other cell of the rows from
// first_row to last_row is a blank with attribute 07h.
void expect_screen(const ScreenShot& shot, const std::vector<Span>& spans, int first_row, int last_row);
inline void expect_screen(const SimMachine& sim, const std::vector<Span>& spans, int first_row, int last_row) {
    expect_screen(ScreenShot::of(sim), spans, first_row, last_row);
}

}  // namespace ks::test
