#include "paper/draw_dots.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace ks::paper {

namespace {

constexpr std::array<uint8_t, 256> reversed_bytes() {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<uint8_t>(r);
    }
    return table;
}
constexpr std::array<uint8_t, 256> Reversed = reversed_bytes();

// The dots of image in [column, column + width) x [row, row + height) as an A1 surface; column
// is a multiple of 8. cairo packs A1 pixels into 32-bit words in the machine's byte order, the
// first pixel in the low bit on a little-endian machine and in the high bit on a big-endian one:
// byte for byte, the image's own bits, reversed on a little-endian machine.
cairo_surface_t* stencil(const BitImage& image, int32_t column, int32_t row, int32_t width, int32_t height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::memset(data, 0, static_cast<size_t>(stride) * height);
    const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = image.bits.data() + static_cast<size_t>(row + y) * image.stride() + column / 8;
        unsigned char* out = data + static_cast<size_t>(y) * stride;
        for (size_t k = 0; k < bytes; ++k)
            out[k] = std::endian::native == std::endian::little ? Reversed[in[k]] : in[k];
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Dots no larger than a pixel, each at its place.
void draw_tile(cairo_t* cr, const BitImage& image, const DotTile& tile) {
    cairo_surface_t* dots = stencil(image, tile.column, tile.row, tile.width, tile.height);
    if (cairo_surface_status(dots) == CAIRO_STATUS_SUCCESS) {
        cairo_save(cr);
        cairo_translate(cr, tile.x, tile.y);
        cairo_scale(cr, image.dot_width, image.dot_height);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(dots);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_mask(cr, pattern);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
    }
    cairo_surface_destroy(dots);
}

// The pixels that a run of cells [start + i * step, start + (i + 1) * step) covers, and by how
// much: for cell i, the pixels first[i] .. first[i + 1] - 1 of shares.
struct Shares {
    std::vector<int32_t> first;
    std::vector<int32_t> pixel;
    std::vector<float> weight;
};

Shares shares(double start, double step, int32_t cells, int32_t pixels) {
    Shares s;
    s.first.reserve(static_cast<size_t>(cells) + 1);
    for (int32_t i = 0; i < cells; ++i) {
        s.first.push_back(static_cast<int32_t>(s.pixel.size()));
        const double a = start + i * step;
        const double b = a + step;
        for (int32_t p = std::max(0, static_cast<int32_t>(std::floor(a))); p < std::min<double>(pixels, b); ++p) {
            const double w = std::min(b, p + 1.0) - std::max(a, static_cast<double>(p));
            if (w <= 0) continue;
            s.pixel.push_back(p);
            s.weight.push_back(static_cast<float>(w));
        }
    }
    s.first.push_back(static_cast<int32_t>(s.pixel.size()));
    return s;
}

// Dots finer than the pixels of an image surface: each pixel takes the share of its area that
// inked dots cover, so that a line of dots thinner than a pixel shows grey rather than not at
// all. The context's matrix is a scale and a shift, as draw_sheet makes it.
void draw_fine(cairo_t* cr, const BitImage& image) {
    cairo_surface_t* target = cairo_get_target(cr);
    const int surface_width = cairo_image_surface_get_width(target);
    const int surface_height = cairo_image_surface_get_height(target);
    double x0 = image.x;
    double y0 = image.y;
    double x1 = image.right();
    double y1 = image.bottom();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int px1 = std::min(surface_width, static_cast<int>(std::ceil(x1)));
    const int py1 = std::min(surface_height, static_cast<int>(std::ceil(y1)));
    if (px1 <= px0 || py1 <= py0) return;
    const int w = px1 - px0;
    const int h = py1 - py0;
    const Shares across = shares(x0 - px0, (x1 - x0) / image.columns, image.columns, w);
    const Shares down = shares(y0 - py0, (y1 - y0) / image.rows, image.rows, h);

    std::vector<float> coverage(static_cast<size_t>(w) * h, 0.0f);
    std::vector<float> line(static_cast<size_t>(w), 0.0f);
    const size_t stride = image.stride();
    for (int32_t r = 0; r < image.rows; ++r) {
        if (down.first[r] == down.first[r + 1]) continue;
        const uint8_t* bits = image.bits.data() + static_cast<size_t>(r) * stride;
        int lo = w;
        int hi = -1;
        for (size_t k = 0; k < stride; ++k) {
            for (int b = 0; bits[k] != 0 && b < 8; ++b) {
                if (!(bits[k] & (0x80 >> b))) continue;
                const size_t c = k * 8 + b;
                for (int32_t i = across.first[c]; i < across.first[c + 1]; ++i) {
                    line[across.pixel[i]] += across.weight[i];
                    lo = std::min(lo, across.pixel[i]);
                    hi = std::max(hi, across.pixel[i]);
                }
            }
        }
        if (hi < lo) continue;
        for (int32_t i = down.first[r]; i < down.first[r + 1]; ++i) {
            float* out = coverage.data() + static_cast<size_t>(down.pixel[i]) * w;
            for (int x = lo; x <= hi; ++x) out[x] += line[x] * down.weight[i];
        }
        std::fill(line.begin() + lo, line.begin() + hi + 1, 0.0f);
    }

    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(mask);
        unsigned char* data = cairo_image_surface_get_data(mask);
        const int mask_stride = cairo_image_surface_get_stride(mask);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float c = std::min(1.0f, coverage[static_cast<size_t>(y) * w + x]);
                data[static_cast<size_t>(y) * mask_stride + x] = static_cast<unsigned char>(std::lround(c * 255));
            }
        }
        cairo_surface_mark_dirty(mask);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_mask_surface(cr, mask, px0, py0);
        cairo_restore(cr);
    }
    cairo_surface_destroy(mask);
}

}  // namespace

void draw_dot_images(cairo_t* cr, const Page& page) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    const bool raster = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    for (const BitImage& image : page.images) {
        const std::vector<DotTile> tiles = dot_tiles(image);
        if (tiles.empty()) continue;
        double w = image.dot_width;
        double h = image.dot_height;
        cairo_user_to_device_distance(cr, &w, &h);
        if (raster && (w < 1 || h < 1) && w > 0 && h > 0) {
            draw_fine(cr, image);
            continue;
        }
        for (const DotTile& tile : tiles) draw_tile(cr, image, tile);
    }
}

}  // namespace ks::paper
