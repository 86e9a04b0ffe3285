// The paper: a printer emulator. Bytes as Keystrike sends them go in one at a time; a printer
// profile interprets them into pages of strikes (a glyph struck at a position with its
// attributes), the way a printer of that kind would put ink on the paper.
//
// Positions are integers in 1/2160 inch, which divides every pitch (10, 12, 15, 17.14, 20 cpi,
// 1/120 inch steps) and line spacing (1/6, 1/8, n/72, n/216, n/48 inch) in use, so nothing
// drifts however long the document. x counts from the printer's left margin, y from the top of
// the form; a strike's y is the top of its text line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paper/bit_image.h"
#include "paper/paper_size.h"
#include "paper/profile.h"

namespace ks::paper {

struct SkippedCommand;

inline constexpr int32_t UnitsPerInch = 2160;
inline constexpr int32_t Cpi10 = UnitsPerInch / 10;          // the default pitch
inline constexpr int32_t Lpi6 = UnitsPerInch / 6;            // the default line spacing
inline constexpr int32_t DefaultPageLines = 66;              // 11 inches at 6 lines an inch
inline constexpr int32_t TextLineHeight = UnitsPerInch / 6;  // how tall a struck glyph stands
// No carriage is wider: a head moved past it stops there instead of running out of numbers.
inline constexpr int32_t MaxLineUnits = 1000 * UnitsPerInch;
inline constexpr int32_t DefaultRightMargin = 8 * UnitsPerInch;  // a 10 cpi, 8-inch line: column 80

// Attributes of a strike, as bits.
namespace attribute {
inline constexpr uint8_t Bold = 0x01;          // emphasized (struck twice, shifted sideways)
inline constexpr uint8_t DoubleStrike = 0x02;  // struck twice, shifted down
inline constexpr uint8_t Italic = 0x04;
inline constexpr uint8_t Underline = 0x08;
inline constexpr uint8_t Condensed = 0x10;
inline constexpr uint8_t DoubleWidth = 0x20;
// Proportional spacing: the strike's width is the character's own (ESC p), and the glyph keeps
// its shape instead of filling a cell of the pitch.
inline constexpr uint8_t Proportional = 0x40;
}  // namespace attribute

// The typefaces of ESC k, in the order of its n (Roman is n 0) after the printer's own face.
enum class Typeface : uint8_t {
    Default,  // the printer's face until ESC k chooses one
    Roman,
    SansSerif,
    Courier,
    Prestige,
    Script,
    OcrB,
    OcrA,
    Orator,
    OratorS,
    ScriptC,
    RomanT,
    SansSerifH,
};
inline constexpr int TypefaceCount = 13;

// The point sizes of ESC X, in half points; a strike's size indexes them, 0 the 10.5 point of
// ESC P, M and g.
inline constexpr std::array<uint8_t, 14> HalfPoints = {21, 16, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 42};

struct Strike {
    int32_t x = 0;       // left edge of the character cell
    int32_t y = 0;       // top of the text line
    int32_t width = 0;   // the cell's width (the pitch the glyph was struck at)
    char16_t glyph = 0;  // the character struck, in Unicode (a blank only when underlined)
    uint8_t attributes = 0;
    uint8_t face : 4 = 0;  // a Typeface
    uint8_t size : 4 = 0;  // an index into HalfPoints

    bool operator==(const Strike&) const = default;
};
static_assert(sizeof(Strike) == 16, "a page holds many strikes: keep them small");

inline Typeface typeface(const Strike& s) { return static_cast<Typeface>(s.face); }
// How tall a strike's glyph stands (its em): one text line at 10.5 point, in proportion at
// the other point sizes.
inline int32_t glyph_height(const Strike& s) { return TextLineHeight * HalfPoints[s.size % HalfPoints.size()] / 21; }

struct Page {
    std::vector<Strike> strikes;  // in the order they were struck; overstrikes are all kept
    // The form length the page was fed with (the longest one set while it was open).
    int32_t length = DefaultPageLines * Lpi6;
    std::vector<BitImage> images = {};  // the dots of graphics commands, in the order printed

