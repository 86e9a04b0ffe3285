#include "paper/bit_image.h"

#include <algorithm>
#include <array>
#include <span>

#include "paper/page_model.h"

namespace ks::paper {

namespace {

// Dot pitches, in page units.
constexpr int32_t Dpi(int32_t dots_per_inch) { return UnitsPerInch / dots_per_inch; }
static_assert(UnitsPerInch % 360 == 0 && UnitsPerInch % 144 == 0 && UnitsPerInch % 80 == 0);

struct DensityRow {
    uint8_t m;
    int32_t across_dpi;
    int32_t down_dpi;
    uint8_t pins;
    bool adjacent_dots;
};

// clang-format off
// ESC * m on a 9-pin printer (the FX and LX family): 8-pin columns, 1/72 inch apart down.
constexpr std::array<DensityRow, 8> NinePin = {{
    // m  across  down  pins  adjacent dots
    {0,    60,    72,    8,   true},   // single density
    {1,   120,    72,    8,   true},   // double density
    {2,   120,    72,    8,   false},  // high-speed double density
    {3,   240,    72,    8,   false},  // quadruple density
    {4,    80,    72,    8,   true},   // CRT I
    {5,    72,    72,    8,   true},   // plotter (1:1)
    {6,    90,    72,    8,   true},   // CRT II
    {7,   144,    72,    8,   true},   // double-density plotter
}};
// ESC * m on a 24-pin printer (the LQ family, ESC/P2).
constexpr std::array<DensityRow, 11> TwentyFourPin = {{
    // m  across  down  pins  adjacent dots
    {0,    60,    60,    8,   true},
    {1,   120,    60,    8,   true},
    {2,   120,    60,    8,   false},
    {3,   240,    60,    8,   false},
    {4,    80,    60,    8,   true},
    {6,    90,    60,    8,   true},
    {32,   60,   180,   24,   true},
    {33,  120,   180,   24,   true},
    {38,   90,   180,   24,   true},
    {39,  180,   180,   24,   true},
    {40,  360,   180,   24,   false},
}};
// clang-format on

BitImageDensity density_of(const DensityRow& row) {
    return BitImageDensity{Dpi(row.across_dpi), Dpi(row.down_dpi), row.pins, static_cast<uint8_t>(row.pins / 8),
                           row.adjacent_dots};
}

}  // namespace

std::vector<DotTile> dot_tiles(const BitImage& image) {
    constexpr int32_t TileDots = 16384;
    std::vector<DotTile> tiles;
    if (image.columns <= 0 || image.rows <= 0 || image.dot_width <= 0 || image.dot_height <= 0) return tiles;
    for (int32_t row = 0; row < image.rows; row += TileDots) {
        for (int32_t column = 0; column < image.columns; column += TileDots) {
            tiles.push_back(DotTile{column, row, std::min(TileDots, image.columns - column),
                                    std::min(TileDots, image.rows - row),
                                    image.x + static_cast<double>(column) * image.dot_width,
                                    image.y + static_cast<double>(row) * image.dot_height});
        }
    }
    return tiles;
}

std::optional<BitImageDensity> bit_image_density(uint8_t m, bool twenty_four_pins) {
    const std::span<const DensityRow> table = twenty_four_pins ? std::span<const DensityRow>(TwentyFourPin) : NinePin;
    for (const DensityRow& row : table) {
        if (row.m == m) return density_of(row);
    }
    return std::nullopt;
}

std::optional<BitImageDensity> nine_pin_density(uint8_t m) {
    if (m > 1) return std::nullopt;
    return BitImageDensity{m == 0 ? Dpi(60) : Dpi(120), Dpi(72), 9, 2, true};
}

size_t unknown_density_bytes_per_column(uint8_t m) { return m >= 64 ? 6 : m >= 32 ? 3 : 1; }

void add_dot_image(std::vector<BitImage>& images, BitImage image) {
    if (image.columns <= 0 || image.rows <= 0) return;
    if (!images.empty()) {
        BitImage& last = images.back();
        if (last.x == image.x && last.bottom() == image.y && last.columns == image.columns &&
            last.dot_width == image.dot_width && last.dot_height == image.dot_height) {
            last.bits.insert(last.bits.end(), image.bits.begin(), image.bits.end());
            last.rows += image.rows;
            return;
        }
    }
    images.push_back(std::move(image));
}

void DotReader::start_columns(BitImage image, int32_t columns, const BitImageDensity& density) {
    kind_ = Kind::Columns;
    density_ = density;
    image.dot_width = density.dot_width;
    image.dot_height = density.dot_height;
    image.rows = density.dots_per_column;
    image.columns = std::clamp(image.columns, 0, columns);
    image.bits.assign(image.stride() * image.rows, 0);
    image_ = std::move(image);
    total_ = static_cast<size_t>(columns) * density.bytes_per_column;
    done_ = 0;
    printed_.assign(density.bytes_per_column, 0);
}

void DotReader::start_raster(BitImage image, int32_t columns, bool rle) {
    kind_ = Kind::Raster;
    image.columns = std::clamp(image.columns, 0, columns);
    image.bits.assign(image.stride() * image.rows, 0);
    image_ = std::move(image);
    row_bytes_ = (static_cast<size_t>(columns) + 7) / 8;
    total_ = row_bytes_ * static_cast<size_t>(image_.rows);
    done_ = 0;
    rle_ = rle;
    rle_literal_ = 0;
    rle_repeat_ = -1;
}

void DotReader::start_tiff(BitImage image, int32_t max_rows) {
    kind_ = Kind::Tiff;
    image.rows = 0;
    image.bits.clear();
    image_ = std::move(image);
    total_ = done_ = 0;
    rle_literal_ = 0;
    rle_repeat_ = -1;
    tiff_parameters_ = 0;
    tiff_extension_ = false;
    tiff_data_ = 0;
    tiff_x_ = 0;
    tiff_row_ = 0;
    tiff_max_rows_ = std::max(0, max_rows);
    tiff_unit_ = 1;
    tiff_black_ = true;
}

// One byte of ESC . 1's run-length code (TIFF mode's <XFER> data too): a count byte, then the
// literal bytes or the one repeated byte it announces, each byte of dots given to emit.
template <typename Emit>
void DotReader::run_length(uint8_t byte, Emit emit) {
    if (rle_repeat_ >= 0) {
        for (int i = 0; i < rle_repeat_; ++i) emit(byte);
        rle_repeat_ = -1;
    } else if (rle_literal_ > 0) {
        emit(byte);
        --rle_literal_;
    } else if (byte < 128) {
        rle_literal_ = byte + 1;
    } else {
        rle_repeat_ = 257 - byte;
    }
}

bool DotReader::feed(uint8_t byte) {
    if (kind_ == Kind::Tiff) return tiff_byte(byte);
    if (kind_ == Kind::Columns) {
        column_byte(byte);
        return done_ >= total_;
    }
    if (rle_) {
        run_length(byte, [this](uint8_t dots) { raster_byte(dots); });
    } else {
        raster_byte(byte);
    }
    return done_ >= total_;
}

void DotReader::column_byte(uint8_t byte) {
    const size_t column = done_ / density_.bytes_per_column;
    const size_t k = done_ % density_.bytes_per_column;
    ++done_;
    if (!density_.adjacent_dots) {
        // The head fires a pin at most every other column: a dot right of a printed one is not.
        byte &= static_cast<uint8_t>(~printed_[k]);
        printed_[k] = byte;
    }
    if (column >= static_cast<size_t>(image_.columns)) return;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (column % 8));
    const size_t stride = image_.stride();
    for (int b = 0; b < 8; ++b) {
        const size_t row = k * 8 + b;
        if (row >= density_.dots_per_column) break;
        if (byte & (0x80 >> b)) image_.bits[row * stride + column / 8] |= bit;
    }
}

