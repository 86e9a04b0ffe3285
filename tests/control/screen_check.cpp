/*
 * Compares a captured screen with a list of expected text spans. ScreenShot::of copies the cells
 * at one moment, status_spans builds the expected spans of the status screen, and expect_screen
 * lays spans over blank rows and compares row by row, text before attributes. Because the shot is
 * a copy, the check can run after the simulated program has ended and its screen has changed.
 */
#include "control/screen_check.h"

#include <gtest/gtest.h>

#include <array>

#include "support/scenario.h"

namespace ks::test {

ScreenShot ScreenShot::of(const SimMachine& sim) {
    ScreenShot shot;
    for (int row = 0; row < SimMachine::Rows; ++row)
        for (int column = 0; column < SimMachine::Columns; ++column)
            shot.cells[row * SimMachine::Columns + column] = sim.cell(row, column);
    // Tells a real capture from a default-constructed shot, which expect_screen rejects.
    shot.taken = true;
    return shot;
}

std::string ScreenShot::row_text(int row) const {
    std::string text;
    for (int column = 0; column < SimMachine::Columns; ++column) text += static_cast<char>(cell(row, column).character);
    return trim_right(text);
}

std::vector<Span> status_spans(const std::string& category, const std::string& port, uint8_t mode,
                               const SerialShown* serial) {
    // Only bit 0 of the mode picks the title: 1 and 3 give the character title, 2 gives the line
    // title.
    std::vector<Span> spans = {
        {6, 0, (mode & 1) ? "Character Keystrike Printing" : "Line Keystrike Printing", Bold},
        {8, 0, "Function Key", Bold},
        {8, 20, "Action", Bold},
        {10, 0, "Move", Normal},
        {10, 20, "Retrieve the Previous Line for Editing", Normal},
        {11, 0, "Format", Normal},
        {11, 20, "Do a Printer Command", Normal},
        {12, 0, "Enter", Normal},
        {12, 20, "Print the Line", Normal},
        {13, 0, "Exit/Cancel", Normal},
        {13, 20, "Exit Without Printing", Normal},
        {14, 0, "Setup", Normal},
        {14, 20, "Setup New Printer Selection", Normal},
        {16, 0, "Selected Printer", Bold},
        {16, 20, category, Normal},
        {17, 0, "Port", Bold},
        {17, 20, port, Normal},
    };
    // Without serial values no spans are made for rows 18 to 22, so a check that covers those rows
    // expects them blank.
    if (serial != nullptr) {
        // The table only points at the caller's strings; push_back copies the text, so the
        // returned spans don't depend on serial staying alive.
        const std::array<std::pair<const char*, const std::string*>, 5> rows{{
            {"Baud Rate", &serial->baud},
            {"Parity", &serial->parity},
            {"Stop Bits", &serial->stop_bits},
            {"Word Length", &serial->word_length},
            {"XON/XOFF", &serial->xon_xoff},
        }};
        for (int i = 0; i < 5; ++i) {
            spans.push_back({18 + i, 0, rows[i].first, Bold});
            spans.push_back({18 + i, 20, *rows[i].second, Normal});
        }
    }
    return spans;
}

namespace {

// A row's attributes as one hex digit pair per cell, for readable differences.
std::string attribute_text(const std::array<uint8_t, SimMachine::Columns>& attributes) {
    // Two digits per cell put column c at characters 2c and 2c + 1; attribute 0x0F shows as "0F".
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t a : attributes) {
        text += Hex[a >> 4];
        text += Hex[a & 0x0F];
    }
    return text;
}

}  // namespace

void expect_screen(const ScreenShot& shot, const std::vector<Span>& spans, int first_row, int last_row) {
    // A failed ASSERT leaves only this function; the calling test goes on with its own checks.
    ASSERT_TRUE(shot.taken) << "the screen was never captured";
    for (int row = first_row; row <= last_row; ++row) {
        std::string expected_text(SimMachine::Columns, ' ');
        std::array<uint8_t, SimMachine::Columns> expected_attributes;
        expected_attributes.fill(Normal);
        for (const Span& span : spans) {
            // Spans on rows outside first_row to last_row are never looked at, so they can't fail
            // the check.
            if (span.row != row) continue;
            // A span must end within the row, column plus length at most 80. Blanks inside it take
            // its attribute too, so the gap in "Function Key" is expected bold. Where spans
            // overlap, the later one in the list wins.
            for (size_t i = 0; i < span.text.size(); ++i) {
                expected_text[span.column + i] = span.text[i];
                expected_attributes[span.column + i] = span.attribute;
            }
        }
        std::string text(SimMachine::Columns, ' ');
        std::array<uint8_t, SimMachine::Columns> attributes{};
        for (int column = 0; column < SimMachine::Columns; ++column) {
            text[column] = static_cast<char>(shot.cell(row, column).character);
            attributes[column] = shot.cell(row, column).attribute;
        }
        EXPECT_EQ(text, expected_text) << "row " << row;
        // Attributes are compared only once the text matches, so a row with wrong text gives one
        // failure instead of two.
        if (text == expected_text) {
            EXPECT_EQ(attribute_text(attributes), attribute_text(expected_attributes))
                << "attributes of row " << row << ": " << text;
        }
    }
}

}  // namespace ks::test
