#include "paper/page_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "paper/charsets.h"

namespace ks::paper {

// The commands that are recognised and skipped: the byte after ESC, how many parameter bytes
// follow it, and what the command does (for the warning).
struct SkippedCommand {
    uint8_t command;
    uint8_t parameters;
    std::string_view meaning;
};

namespace {

constexpr uint8_t Esc = 0x1B;

// Pitches and steps, in units.
constexpr int32_t Cpi12 = UnitsPerInch / 12;
constexpr int32_t CondensedOf10 = UnitsPerInch * 7 / 120;  // 17.14 cpi
constexpr int32_t CondensedOf12 = UnitsPerInch / 20;
constexpr int32_t Inch120 = UnitsPerInch / 120;  // the daisy wheel's horizontal step
constexpr int32_t Inch48 = UnitsPerInch / 48;    // the daisy wheel's vertical step
constexpr int32_t Inch72 = UnitsPerInch / 72;
constexpr int32_t Inch60 = UnitsPerInch / 60;
constexpr int32_t Inch180 = UnitsPerInch / 180;
constexpr int32_t Inch360 = UnitsPerInch / 360;
constexpr int32_t Inch216 = UnitsPerInch / 216;
constexpr int32_t TabColumns = 8;

// clang-format off
// Unicode of CP437 80h-FFh; columns are the low hex digit 0 to F.
constexpr std::array<char32_t, 128> UpperHalf = {
    /* 8x */ 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    /* 9x */ 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    /* Ax */ 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    /* Bx */ 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    /* Cx */ 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    /* Dx */ 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    /* Ex */ 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    /* Fx */ 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on
static_assert(UpperHalf.size() == 128);

// clang-format off
constexpr SkippedCommand EpsonSkipped[] = {
    // command  parameters  meaning
    {' ',  1, "character spacing"},         {'%',  1, "user-defined character set"},
    {'/',  1, "vertical tab channel"},
    {'I',  1, "printing of control codes"},
    {'S',  1, "superscript or subscript"},
    {'T',  0, "no superscript"},            {'U',  1, "unidirectional printing"},
    {'a',  1, "justification"},             {'i',  1, "immediate print"},
    {'m',  1, "graphic characters"},
    {'q',  1, "character style"},           {'r',  1, "colour"},
    {'s',  1, "half-speed printing"},
    {'w',  1, "double height"},             {'x',  1, "draft or letter quality"},
    {0x19, 1, "cut-sheet feeder"},
    {'e',  2, "tab increments"},            {'f',  2, "horizontal or vertical skip"},
    {':',  3, "copy the ROM characters"},
    {'<',  0, "one line unidirectional"},
    {'8',  0, "paper-out detector off"},    {'9',  0, "paper-out detector on"},
    {'#',  0, "most significant bit as sent"},
    {'=',  0, "most significant bit 0"},    {'>',  0, "most significant bit 1"},
};
constexpr SkippedCommand DiabloSkipped[] = {
    // command  parameters  meaning
    {'3', 0, "graphics mode"},
    {'4', 0, "graphics mode off"},          {'5', 0, "forward printing"},
    {'6', 0, "backward printing"},          {'C', 0, "clear top and bottom margins"},
    {'T', 0, "top margin"},                 {'L', 0, "bottom margin"},
    {'/', 0, "automatic backward printing"}, {'\\', 0, "no automatic backward printing"},
    {'?', 0, "automatic carriage return"},  {'!', 0, "no automatic carriage return"},
    {'X', 0, "cancel word-processing modes"},
    {'Y', 0, "special character"},          {'Z', 0, "special character"},
    {'P', 0, "proportional spacing"},       {'Q', 0, "proportional spacing off"},
    {'S', 0, "reset character spacing"},    {'-', 0, "set vertical tab"},
    {'%', 0, "carriage settling time"},
};
// clang-format on

// "ESC 'x' (1B 78)": the sequence as a reader of a printer manual knows it.
std::string describe(const std::vector<uint8_t>& sequence) {
    static constexpr std::array<const char*, 32> Controls = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    std::string text = "ESC ";
    if (sequence.empty()) return "ESC";
    const uint8_t c = sequence[0];
    if (c < 0x20) text += Controls[c];
    else if (c < 0x7F) text += static_cast<char>(c);
    else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02Xh", c);
        text += hex;
    }
    return text;
}

// An ESC/P on/off parameter: 1 or '1' on, 0 or '0' off.
bool switch_on(uint8_t n) { return (n & 1) != 0; }

}  // namespace

std::array<char16_t, 256> default_charset() {
    std::array<char16_t, 256> set{};
    for (unsigned b = 0x20; b < 0x7F; ++b) set[b] = static_cast<char16_t>(b);
    for (unsigned b = 0x80; b < 0x100; ++b) set[b] = static_cast<char16_t>(UpperHalf[b - 0x80]);
    return set;
}

char32_t printed_glyph(uint8_t byte) {
    if (byte >= 0x80) return UpperHalf[byte - 0x80];
    if (byte < 0x20) return U' ';
    if (byte == 0x7F) return 0x2302;
    return byte;
}

PrintableArea printable_area(double width_pt, double height_pt, const Margins& margins, double origin_x_pt,
                             double origin_y_pt) {
    // No sheet is larger than 1000 inches, nor an origin farther out.
    auto units = [](double pt) {
        const double u = std::floor(pt * UnitsPerInch / 72.0 + 1e-6);
        return static_cast<int32_t>(std::clamp(u, -1000.0 * UnitsPerInch, 1000.0 * UnitsPerInch));
    };
    const double x0 = margins.left_pt + origin_x_pt;  // the printer's origin on the sheet
    const double y0 = margins.top_pt + origin_y_pt;
    PrintableArea area;
    area.sheet = {units(-x0), units(-y0), units(width_pt - x0), units(height_pt - y0)};
    area.printable = {units(margins.left_pt - x0), units(margins.top_pt - y0), units(width_pt - margins.right_pt - x0),
                      units(height_pt - margins.bottom_pt - y0)};
    return area;
}

Interpreter::Interpreter(Profile profile, InterpreterOptions options)
    : profile_(profile), options_(options), page_length_(default_page_length()) {
    pages_.push_back(Page{{}, page_length_});
}

int32_t Interpreter::default_page_length() const {
    if (options_.page_length > 0)
        return options_.page_printer ? std::min(options_.page_length, printable_length()) : options_.page_length;
    return printable_length();
}

int32_t Interpreter::printable_length() const { return std::max(1, options_.area.printable.bottom / Lpi6) * Lpi6; }

Interpreter interpret(Profile profile, std::string_view bytes, InterpreterOptions options) {
    Interpreter interpreter(profile, options);
    interpreter.feed(bytes);
    interpreter.finish();
    return interpreter;
}

void Interpreter::feed(std::span<const uint8_t> bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (state_ == State::Text && page_open()) {
            // A run of printable bytes, the bulk of any stream, without the byte-by-byte
            // dispatch: the same strikes as print() makes, as long as the line has room and
            // the line lies on the sheet. The rest goes through print().
            std::vector<Strike>& strikes = pages_.back().strikes;
            const int32_t width = cell_width();
            const uint8_t attributes = one_line_double_ ? attributes_ | attribute::DoubleWidth : attributes_;
            const Box& sheet = options_.area.sheet;
            // Proportional characters each have their width: print() takes them.
            const bool on_sheet =
                !proportional_ && y_ >= sheet.top && y_ + TextLineHeight <= sheet.bottom && x_ >= sheet.left;
            const int32_t last_x = std::min(line_end(), sheet.right) - width;
            const bool struck_blank = underlines_blanks();
            while (on_sheet && i < bytes.size() && x_ <= last_x) {
                const uint8_t b = bytes[i];
                const char16_t glyph = charset_[b];
                if (glyph == 0 || b >= italic_from_) break;
                if (glyph != u' ' || struck_blank) {
                    strikes.push_back(
                        Strike{x_, y_, width, glyph, attributes, static_cast<uint8_t>(typeface_), point_size_});
                }
                x_ += width;
                ++i;
                ++offset_;
            }
            if (i == bytes.size()) break;
        }
        feed(bytes[i++]);
    }
}

