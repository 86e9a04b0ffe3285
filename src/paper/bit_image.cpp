// The interpreter's bit images: ESC K, L, Y, Z and ESC * in the densities of 9- and 24-pin
// printers, ESC ^ (nine pins), and ESC/P2's raster graphics ESC . (plain or run-length).
#include <algorithm>
#include <span>
#include <string>

#include "paper/page_model.h"

namespace ks::paper {

namespace {

struct Density {
    uint8_t m;
    int32_t dot_width;   // units from one column to the next
    int32_t dot_height;  // units from one pin to the next
    int32_t rows;        // pins a column
};
// 9-pin: 8 pins 1/72 inch apart, at 60, 120, 120, 240, 80, 72, 90 and 144 dots an inch.
constexpr Density NinePin[] = {{0, 36, 30, 8}, {1, 18, 30, 8}, {2, 18, 30, 8}, {3, 9, 30, 8},
                               {4, 27, 30, 8}, {5, 30, 30, 8}, {6, 24, 30, 8}, {7, 15, 30, 8}};
// 24-pin: 8 dots 1/60 inch apart, or 24 dots 1/180 apart at 60, 120, 90, 180 and 360 an inch.
constexpr Density TwentyFourPin[] = {{0, 36, 36, 8},   {1, 18, 36, 8},   {2, 18, 36, 8},   {3, 9, 36, 8},
                                     {4, 27, 36, 8},   {6, 24, 36, 8},   {32, 36, 12, 24}, {33, 18, 12, 24},
                                     {38, 24, 12, 24}, {39, 12, 12, 24}, {40, 6, 12, 24}};

}  // namespace

void Interpreter::bit_image_command() {
    const std::vector<uint8_t>& s = sequence_;
    const uint8_t c = s[0];
    const bool p2 = profile_ == Profile::Epson24;
    auto need = [&](size_t count) { return s.size() < 1 + count; };
    auto skip = [&](size_t count, std::string_view meaning) {
        sequence_skipped(meaning);
        if (count > 0) {
            state_ = State::Skip;
            skip_ = count;
        }
    };
    if (c == '^') {
        // ESC ^ m n1 n2: nine pins, two bytes a column (the ninth pin in the second's top bit).
        if (need(3)) return;
        const int32_t columns = s[2] | (s[3] << 8);
        if (p2 || s[1] > 1) return skip(static_cast<size_t>(columns) * 2, "9-pin graphics: no such density");
        sequence_done("9-pin graphics");
        return start_image(ImageData::NinePin, s[1] ? 18 : 36, 30, columns, 9);
    }
    if (c == '.') {
        // ESC . c v h m nL nH: m rows of nL + 256 nH dots, v/3600 and h/3600 inch apart.
        if (need(6)) return;
        const int32_t columns = s[5] | (s[6] << 8);
        const size_t bytes = static_cast<size_t>(s[4]) * ((columns + 7) / 8);
        const bool exact = (s[2] * UnitsPerInch) % 3600 == 0 && (s[3] * UnitsPerInch) % 3600 == 0;
        if (!p2) return sequence_skipped("raster graphics");
        if (s[1] > 1 || !exact || s[2] == 0 || s[3] == 0) {
            return skip(s[1] == 0 ? bytes : 0, "raster graphics: compression or density not emulated");
        }
        sequence_done("raster graphics");
        return start_image(s[1] == 1 ? ImageData::RasterRle : ImageData::Raster, s[3] * UnitsPerInch / 3600,
                           s[2] * UnitsPerInch / 3600, columns, s[4]);
    }
    // ESC K, L, Y, Z n1 n2 are ESC * 0, 1, 2, 3 n1 n2.
    uint8_t m = 0;
    int32_t columns = 0;
    if (c == '*') {
        if (need(3)) return;
        m = s[1];
        columns = s[2] | (s[3] << 8);
    } else {
        if (need(2)) return;
        m = c == 'K' ? 0 : c == 'L' ? 1 : c == 'Y' ? 2 : 3;
        columns = s[1] | (s[2] << 8);
    }
    const std::span<const Density> densities = p2 ? std::span<const Density>(TwentyFourPin) : NinePin;
    const auto density = std::find_if(densities.begin(), densities.end(), [&](const Density& d) { return d.m == m; });
    if (density == densities.end()) {
        const size_t per_column = m >= 64 ? 6 : m >= 32 ? 3 : 1;
        return skip(static_cast<size_t>(columns) * per_column, "bit-image graphics: no such density");
    }
    sequence_done("bit-image graphics");
    start_image(ImageData::Columns, density->dot_width, density->dot_height, columns, density->rows);
}

void Interpreter::start_image(ImageData format, int32_t dot_width, int32_t dot_height, int32_t columns, int32_t rows) {
    image_ = BitImage{x_, y_, dot_width, dot_height, columns, rows, {}};
    image_.bits.assign(image_.stride() * static_cast<size_t>(rows), 0);
    image_format_ = format;
    image_at_ = 0;
    image_bytes_ = format == ImageData::Columns   ? static_cast<size_t>(columns) * (rows / 8)
                   : format == ImageData::NinePin ? static_cast<size_t>(columns) * 2
                                                  : image_.bits.size();
    rle_literal_ = 0;
    rle_repeat_ = -1;
    if (image_bytes_ == 0) return image_done();
    state_ = State::Image;
}

void Interpreter::image_byte(uint8_t byte) {
    auto put = [&](uint8_t b) {
        if (image_at_ >= image_bytes_) return;
        switch (image_format_) {
            case ImageData::Columns: {
                // A column's bytes top to bottom, each byte's top bit its top pin.
                const int32_t per_column = image_.rows / 8;
                const int32_t column = static_cast<int32_t>(image_at_ / per_column);
                const int32_t first_row = static_cast<int32_t>(image_at_ % per_column) * 8;
                for (int k = 0; k < 8; ++k) {
                    if (b & (0x80 >> k)) image_.set(column, first_row + k);
                }
                break;
            }
            case ImageData::NinePin: {
                const int32_t column = static_cast<int32_t>(image_at_ / 2);
                if (image_at_ % 2 == 0) {
                    for (int k = 0; k < 8; ++k) {
                        if (b & (0x80 >> k)) image_.set(column, k);
                    }
                } else if (b & 0x80) {
                    image_.set(column, 8);
                }
                break;
            }
            case ImageData::Raster:
            case ImageData::RasterRle: image_.bits[image_at_] = b; break;
        }
        ++image_at_;
    };
    if (image_format_ != ImageData::RasterRle) {
        put(byte);
    } else if (rle_literal_ > 0) {
        put(byte);
        --rle_literal_;
    } else if (rle_repeat_ == 0) {
        for (int i = 0; i < rle_count_; ++i) put(byte);
        rle_repeat_ = -1;
    } else if (byte < 128) {
        rle_literal_ = byte + 1;  // that many bytes as they are
    } else {
        rle_count_ = 257 - byte;  // the next byte that many times
        rle_repeat_ = 0;
    }
    if (image_at_ >= image_bytes_) image_done();
}

void Interpreter::image_done() {
    state_ = State::Text;
    const int32_t width = image_.columns * image_.dot_width;
    const bool inked = std::any_of(image_.bits.begin(), image_.bits.end(), [](uint8_t b) { return b != 0; });
    if (inked) {
        const Box& sheet = options_.area.sheet;
        if (image_.x + width > sheet.right || image_.y + image_.rows * image_.dot_height > sheet.bottom ||
            image_.y < sheet.top || image_.x < sheet.left) {
            const int32_t line = y_ / (line_spacing_ > 0 ? line_spacing_ : Lpi6) + 1;
            warn(offset_,
                 "line " + std::to_string(line) + ", column " + std::to_string(x_ / Cpi10 + 1) +
                     ": a bit image reaches off the sheet (kept in the page, not on paper)",
                 Warning::Kind::OffSheet);
        }
        pages_.back().images.push_back(std::move(image_));
    }
    image_ = BitImage{};
    x_ = std::min(x_ + width, MaxLineUnits);
}

}  // namespace ks::paper