    // Nothing struck and no dots: a page that takes no sheet of its own.
    bool blank() const { return strikes.empty() && images.empty(); }
};

struct Warning {
    enum class Kind : uint8_t {
        Command,     // a command skipped, cut short or out of range: the stream asked for it
        OffSheet,    // ink that falls outside the sheet: kept in the page, lost on paper
        FormLength,  // a form length longer than a page printer's sheet: pages break sooner
    };
    uint64_t offset = 0;  // of the first byte it concerns, in the whole stream
    size_t page = 0;      // index of the page it happened on
    std::string text;
    Kind kind = Kind::Command;
};

// A rectangle in the printer's coordinates (units; x from the leftmost column the printer
// prints in, y from the top of form), right and bottom exclusive.
struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The sheet the printer prints on, as the page model needs it: where the sheet's edges and
// the part of it that can take ink lie from the printer's origin. The page length, when the
// stream sets none, is the whole lines of the printable height; a line wraps at the printable
// width when the profile's right margin lies beyond it; a strike outside the sheet is warned of.
struct PrintableArea {
    Box sheet{0, 0, UnitsPerInch * 17 / 2, UnitsPerInch * 11};  // Letter, whole sheet printable
    Box printable{0, 0, UnitsPerInch * 17 / 2, UnitsPerInch * 11};
};

// The area of a sheet of width x height points with the margins unprintable; the printer's
// origin lies at the printable area's top-left corner moved by (origin_x_pt, origin_y_pt).
PrintableArea printable_area(double width_pt, double height_pt, const Margins& margins = {}, double origin_x_pt = 0,
                             double origin_y_pt = 0);

struct Head {
    int32_t x = 0;
    int32_t y = 0;
    size_t page = 0;
};

struct InterpreterOptions {
    // The printer's form length; 0 for the whole 1/6-inch lines of the printable height.
    int32_t page_length = 0;
    PrintableArea area;
    // A page printer (a sheet at a time): a page never runs past the printable height, whatever
    // form length the stream sets; a longer one is warned of and the page breaks at the last
    // whole 1/6-inch line that fits.
    bool page_printer = false;
    // false: each finished page is handed to on_page_finished() and dropped, so that memory
    // stays flat however long the stream; pages() then holds the open page only.
    bool keep_pages = true;
};

// Code page 437 for 20h-FFh (DEL excepted), 0 for the control codes.
std::array<char16_t, 256> default_charset();

// Turns a byte stream into pages. Pages [0, finished_pages()) are finished and never change
// again; the last page of pages() is the one under the head. A page is finished by a form
// feed, by a feed past the page length, or by finish(). pages()[i] is page first_page() + i.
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
    // ESC/P, of 9 pins or 24.
    bool escp() const { return profile_ == Profile::Epson || profile_ == Profile::Epson24; }
    const std::vector<Page>& pages() const { return pages_; }
    size_t first_page() const { return first_page_; }
    size_t finished_pages() const { return finished_; }
    // At most MaxWarnings are kept; warnings_dropped() counts the rest.
    const std::vector<Warning>& warnings() const { return warnings_; }
    uint64_t warnings_dropped() const { return warnings_dropped_; }
    static constexpr size_t MaxWarnings = 10000;
    Head head() const { return {x_, y_, first_page_ + pages_.size() - 1}; }
    uint64_t bytes_fed() const { return offset_; }
    // The width of the next character at the current pitch and attributes.
    int32_t cell_width() const;
    // The width of a character struck now: its own in proportional spacing, else the cell's.
    int32_t character_width(char16_t glyph) const;

private:
    enum class State : uint8_t { Text, Escape, Skip, SkipToNul, Graphics };

    void control(uint8_t byte);
    void print(uint8_t byte);
    void strike(char16_t glyph, int32_t width, uint8_t attributes);
    void off_sheet(int32_t width);
    void carriage_return() { x_ = left_margin_; }
    // Where a character must end: the right margin, or the printable width when nearer.
    int32_t line_end() const { return std::min(right_margin_, options_.area.printable.right); }
    void wrap();
    void backspace(int32_t width);
    void tab();
    void vertical_tab();
    void feed_lines(int32_t units);
    void reverse_feed(int32_t units);
    void form_feed();
    void new_page();
    void reset();
    void set_page_length(int32_t length);
    void warn(uint64_t offset, std::string text, Warning::Kind kind = Warning::Kind::Command);
    void open_page();
    bool underlines_blanks() const;
    bool page_open() const { return finished_ < first_page_ + pages_.size(); }
    int32_t default_page_length() const;
    // The whole 1/6-inch lines of the printable height.
    int32_t printable_length() const;
    void set_left_margin(int32_t x);
    void set_right_margin(int32_t x);
    void select_charset();