void Interpreter::feed(std::string_view bytes) {
    feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void Interpreter::feed(uint8_t byte) {
    if (!page_open()) open_page();
    switch (state_) {
        case State::Text:
            if (byte == Esc) {
                state_ = State::Escape;
                sequence_.clear();
                sequence_offset_ = offset_;
            } else if (charset_[byte] != 0) {
                print(byte);
            } else if (byte == 0x7F) {
                // DEL: printers strike nothing for it and leave the head where it is.
            } else {
                // 00h-1Fh, and 80h-9Fh where they are the upper control codes.
                control(byte & 0x7F);
            }
            break;
        case State::Escape: escape_byte(byte); break;
        case State::Skip:
            if (--skip_ == 0) state_ = State::Text;
            break;
        case State::SkipToNul:
            if (byte == 0) state_ = State::Text;
            break;
        case State::Graphics:
            if (dots_.feed(byte)) graphics_done();
            break;
    }
    ++offset_;
}

void Interpreter::open_page() {
    if (!options_.keep_pages && pages_.size() > 1) {
        // Every page held is finished: keep only the last, for head() and the live view.
        pages_.erase(pages_.begin(), pages_.end() - 1);
        first_page_ = finished_ - 1;
    }
    pages_.push_back(Page{{}, page_length_});
}

void Interpreter::finish() {
    if (state_ != State::Text) {
        warn(sequence_offset_, describe(sequence_) + " cut short at the end of the stream");
        if (state_ == State::Graphics) graphics_done();  // the dots that came are printed
        state_ = State::Text;
    }
    if (page_open()) {
        const bool blank = pages_.back().blank();
        if (blank && finished_ > 0 && pages_.size() > 1) {
            // Nothing struck since the last form feed: no sheet of its own.
            pages_.pop_back();
        } else {
            ++finished_;
            if (page_finished_) page_finished_(pages_.back(), finished_ - 1);
        }
    }
    x_ = left_margin_;
    y_ = 0;
}

int32_t Interpreter::cell_width() const {
    if (hmi_ > 0) return hmi_;
    int32_t width = pitch_;
    if (attributes_ & attribute::Condensed) {
        if (pitch_ == Cpi10) width = CondensedOf10;
        else if (pitch_ == Cpi12) width = CondensedOf12;
    }
    if ((attributes_ & attribute::DoubleWidth) || one_line_double_) width *= 2;
    return width;
}

void Interpreter::warn(uint64_t offset, std::string text, Warning::Kind kind) {
    if (warnings_.size() >= MaxWarnings) {
        ++warnings_dropped_;
        return;
    }
    warnings_.push_back(Warning{offset, first_page_ + pages_.size() - 1, std::move(text), kind});
}

bool Interpreter::underlines_blanks() const {
    // ESC/P underlines the whole run, blanks too; a daisy wheel and a text printer underline
    // what they strike.
    return (attributes_ & attribute::Underline) && escp();
}

void Interpreter::print(uint8_t byte) {
    const char16_t glyph = charset_[byte];
    int32_t width = character_width(glyph);
    // A character that would pass the end of the line goes to the start of the next, as a
    // printer whose line is full prints it and feeds.
    if (x_ + width > line_end() && x_ > left_margin_) {
        wrap();
        width = character_width(glyph);
    }
    if (glyph != u' ' || underlines_blanks()) {
        uint8_t attributes = one_line_double_ ? attributes_ | attribute::DoubleWidth : attributes_;
        if (byte >= italic_from_) attributes |= attribute::Italic;
        if (proportional_ && hmi_ == 0) attributes |= attribute::Proportional;
        strike(glyph, width, attributes);
    }
    x_ = std::min(x_ + width, MaxLineUnits);
}

void Interpreter::strike(char16_t glyph, int32_t width, uint8_t attributes) {
    const Box& sheet = options_.area.sheet;
    if (x_ < sheet.left || x_ + width > sheet.right || y_ < sheet.top || y_ + TextLineHeight > sheet.bottom) {
        off_sheet(width);
    }
    pages_.back().strikes.push_back(
        Strike{x_, y_, width, glyph, attributes, static_cast<uint8_t>(typeface_), point_size_});
}

void Interpreter::off_sheet(int32_t width) {
    // Named once a line: the first strike of the line that leaves the sheet.
    const size_t page = first_page_ + pages_.size() - 1;
    if (page == off_sheet_page_ && y_ == off_sheet_y_) return;
    off_sheet_page_ = page;
    off_sheet_y_ = y_;
    const Box& sheet = options_.area.sheet;
    const char* where = y_ + TextLineHeight > sheet.bottom ? "below the sheet"
                        : y_ < sheet.top                   ? "above the sheet"
                        : x_ < sheet.left                  ? "left of the sheet"
                                                           : "right of the sheet";
    const int32_t line = y_ / (line_spacing_ > 0 ? line_spacing_ : Lpi6) + 1;
    const int32_t column = x_ / (width > 0 ? width : Cpi10) + 1;
    warn(offset_,
         "line " + std::to_string(line) + ", column " + std::to_string(column) + ": struck " + where +
             " (kept in the page, not on paper)",
         Warning::Kind::OffSheet);
}

void Interpreter::wrap() {
    x_ = left_margin_;
    if (escp()) one_line_double_ = false;
    feed_lines(line_spacing_);
}

void Interpreter::backspace(int32_t width) { x_ = x_ - width > left_margin_ ? x_ - width : left_margin_; }

void Interpreter::tab() {
    // The stops are from the left margin on ESC/P, from the carriage's start on the others.
    const int32_t base = escp() ? left_margin_ : 0;
    if (!tabs_set_) {
        const int32_t stop = pitch_ * TabColumns;
        const int32_t next = base + ((x_ - base) / stop + 1) * stop;
        if (next <= line_end() || !escp()) x_ = std::min(next, MaxLineUnits);
        return;
    }
    for (const int32_t stop : tab_stops_) {
        if (base + stop > x_) {
            // ESC/P ignores a stop beyond the right margin.
            if (!escp() || base + stop <= line_end()) x_ = std::min(base + stop, MaxLineUnits);
            return;
        }
    }
}

void Interpreter::vertical_tab() {
    // ESC/P: to the next stop below, at the left margin; a line feed while none was ever set,
    // a return while all are cleared, the next page's top when none lies below.
    x_ = left_margin_;
    one_line_double_ = false;
    if (vertical_tabs_ == VerticalTabs::Unset) return feed_lines(line_spacing_);
    if (vertical_tabs_ == VerticalTabs::Cleared) return;
    for (const int32_t stop : vertical_stops_) {
        if (stop > y_ && stop < page_length_) return feed_lines(stop - y_);
    }
    form_feed();
}

void Interpreter::new_page() {
    ++finished_;
    if (page_finished_) page_finished_(pages_.back(), finished_ - 1);
    open_page();
}

void Interpreter::feed_lines(int32_t units) {
    y_ += units;
    // ESC ( c: past the bottom margin, the next page's top margin.
    if (bottom_margin_ > 0 && y_ >= bottom_margin_ && y_ < page_length_) {
        new_page();
        y_ = top_margin_;
        return;
    }
    // ESC N: a feed into the blank above the page's end goes on to the top of the next page.
    if (perforation_skip_ > 0 && perforation_skip_ < page_length_ && y_ >= page_length_ - perforation_skip_ &&
        y_ < page_length_) {
        new_page();
        y_ = 0;
        return;
    }
    // The line that crosses the page length starts the next page; it is never dropped.
    while (y_ >= page_length_) {
        y_ -= page_length_;
        new_page();
    }
}

void Interpreter::reverse_feed(int32_t units) {
    if (units > y_) {
        warn(offset_, "reverse feed stopped at the top of the page");
        y_ = 0;
        return;
    }
    y_ -= units;
}

void Interpreter::form_feed() {
    new_page();
    y_ = top_margin_;
    if (escp()) x_ = left_margin_;
    one_line_double_ = false;
}

void Interpreter::set_page_length(int32_t length) {
    if (options_.page_printer && length > printable_length()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "form length of %.2f in cannot be kept on this sheet: pages break after %d lines (%.2f in)",
                      static_cast<double>(length) / UnitsPerInch, printable_length() / Lpi6,
                      static_cast<double>(printable_length()) / UnitsPerInch);
        warn(offset_, text, Warning::Kind::FormLength);
        length = printable_length();
    }
    page_length_ = length;
    // A new form length ends skip-over-perforation and the page format of ESC ( c.
    perforation_skip_ = 0;
    top_margin_ = 0;
    bottom_margin_ = 0;
    // A page keeps the longest form length set while it was open, so that every strike made
    // under it lies within it.
    Page& page = pages_.back();
    page.length = page.blank() ? length : std::max(page.length, length);
}

