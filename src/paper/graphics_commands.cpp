// The graphics commands of ESC/P: bit images in columns of pins (ESC *, ESC K, L, Y, Z, their
// densities by ESC ?, the 9-pin ESC ^) and the raster graphics of ESC/P2 (ESC .). Their data
// goes into the page as dots at the head's position; the head then stands at the image's right
// end. What a profile's printer does not have is passed over with its data, and named.
#include <algorithm>
#include <string>

#include "paper/bit_image.h"
#include "paper/page_model.h"

namespace ks::paper {

namespace {

// The commands that name a density for ESC K, L, Y and Z, in the order of image_modes_.
constexpr std::string_view ReassignableCommands = "KLYZ";

// A position of ESC/P2 raster graphics, in 1/3600 inch, in page units (to the nearest one
// where 1/3600 inch steps do not fall on one).
int32_t raster_units(uint8_t n) { return std::max(1, (n * UnitsPerInch + 1800) / 3600); }

}  // namespace

bool Interpreter::twenty_four_pins() const { return profile_ == Profile::Epson24; }

bool Interpreter::graphics_escape() {
    const std::vector<uint8_t>& s = sequence_;
    const size_t n = s.size();
    switch (s[0]) {
        case 'K':
        case 'L':
        case 'Y':
        case 'Z': {
            if (n < 3) return true;
            const uint8_t m = image_modes_[ReassignableCommands.find(static_cast<char>(s[0]))];
            start_column_image(bit_image_density(m, twenty_four_pins()), s[1] | (s[2] << 8),
                               unknown_density_bytes_per_column(m), "bit-image graphics");
            return true;
        }
        case '*':
            if (n < 4) return true;
            start_column_image(bit_image_density(s[1], twenty_four_pins()), s[2] | (s[3] << 8),
                               unknown_density_bytes_per_column(s[1]), "bit-image graphics");
            return true;
        case '^':
            if (n < 4) return true;
            start_column_image(twenty_four_pins() ? std::nullopt : nine_pin_density(s[1]), s[2] | (s[3] << 8), 2,
                               "9-pin graphics");
            return true;
        case '?': {
            if (n < 3) return true;
            const size_t which = ReassignableCommands.find(static_cast<char>(s[1]));
            if (which != std::string_view::npos && bit_image_density(s[2], twenty_four_pins())) {
                image_modes_[which] = s[2];
                sequence_done("graphics density");
            } else {
                warn(sequence_offset_, describe_sequence() + " (graphics density) ignored: no such command or density");
                state_ = State::Text;
            }
            return true;
        }
        case '.':
            if (n < 7) return true;
            start_raster_image();
            return true;
        default: return false;
    }
}

void Interpreter::start_column_image(const std::optional<BitImageDensity>& density, int32_t columns,
                                     size_t unknown_bytes_per_column, std::string_view meaning) {
    if (!density) {
        // A density (or a command) this printer does not have: its data is passed over, not
        // printed as text.
        const uint8_t c = sequence_[0];
        const uint8_t m =
            c == '*' || c == '^' ? sequence_[1] : image_modes_[ReassignableCommands.find(static_cast<char>(c))];
        std::string what = c == '^' ? "not on a 24-pin printer (the epson profile knows it)"
                                    : "density " + std::to_string(m) + " unknown";
        if (c != '^' && bit_image_density(m, !twenty_four_pins())) {
            what += twenty_four_pins() ? " (the epson profile knows it)" : " (the epson24 profile knows it)";
        }
        warn(sequence_offset_, describe_sequence() + " (" + std::string(meaning) + ") skipped: " + what);
        const size_t bytes = columns * unknown_bytes_per_column;
        state_ = bytes > 0 ? State::Skip : State::Text;
        skip_ = bytes;
        return;
    }
    sequence_done(meaning);
    if (columns == 0) return;
    BitImage image;
    image.x = x_;
    image.y = y_;
    image.columns = columns_before_margin(density->dot_width, columns);
    dots_.start_columns(std::move(image), columns, *density);
    state_ = State::Graphics;
}

// ESC . c v h m nL nH: m rows of nL + 256 nH dots, v/3600 inch apart down and h/3600 across,
// raw (c 0) or run-length compressed (c 1); TIFF mode (c 2) has commands of its own.
void Interpreter::start_raster_image() {
    const std::vector<uint8_t>& s = sequence_;
    const uint8_t compression = s[1];
    const int32_t columns = s[5] | (s[6] << 8);
    if (compression == 2) return start_tiff_image();
    if (compression > 2) {
        // ESC/P2 knows modes 0 to 2 (its manual has no delta-row mode).
        warn(sequence_offset_, describe_sequence() + " (raster graphics) compression " + std::to_string(compression) +
                                   " unknown: its data reads as text");
        state_ = State::Text;
        return;
    }
    sequence_done("raster graphics");
    if (columns == 0 || s[4] == 0) return;
    BitImage image;
    image.x = x_;
    image.y = y_;
    image.rows = s[4];
    // An image of no columns reads its data and prints nothing.
    if (raster_dot_size(image)) image.columns = columns_before_margin(image.dot_width, columns);
    dots_.start_raster(std::move(image), columns, compression == 1);
    state_ = State::Graphics;
}

// ESC . 2 v h m nL nH: TIFF mode, its data binary commands up to <EXIT> (bit_image.h), the
// rows from the head's line down.
void Interpreter::start_tiff_image() {
    sequence_done("raster graphics");
    BitImage image;
    image.x = x_;
    image.y = y_;
    int32_t max_rows = 0;
    if (raster_dot_size(image)) {
        // As wide as the line has room for, as deep as the page: the data says where it inks.
        image.columns = std::min(std::max(0, line_end() - x_) / image.dot_width, 1 << 15);
        max_rows = std::min(std::max(0, page_length_ - y_) / image.dot_height, 1 << 15);
        // However fine the dots, a picture holds at most 16 MB of them.
        const int32_t stride = (image.columns + 7) / 8;
        if (stride > 0) max_rows = std::min(max_rows, (16 << 20) / stride);
    }
    dots_.start_tiff(std::move(image), max_rows);
    state_ = State::Graphics;
}

// The dot size of ESC . (v and h, its bytes 2 and 3) into image; false, with the warning,
// when the image prints nothing: a 9-pin printer, or a dot size of 0.
bool Interpreter::raster_dot_size(BitImage& image) {
    const std::vector<uint8_t>& s = sequence_;
    if (!twenty_four_pins()) {
        warn(sequence_offset_, describe_sequence() +
                                   " (raster graphics) skipped: ESC/P2, not on a 9-pin printer (the epson24 profile "
                                   "knows it)");
        return false;
    }
    if (s[2] == 0 || s[3] == 0) {
        warn(sequence_offset_, describe_sequence() + " (raster graphics) has no dot size: its data is skipped");
        return false;
    }
    image.dot_width = raster_units(s[3]);
    image.dot_height = raster_units(s[2]);
    return true;
}

int32_t Interpreter::columns_before_margin(int32_t dot_width, int32_t columns) {
    // The printer drops the dots that would pass the right margin.
    const int32_t room = std::max(0, line_end() - x_) / dot_width;
    if (room >= columns) return columns;
    warn(sequence_offset_, describe_sequence() + ": " + std::to_string(columns - room) + " of " +
                               std::to_string(columns) + " dot columns past the right margin dropped");
    return room;
}

void Interpreter::graphics_done() {
    const bool tiff = dots_.tiff();
    const int32_t moved = dots_.rows_moved();
    BitImage image = dots_.take();
    state_ = State::Text;
    if (tiff) {
        // TIFF mode leaves the head where it started across and <MOVY>'s rows down.
        const int32_t down = moved * image.dot_height;
        if (image.columns > 0 && image.rows > 0 &&
            std::any_of(image.bits.begin(), image.bits.end(), [](uint8_t b) { return b != 0; })) {
            add_dot_image(pages_.back().images, std::move(image));
        }
        if (down > 0) feed_lines(down);
        return;
    }
    if (image.columns <= 0 || image.rows <= 0) return;
    x_ = image.right();
    // A band without a dot (a blank strip of a picture) only moves the head.
    if (std::all_of(image.bits.begin(), image.bits.end(), [](uint8_t b) { return b == 0; })) return;
    const Box& sheet = options_.area.sheet;
    const char* where = image.bottom() > sheet.bottom ? "below"
                        : image.y < sheet.top         ? "above"
                        : image.x < sheet.left        ? "left of"
                        : image.right() > sheet.right ? "right of"
                                                      : nullptr;
    if (where) {
        const int32_t line = image.y / (line_spacing_ > 0 ? line_spacing_ : Lpi6) + 1;
        warn(sequence_offset_,
             "line " + std::to_string(line) + ", column " + std::to_string(image.x / Cpi10 + 1) +
                 ": a bit image reaches " + where + " the sheet (kept in the page, not on paper)",
             Warning::Kind::OffSheet);
    }
    add_dot_image(pages_.back().images, std::move(image));
}

}  // namespace ks::paper