    // Escape sequences: the bytes after ESC are gathered until the profile knows the sequence
    // is complete; data that follows a header is skipped by count, or read as dots.
    void escape_byte(uint8_t byte);
    void epson_escape();
    void extended_command();
    void diablo_escape();
    void sequence_done(std::string_view meaning);
    void sequence_skipped(std::string_view meaning);
    void skip_listed(std::span<const SkippedCommand> table);
    std::string describe_sequence() const;

    // Typefaces, proportional spacing, point size and pitch (type_commands.cpp): true when the
    // sequence is one of them and was taken.
    bool type_escape();
    void cancel_hmi() { hmi_ = 0; }
    void reset_type();

    // Graphics (graphics_commands.cpp): true when the sequence is one of them and was taken.
    bool graphics_escape();
    bool twenty_four_pins() const;
    void start_column_image(const std::optional<BitImageDensity>& density, int32_t columns,
                            size_t unknown_bytes_per_column, std::string_view meaning);
    void start_raster_image();
    void start_tiff_image();
    bool raster_dot_size(BitImage& image);
    int32_t columns_before_margin(int32_t dot_width, int32_t columns);
    void graphics_done();

    Profile profile_;
    InterpreterOptions options_;
    std::vector<Page> pages_;
    size_t first_page_ = 0;  // the index of pages_[0]
    size_t finished_ = 0;
    std::vector<Warning> warnings_;
    uint64_t warnings_dropped_ = 0;
    std::function<void(const Page&, size_t)> page_finished_;

    uint64_t offset_ = 0;  // of the byte being read
    State state_ = State::Text;
    std::vector<uint8_t> sequence_;  // after ESC
    uint64_t sequence_offset_ = 0;
    size_t skip_ = 0;
    DotReader dots_;  // the data of the graphics command being read
    // The densities (ESC * m) that ESC K, L, Y and Z print in; ESC ? changes them.
    std::array<uint8_t, 4> image_modes_ = {0, 1, 2, 3};

    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t pitch_ = Cpi10;
    int32_t line_spacing_ = Lpi6;
    int32_t page_length_;
    // The character each byte strikes; 0 for a byte that is a control code.
    std::array<char16_t, 256> charset_ = default_charset();
    // ESC/P: ESC R's country, ESC t's italic table (80h-FFh struck in italic from this byte
    // on; 100h for the graphics table) and ESC 6/ESC 7.
    uint8_t international_ = 0;
    unsigned italic_from_ = 0x100;
    bool upper_printable_ = true;
    uint8_t attributes_ = 0;  // lasting attributes
    // ESC k, ESC p, ESC X and ESC c: the typeface, proportional spacing, the point size (an
    // index into HalfPoints) and the horizontal motion index (0: none, the pitch holds).
    Typeface typeface_ = Typeface::Default;
    bool proportional_ = false;
    uint8_t point_size_ = 0;
    int32_t hmi_ = 0;
    bool one_line_double_ = false;  // ESC/P SO: double width until the line ends

    // Margins and tab stops. Horizontal stops are from the left margin on ESC/P, from x 0 on
    // a daisy wheel; none set means one every eight columns.
    int32_t left_margin_ = 0;
    int32_t right_margin_ = DefaultRightMargin;
    std::vector<int32_t> tab_stops_;
    bool tabs_set_ = false;
    enum class VerticalTabs : uint8_t { Unset, Cleared, Set };
    std::vector<int32_t> vertical_stops_;
    VerticalTabs vertical_tabs_ = VerticalTabs::Unset;
    int32_t perforation_skip_ = 0;  // ESC N: lines left blank above the page's end
    // ESC/P2: the unit of ESC ( U (0: each command's own), the page format of ESC ( c.
    int32_t unit_ = 0;
    int32_t top_margin_ = 0;
    int32_t bottom_margin_ = 0;
    // The last line warned of as off the sheet, so that a line is named once.
    size_t off_sheet_page_ = SIZE_MAX;
    int32_t off_sheet_y_ = -1;
};

// Reads a whole stream in one go and finishes it.
Interpreter interpret(Profile profile, std::string_view bytes, InterpreterOptions options = {});

// The Unicode character of a CP437 glyph as printers strike it (00h-1Fh never reach a page).
char32_t printed_glyph(uint8_t byte);

}  // namespace ks::paper