void Interpreter::set_left_margin(int32_t x) {
    if (x < 0 || x + Cpi10 > line_end()) {
        warn(sequence_offset_, describe(sequence_) + " (left margin) ignored: not left of the right margin");
        return;
    }
    if (x_ == left_margin_ || x_ < x) x_ = x;
    left_margin_ = x;
}

void Interpreter::set_right_margin(int32_t x) {
    if (x <= left_margin_) {
        warn(sequence_offset_, describe(sequence_) + " (right margin) ignored: not right of the left margin");
        return;
    }
    right_margin_ = x;
}

void Interpreter::reset() {
    attributes_ = 0;
    one_line_double_ = false;
    pitch_ = Cpi10;
    line_spacing_ = Lpi6;
    left_margin_ = 0;
    right_margin_ = DefaultRightMargin;
    tab_stops_.clear();
    tabs_set_ = false;
    vertical_stops_.clear();
    vertical_tabs_ = VerticalTabs::Unset;
    set_page_length(default_page_length());
    international_ = 0;
    italic_from_ = 0x100;
    upper_printable_ = true;
    charset_ = default_charset();
    unit_ = 0;
    top_margin_ = 0;
    bottom_margin_ = 0;
    image_modes_ = {0, 1, 2, 3};
    reset_type();
}