void DotReader::raster_byte(uint8_t byte) {
    if (done_ >= total_) return;  // a repeat run past the image's last byte
    const size_t row = done_ / row_bytes_;
    const size_t k = done_ % row_bytes_;
    ++done_;
    const size_t stride = image_.stride();
    if (k >= stride) return;
    if (k == stride - 1 && image_.columns % 8 != 0) {
        byte &= static_cast<uint8_t>(0xFF00 >> (image_.columns % 8));  // the dots past the kept width
    }
    image_.bits[row * stride + k] = byte;
}

bool DotReader::tiff_byte(uint8_t byte) {
    if (tiff_data_ > 0) {
        // The runs of an <XFER>, as ESC . 1 compresses them, counted in bytes as sent.
        --tiff_data_;
        run_length(byte, [this](uint8_t dots) { tiff_dots(dots); });
        return false;
    }
    if (tiff_extension_) {
        // A second-group parameter goes on while its top bit is set; none is used.
        tiff_extension_ = (byte & 0x80) != 0;
        return false;
    }
    if (tiff_parameters_ > 0) {
        tiff_value_.push_back(byte);
        if (--tiff_parameters_ == 0) tiff_command();
        return false;
    }
    tiff_command_ = byte;
    tiff_value_.clear();
    if ((byte & 0xE0) == 0xE0) {
        // The second group: <CLR> E1h, <CR> E2h, <EXIT> E3h, <MOVXBYTE> E4h, <MOVXDOT> E5h;
        // bit 4 set, a parameter follows.
        tiff_extension_ = (byte & 0x10) != 0;
        switch (byte & 0x0F) {
            case 0x2: tiff_x_ = 0; break;
            case 0x3: return true;
            case 0x4: tiff_unit_ = 8; break;
            case 0x5: tiff_unit_ = 1; break;
            default: break;
        }
        return false;
    }
    // The first group: the command in the top three bits; bit 4 clear, the parameter is the
    // low four bits; set, they count the parameter bytes that follow, least significant first.
    if (byte & 0x10) {
        tiff_parameters_ = byte & 0x0F;
        if (tiff_parameters_ == 0) tiff_command();
    } else {
        tiff_command();
    }
    return false;
}

