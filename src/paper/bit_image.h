// Bit images: the dots that the graphics commands of ESC/P put on the page (column graphics of
// 8, 9 and 24 pins, ESC/P2 raster graphics), kept as rows of dots at exact positions, and the
// readers that turn a command's data bytes into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ks::paper {

// A block of dots laid on the page: rows of columns, one bit a dot, the most significant bit
// of each byte the leftmost. The dot in column c of row r fills the cell whose top-left corner
// is (x + c * dot_width, y + r * dot_height), in page units (see page_model.h).
struct BitImage {
    int32_t x = 0;
    int32_t y = 0;
    int32_t dot_width = 0;
    int32_t dot_height = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint8_t> bits;  // rows * stride() bytes

    size_t stride() const { return (static_cast<size_t>(columns) + 7) / 8; }
    bool dot(int32_t column, int32_t row) const { return (bits[row * stride() + column / 8] >> (7 - column % 8)) & 1; }
    int32_t right() const { return x + columns * dot_width; }
    int32_t bottom() const { return y + rows * dot_height; }
    bool operator==(const BitImage&) const = default;
};

// A piece of an image that goes out as one stencil: columns [column, column + width) and rows
// [row, row + height), its top-left corner at (x, y) in page units. column is a multiple of 8,
// so that a tile's rows start on a byte of the image's.
struct DotTile {
    int32_t column = 0;
    int32_t row = 0;
    int32_t width = 0;
    int32_t height = 0;
    double x = 0;
    double y = 0;
};
// The tiles an image is drawn in, none for an empty one: pieces of at most 16384 dots a side
// (cairo's image surfaces hold at most 32767 pixels a side; PDF viewers have limits too).
std::vector<DotTile> dot_tiles(const BitImage& image);

// Adds an image to a page's list: onto the last one when it continues it directly below (the
// next band or raster rows of one picture), so that a picture stays one image.
void add_dot_image(std::vector<BitImage>& images, BitImage image);

// A density of ESC * (and of ESC K, L, Y, Z through ESC ?): the dots' pitch across and down,
// how many pins a column has and how many bytes carry it, and whether the head can fire one
// pin in two columns running (in the high-speed densities it cannot: the second dot is not
// printed).
struct BitImageDensity {
    int32_t dot_width = 0;   // page units
    int32_t dot_height = 0;  // page units
    uint8_t dots_per_column = 8;
    uint8_t bytes_per_column = 1;
    bool adjacent_dots = true;
};

// The density of ESC * m on a 9-pin or a 24-pin printer, per Epson's tables; nothing for a
// density that printer does not know.
std::optional<BitImageDensity> bit_image_density(uint8_t m, bool twenty_four_pins);
// ESC ^ m: 9-dot columns of two bytes (the second byte's top bit is the ninth dot), m 0 for
// 60 dpi and 1 for 120 dpi.
std::optional<BitImageDensity> nine_pin_density(uint8_t m);
// How many data bytes follow ESC * m nL nH for a density no table knows, so that they are
// skipped rather than printed as text: ESC/P sizes a column by the density's range.
size_t unknown_density_bytes_per_column(uint8_t m);

// The data of one graphics command as its bytes arrive. Column graphics fill the image column
// by column; raster graphics (ESC .) row by row, raw or run-length compressed. Columns past
// the image's width (beyond the right margin) are read and dropped.
class DotReader {
public:
    // columns columns of density; image carries the position and the kept width.
    void start_columns(BitImage image, int32_t columns, const BitImageDensity& density);
    // rows rows of columns dots, each row ceil(columns / 8) bytes; rle: TIFF-like runs (a
    // count byte n below 128 is followed by n + 1 bytes as they are, from 128 on by one byte
    // to repeat 257 - n times).
    void start_raster(BitImage image, int32_t columns, bool rle);
    // ESC/P2's TIFF mode (ESC . 2): the data is binary commands until <EXIT>. <XFER> n sends
    // n bytes of a row compressed as start_raster's runs, at the position in the row; <MOVX>
    // moves along the row (signed, in dots or by <MOVXBYTE> in bytes), <MOVY> down by rows,
    // <CR> back to the row's start, <COLR> chooses the ink: only black (0) is printed.
    // image carries the position, the dot size and the kept width; rows grow as they are
    // written, up to max_rows.
    void start_tiff(BitImage image, int32_t max_rows);
    // Reads one data byte; true when the command's data is complete.
    bool feed(uint8_t byte);
    bool tiff() const { return kind_ == Kind::Tiff; }
    // TIFF mode: the rows <MOVY> moved down, in all.
    int32_t rows_moved() const { return tiff_row_; }
    // The data bytes still to come, before decompression; for column graphics exact.
    size_t pending() const { return total_ - done_; }
    // The image as far as it was read, and the reader idle again.
    BitImage take();

private:
    void column_byte(uint8_t byte);
    void raster_byte(uint8_t byte);
    template <typename Emit>
    void run_length(uint8_t byte, Emit emit);
    bool tiff_byte(uint8_t byte);
    void tiff_command();
    void tiff_dots(uint8_t byte);

    enum class Kind : uint8_t { Columns, Raster, Tiff };
    Kind kind_ = Kind::Columns;
    BitImage image_;
    BitImageDensity density_;
    size_t total_ = 0;  // bytes of data, decompressed
    size_t done_ = 0;
    size_t row_bytes_ = 0;          // raster: bytes of a row as sent
    std::vector<uint8_t> printed_;  // the column before, as printed (adjacent dots)
    bool rle_ = false;
    int rle_literal_ = 0;  // literal bytes still to come in this run
    int rle_repeat_ = -1;  // >= 0: the count of a repeat run whose byte comes next
    // TIFF mode: the command being read and its parameter bytes, the data bytes of an <XFER>
    // still to come, the position (dot and row), the unit of <MOVX>, the ink.
    uint8_t tiff_command_ = 0;
    int tiff_parameters_ = 0;      // parameter bytes still to come
    bool tiff_extension_ = false;  // a second-group parameter of continued bytes
    std::vector<uint8_t> tiff_value_;
    size_t tiff_data_ = 0;
    int32_t tiff_x_ = 0;
    int32_t tiff_row_ = 0;
    int32_t tiff_max_rows_ = 0;
    int32_t tiff_unit_ = 1;
    bool tiff_black_ = true;
};

}  // namespace ks::paper