void Interpreter::select_charset() { charset_ = escp_charset(international_, italic_from_ < 0x100, upper_printable_); }

void Interpreter::control(uint8_t byte) {
    switch (byte) {
        case 0x08: backspace(cell_width()); return;
        case 0x09: tab(); return;
        case 0x0A:
            if (escp()) {
                x_ = left_margin_;
                one_line_double_ = false;
            }
            feed_lines(line_spacing_);
            return;
        case 0x0C: form_feed(); return;
        case 0x0D: carriage_return(); return;
        default: break;
    }
    if (escp()) {
        switch (byte) {
            case 0x0B: vertical_tab(); return;  // VT
            case 0x0E:                          // SO
                one_line_double_ = true;
                cancel_hmi();
                return;
            case 0x0F:  // SI
                attributes_ |= attribute::Condensed;
                cancel_hmi();
                return;
            case 0x12: attributes_ &= ~attribute::Condensed; return;  // DC2
            case 0x14: one_line_double_ = false; return;              // DC4
            default: break;
        }
    }
    // NUL, BEL, the select and cancel bytes and the rest move nothing and print nothing.
}

void Interpreter::sequence_done(std::string_view) { state_ = State::Text; }

std::string Interpreter::describe_sequence() const { return describe(sequence_); }

void Interpreter::sequence_skipped(std::string_view meaning) {
    std::string text = describe(sequence_);
    if (!meaning.empty()) {
        text += " (";
        text += meaning;
        text += ")";
    }
    text +=
        profile_ == Profile::Plain ? " skipped: the plain profile knows no escape sequences" : " skipped: not emulated";
    warn(sequence_offset_, std::move(text));
    if (state_ == State::Escape) state_ = State::Text;
}