void DotReader::tiff_command() {
    const uint8_t c = tiff_command_;
    int32_t value = 0;
    bool negative = false;
    if ((c & 0x10) == 0) {
        value = c & 0x0F;
        negative = (c & 0x08) != 0;
        if (negative) value -= 16;
    } else {
        // Up to two bytes carry a value; a longer parameter keeps its first two.
        for (size_t i = 0; i < tiff_value_.size() && i < 2; ++i) value |= tiff_value_[i] << (8 * i);
        const size_t bytes = std::min<size_t>(tiff_value_.size(), 2);
        if (bytes == 1 && value >= 0x80) value -= 0x100;
        if (bytes == 2 && value >= 0x8000) value -= 0x10000;
    }
    switch (c >> 5) {
        case 1: {
            // <XFER>: the count is unsigned.
            const int32_t count = (c & 0x10) == 0 ? (c & 0x0F) : (value & 0xFFFF);
            tiff_data_ = static_cast<size_t>(count);
            rle_literal_ = 0;
            rle_repeat_ = -1;
            break;
        }
        case 2: {
            // <MOVX>: relative, along the row; a move before the row's start is ignored.
            const int64_t x = static_cast<int64_t>(tiff_x_) + static_cast<int64_t>(value) * tiff_unit_;
            if (x >= 0 && x <= image_.columns) tiff_x_ = static_cast<int32_t>(x);
            break;
        }
        case 3: {
            // <MOVY>: down by rows.
            const int32_t rows = (c & 0x10) == 0 ? (c & 0x0F) : (value & 0xFFFF);
            tiff_row_ = std::min(tiff_row_ + rows, tiff_max_rows_);
            break;
        }
        case 4: tiff_black_ = (value & 0x0F) == 0; break;
        default: break;
    }
}

void DotReader::tiff_dots(uint8_t byte) {
    const int32_t x = tiff_x_;
    tiff_x_ = std::min(tiff_x_ + 8, image_.columns);
    if (!tiff_black_ || byte == 0 || tiff_row_ >= tiff_max_rows_) return;
    const size_t stride = image_.stride();
    if (tiff_row_ >= image_.rows) {
        image_.rows = tiff_row_ + 1;
        image_.bits.resize(stride * static_cast<size_t>(image_.rows), 0);
    }
    for (int b = 0; b < 8; ++b) {
        const int32_t column = x + b;
        if (column >= image_.columns) break;
        if (byte & (0x80 >> b)) {
            image_.bits[static_cast<size_t>(tiff_row_) * stride + column / 8] |=
                static_cast<uint8_t>(0x80 >> (column % 8));
        }
    }
}

BitImage DotReader::take() {
    total_ = done_ = 0;
    return std::move(image_);
}

}  // namespace ks::paper
