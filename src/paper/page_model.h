// The paper: a printer emulator. Bytes as Keystrike sends them go in one at a time; a printer
// profile interprets them into pages of strikes (a glyph struck at a position with its
// attributes), the way a printer of that kind would put ink on the paper.
//
// Positions are integers in 1/2160 inch, which divides every pitch (10, 12, 15, 17.14, 20 cpi,
// 1/120 inch steps) and line spacing (1/6, 1/8, n/72, n/216, n/48 inch) in use, so nothing
// drifts however long the document. x counts from the printer's left margin, y from the top of
// the form; a strike's y is the top of its text line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/profile.h"

namespace ks::paper {

struct SkippedCommand;

inline constexpr int32_t UnitsPerInch = 2160;
inline constexpr int32_t Cpi10 = UnitsPerInch / 10;          // the default pitch
inline constexpr int32_t Lpi6 = UnitsPerInch / 6;            // the default line spacing
inline constexpr int32_t DefaultPageLines = 66;              // 11 inches at 6 lines an inch
inline constexpr int32_t TextLineHeight = UnitsPerInch / 6;  // how tall a struck glyph stands

// Attributes of a strike, as bits.
namespace attribute {
inline constexpr uint8_t Bold = 0x01;          // emphasized (struck twice, shifted sideways)
inline constexpr uint8_t DoubleStrike = 0x02;  // struck twice, shifted down
inline constexpr uint8_t Italic = 0x04;
inline constexpr uint8_t Underline = 0x08;
inline constexpr uint8_t Condensed = 0x10;
inline constexpr uint8_t DoubleWidth = 0x20;
}  // namespace attribute

struct Strike {
    int32_t x = 0;      // left edge of the character cell
    int32_t y = 0;      // top of the text line
    int32_t width = 0;  // the cell's width (the pitch the glyph was struck at)
    uint8_t glyph = 0;  // code page 437
    uint8_t attributes = 0;

    bool operator==(const Strike&) const = default;
};

struct Page {
    std::vector<Strike> strikes;  // in the order they were struck; overstrikes are all kept
    // The form length the page was fed with (the longest one set while it was open).
    int32_t length = DefaultPageLines * Lpi6;
};

struct Warning {
    uint64_t offset = 0;  // of the first byte it concerns, in the whole stream
    size_t page = 0;      // index of the page it happened on
    std::string text;
};

struct Head {
    int32_t x = 0;
    int32_t y = 0;
    size_t page = 0;
};

struct InterpreterOptions {
    int32_t page_length = DefaultPageLines * Lpi6;  // the printer's default form length
};

// Turns a byte stream into pages. Pages [0, finished_pages()) are finished and never change
// again; the last page of pages() is the one under the head. A page is finished by a form
// feed, by a feed past the page length, or by finish().
class Interpreter {
public:
    explicit Interpreter(Profile profile, InterpreterOptions options = {});

    void feed(uint8_t byte);
    void feed(std::span<const uint8_t> bytes);
    void feed(std::string_view bytes);
    // The end of the stream: finishes the last page if anything was struck on it. An escape
    // sequence cut short is reported. Feeding after finish() starts on a new page.
    void finish();

    // Called with each page as it is finished, and its index.
    void on_page_finished(std::function<void(const Page&, size_t index)> callback) {
        page_finished_ = std::move(callback);
    }

    // Reads the bytes from here on with another profile (the printer was changed); the page,
    // the head and the attributes stay.
    void set_profile(Profile profile) {
        profile_ = profile;
        if (state_ != State::Text) state_ = State::Text;
    }
    Profile profile() const { return profile_; }
    const std::vector<Page>& pages() const { return pages_; }
    size_t finished_pages() const { return finished_; }
    const std::vector<Warning>& warnings() const { return warnings_; }
    Head head() const { return {x_, y_, pages_.size() - 1}; }
    uint64_t bytes_fed() const { return offset_; }
    // The width of the next character at the current pitch and attributes.
    int32_t cell_width() const;

private:
    enum class State : uint8_t { Text, Escape, Skip, SkipToNul };

    void control(uint8_t byte);
    void print(uint8_t glyph);
    void carriage_return() { x_ = 0; }
    void backspace(int32_t width);
    void tab();
    void feed_lines(int32_t units);
    void reverse_feed(int32_t units);
    void form_feed();
    void new_page();
    void reset();
    void set_page_length(int32_t length);
    void warn(uint64_t offset, std::string text);

    // Escape sequences: the bytes after ESC are gathered until the profile knows the sequence
    // is complete; data that follows a header (graphics) is skipped by count.
    void escape_byte(uint8_t byte);
    void epson_escape();
    void diablo_escape();
    void sequence_done(std::string_view meaning);
    void sequence_skipped(std::string_view meaning);
    void skip_listed(std::span<const SkippedCommand> table);

    Profile profile_;
    InterpreterOptions options_;
    std::vector<Page> pages_;
    size_t finished_ = 0;
    std::vector<Warning> warnings_;
    std::function<void(const Page&, size_t)> page_finished_;

    uint64_t offset_ = 0;  // of the byte being read
    State state_ = State::Text;
    std::vector<uint8_t> sequence_;  // after ESC
    uint64_t sequence_offset_ = 0;
    size_t skip_ = 0;

    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t pitch_ = Cpi10;
    int32_t line_spacing_ = Lpi6;
    int32_t page_length_;
    uint8_t attributes_ = 0;        // lasting attributes
    bool one_line_double_ = false;  // ESC/P SO: double width until the line ends
};

// Reads a whole stream in one go and finishes it.
Interpreter interpret(Profile profile, std::string_view bytes, InterpreterOptions options = {});

// The Unicode character of a CP437 glyph as printers strike it (00h-1Fh never reach a page).
char32_t printed_glyph(uint8_t byte);

}  // namespace ks::paper