void Interpreter::skip_listed(std::span<const SkippedCommand> table) {
    for (const SkippedCommand& command : table) {
        if (command.command != sequence_[0]) continue;
        if (sequence_.size() < 1u + command.parameters) return;
        return sequence_skipped(command.meaning);
    }
    sequence_skipped("unknown");
}

void Interpreter::escape_byte(uint8_t byte) {
    sequence_.push_back(byte);
    switch (profile_) {
        case Profile::Plain: sequence_skipped(""); break;
        case Profile::Epson:
        case Profile::Epson24: epson_escape(); break;
        case Profile::Diablo: diablo_escape(); break;
    }
}

// ESC/P. Called after each byte of the sequence; returns while more bytes are needed.
void Interpreter::epson_escape() {
    const std::vector<uint8_t>& s = sequence_;
    const uint8_t c = s[0];
    const size_t n = s.size();
    auto need = [&](size_t count) { return n < 1 + count; };
    // ESC/P2 moves the paper in 1/180 inch where ESC/P moves it in 1/216.
    const bool p2 = profile_ == Profile::Epson24;
    const int32_t fine_step = p2 ? Inch180 : Inch216;
    auto skip_data = [&](size_t count, std::string_view meaning) {
        sequence_skipped(meaning);
        if (count > 0) {
            state_ = State::Skip;
            skip_ = count;
        }
    };
    if (graphics_escape() || type_escape()) return;
    switch (c) {
        // ---- emulated ----
        case 'E': attributes_ |= attribute::Bold; return sequence_done("bold");
        case 'F': attributes_ &= ~attribute::Bold; return sequence_done("bold off");
        case 'G': attributes_ |= attribute::DoubleStrike; return sequence_done("double-strike");
        case 'H': attributes_ &= ~attribute::DoubleStrike; return sequence_done("double-strike off");
        case '4': attributes_ |= attribute::Italic; return sequence_done("italic");
        case '5': attributes_ &= ~attribute::Italic; return sequence_done("italic off");
        case '@': reset(); return sequence_done("reset");
        case '0': line_spacing_ = UnitsPerInch / 8; return sequence_done("1/8 inch spacing");
        case '1': line_spacing_ = 7 * Inch72; return sequence_done("7/72 inch spacing");
        case '2': line_spacing_ = Lpi6; return sequence_done("1/6 inch spacing");
        case '-':
            if (need(1)) return;
            if (switch_on(s[1])) attributes_ |= attribute::Underline;
            else attributes_ &= ~attribute::Underline;
            return sequence_done("underline");
        case '3':
            if (need(1)) return;
            line_spacing_ = s[1] * fine_step;
            return sequence_done("n/216 inch spacing");
        case '$':
            if (need(2)) return;
            {
                const int32_t x = left_margin_ + (s[1] | (s[2] << 8)) * Inch60;
                if (x + cell_width() <= line_end()) x_ = x;
                else warn(sequence_offset_, describe(s) + " (absolute position) ignored: beyond the right margin");
            }
            return sequence_done("absolute position");
        case '\\':
            if (need(2)) return;
            {
                const int32_t step = p2 ? (unit_ > 0 ? unit_ : Inch180) : Inch120;
                const int32_t x = x_ + static_cast<int16_t>(s[1] | (s[2] << 8)) * step;
                if (x >= left_margin_ && x + cell_width() <= line_end()) x_ = x;
                else warn(sequence_offset_, describe(s) + " (relative position) ignored: outside the margins");
            }
            return sequence_done("relative position");
        case 'l':
            if (need(1)) return;
            set_left_margin(s[1] * pitch_);
            return sequence_done("left margin");
        case 'Q':
            if (need(1)) return;
            set_right_margin(s[1] * pitch_);
            return sequence_done("right margin");
        case 'N':
            if (need(1)) return;
            if (s[1] > 0 && s[1] * line_spacing_ < page_length_) perforation_skip_ = s[1] * line_spacing_;
            return sequence_done("skip over perforation");
        case 'O': perforation_skip_ = 0; return sequence_done("no skip over perforation");
        case 'R':
            if (need(1)) return;
            if (!international_set(s[1])) return sequence_skipped("international characters: no such set");
            international_ = s[1];
            select_charset();
            return sequence_done("international characters");
        case 't':
            if (need(1)) return;
            if (s[1] > 1 && s[1] != '0' && s[1] != '1') return sequence_skipped("character table");
            italic_from_ = (s[1] & 1) ? 0x100 : 0x80;
            select_charset();
            return sequence_done("character table");
        case '6':
        case '7':
            upper_printable_ = c == '6';
            select_charset();
            return sequence_done("upper control codes");
        case 'A':
            if (need(1)) return;
            line_spacing_ = s[1] * (p2 ? Inch60 : Inch72);
            return sequence_done("n/72 inch spacing");
        case 'C':
            if (need(1)) return;
            if (s[1] == 0) {
                if (need(2)) return;
                if (s[2] > 0) page_length_ = s[2] * UnitsPerInch;
            } else {
                page_length_ = s[1] * line_spacing_;
            }
            if (page_length_ <= 0) page_length_ = line_spacing_ > 0 ? line_spacing_ : Lpi6;
            set_page_length(page_length_);
            sequence_done("page length");
            // A page length shorter than where the head stands breaks the page at once.
            feed_lines(0);
            return;
        case 'J':
            if (need(1)) return;
            sequence_done("feed n/216");
            feed_lines(s[1] * fine_step);
            return;
        case 'j':
            if (need(1)) return;
            sequence_done("reverse feed n/216");
            reverse_feed(s[1] * fine_step);
            return;
        case '+':
            if (need(1)) return;
            if (!p2) return sequence_skipped("n/360 inch spacing");
            line_spacing_ = s[1] * Inch360;
            return sequence_done("n/360 inch spacing");
        // ---- skipped, with data of a length their header gives ----
        case '(': {
            if (need(3)) return;
            const size_t length = s[2] | (s[3] << 8);
            if (!p2 || std::string_view("UCcVvGi").find(static_cast<char>(s[1])) == std::string_view::npos ||
                length > 4) {
                return skip_data(length, "extended command");
            }
            if (need(3 + length)) return;
            return extended_command();
        }
        case '&': {
            // ESC & NUL n m, then for each character an attribute byte and 11 columns.
            if (need(3)) return;
            const size_t count = s[3] >= s[2] ? s[3] - s[2] + 1 : 0;
            return skip_data(count * 12, "user-defined characters");
        }
        case 'D':
        case 'B': {
            // Stops in columns of the pitch or lines of the spacing now in force, rising, up
            // to NUL (or a value not above the one before); 32 horizontal ones, 16 vertical.
            const size_t most = c == 'D' ? 32 : 16;
            if (s.back() != 0 && n < 2 + most) return;
            std::vector<int32_t> stops;
            for (size_t k = 1; k < n && s[k] != 0; ++k) {
                if (k > 1 && s[k] <= s[k - 1]) break;
                stops.push_back(s[k] * (c == 'D' ? pitch_ : line_spacing_));
            }
            if (c == 'D') {
                tab_stops_ = std::move(stops);
                tabs_set_ = true;
            } else {
                vertical_tabs_ = stops.empty() ? VerticalTabs::Cleared : VerticalTabs::Set;
                vertical_stops_ = std::move(stops);
            }
            sequence_done(c == 'D' ? "tab stops" : "vertical tab stops");
            if (s.back() != 0) state_ = State::SkipToNul;
            return;
        }
        case 'b':
            // Vertical tab channels: a list that ends with NUL.
            if (n >= 3 && s.back() == 0) return sequence_skipped("vertical tab channel");
            if (n >= 19) {
                sequence_skipped("list too long");
                state_ = State::SkipToNul;
            }
            return;
        default: return skip_listed(EpsonSkipped);
    }
}

// ESC/P2's ESC ( commands with their data gathered: ESC ( c nL nH data.
void Interpreter::extended_command() {
    const std::vector<uint8_t>& s = sequence_;
    const size_t length = s[2] | (s[3] << 8);
    auto word = [&](size_t at) { return static_cast<int32_t>(s[4 + at] | (s[5 + at] << 8)); };
    const int32_t unit = unit_ > 0 ? unit_ : Inch360;
    switch (s[1]) {
        case 'U':
            // The unit, m/3600 inch: 1/720, 1/360, 1/180, 1/120 or 1/60.
            if (length == 1 && s[4] > 0 && (s[4] * UnitsPerInch) % 3600 == 0) {
                unit_ = s[4] * UnitsPerInch / 3600;
                return sequence_done("unit");
            }
            return sequence_skipped("unit: not one of 5, 10, 20, 30 or 60/3600 inch");
        case 'C':
            if (length != 2 || word(0) == 0) return sequence_skipped("page length: out of range");
            set_page_length(word(0) * unit);
            sequence_done("page length");
            feed_lines(0);
            return;
        case 'c':
            // Top and bottom margins, from the top of the page.
            // Within the page, the top above the bottom.
            if (length != 4 || word(2) <= word(0) || word(0) * unit >= page_length_) {
                return sequence_skipped("page format: out of range");
            }
            top_margin_ = word(0) * unit;
            bottom_margin_ = std::min(word(2) * unit, page_length_);
            sequence_done("page format");
            if (y_ < top_margin_) y_ = top_margin_;
            return;
        case 'V': {
            if (length != 2) return sequence_skipped("absolute vertical position");
            const int32_t target = top_margin_ + word(0) * unit;
            sequence_done("absolute vertical position");
            if (target >= y_) feed_lines(target - y_);
            else reverse_feed(y_ - target);
            return;
        }
        case 'v': {
            if (length != 2) return sequence_skipped("relative vertical position");
            const int32_t move = static_cast<int16_t>(word(0)) * unit;
            sequence_done("relative vertical position");
            if (move >= 0) feed_lines(move);
            else reverse_feed(-move);
            return;
        }
        case 'G': return sequence_done("graphics mode");
        case 'i': return sequence_done("microweave");
        default: return sequence_skipped("extended command");
    }
}

// Diablo 630 and its compatibles; steps of 1/120 inch across and 1/48 inch down.
void Interpreter::diablo_escape() {
    const std::vector<uint8_t>& s = sequence_;
    const uint8_t c = s[0];
    const size_t n = s.size();
    auto need = [&](size_t count) { return n < 1 + count; };
    switch (c) {
        case 0x0A:
            sequence_done("reverse line feed");
            reverse_feed(line_spacing_);
            return;
        case 'D':
            sequence_done("reverse half line feed");
            reverse_feed(line_spacing_ / 2);
            return;
        case 'U':
            sequence_done("half line feed");
            feed_lines(line_spacing_ / 2);
            return;
        case 'W':
        case 'O': attributes_ |= attribute::Bold; return sequence_done("bold");
        case '&': attributes_ &= ~attribute::Bold; return sequence_done("bold off");
        case 'E': attributes_ |= attribute::Underline; return sequence_done("underline");
        case 'R': attributes_ &= ~attribute::Underline; return sequence_done("underline off");
        case 0x08: backspace(Inch120); return sequence_done("backspace 1/120 inch");
        case '9': set_left_margin(x_); return sequence_done("left margin");
        case '0': set_right_margin(x_ + pitch_); return sequence_done("right margin");
        case '1':
            if (std::find(tab_stops_.begin(), tab_stops_.end(), x_) == tab_stops_.end()) {
                tab_stops_.insert(std::upper_bound(tab_stops_.begin(), tab_stops_.end(), x_), x_);
            }
            tabs_set_ = true;
            return sequence_done("set tab stop");
        case '2':
            tab_stops_.clear();
            tabs_set_ = true;
            return sequence_done("clear all tab stops");
        case '8':
            tab_stops_.erase(std::remove(tab_stops_.begin(), tab_stops_.end(), x_), tab_stops_.end());
            return sequence_done("clear tab stop");
        case 0x1A: reset(); return sequence_done("reset");
        case 0x1F:
            if (need(1)) return;
            if (s[1] > 1) pitch_ = (s[1] - 1) * Inch120;
            return sequence_done("character spacing");
        case 0x1E:
            if (need(1)) return;
            if (s[1] > 1) line_spacing_ = (s[1] - 1) * Inch48;
            return sequence_done("line spacing");
        case 0x0C:
            if (need(1)) return;
            if (s[1] > 0) page_length_ = s[1] * line_spacing_;
            set_page_length(page_length_);
            sequence_done("page length");
            feed_lines(0);
            return;
        case 0x09:
            if (need(1)) return;
            x_ = s[1] > 0 ? (s[1] - 1) * pitch_ : 0;
            return sequence_done("absolute tab");
        case 0x0B: {
            if (need(1)) return;
            const int32_t target = s[1] > 0 ? (s[1] - 1) * line_spacing_ : 0;
            sequence_done("absolute vertical tab");
            if (target >= y_) feed_lines(target - y_);
            else reverse_feed(y_ - target);
            return;
        }
        case 0x0D:
            if (need(1)) return;
            if (s[1] == 'P') {
                reset();
                return sequence_done("remote reset");
            }
            return sequence_skipped("unknown");
        default: return skip_listed(DiabloSkipped);
    }
}

}  // namespace ks::paper
