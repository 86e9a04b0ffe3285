#include "paper/draw_dots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ks::paper {

namespace {

// cairo's image surfaces hold at most 32767 pixels a side: larger images go out in tiles.
constexpr int32_t TileDots = 16384;

// The dots of image in [column, column + width) x [row, row + height) as an A1 surface, whose
// bits run in 32-bit words in the machine's byte order.
cairo_surface_t* stencil(const DotImage& image, int32_t column, int32_t row, int32_t width, int32_t height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::memset(data, 0, static_cast<size_t>(stride) * height);
    const size_t in_stride = image.stride();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = image.bits.data() + static_cast<size_t>(row + y) * in_stride;
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t c = column + x;
            if (!((in[c / 8] >> (7 - c % 8)) & 1)) continue;
            const uint32_t bit = std::endian::native == std::endian::little ? 1u << (x % 32) : 0x80000000u >> (x % 32);
            out[x / 32] |= bit;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void draw_tile(cairo_t* cr, const DotImage& image, int32_t column, int32_t row, int32_t width, int32_t height) {
    cairo_surface_t* dots = stencil(image, column, row, width, height);
    if (cairo_surface_status(dots) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(dots);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, image.x + static_cast<double>(column) * image.dot_width,
                    image.y + static_cast<double>(row) * image.dot_height);
    cairo_scale(cr, image.dot_width, image.dot_height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(dots);
    double w = 1;
    double h = 1;
    cairo_user_to_device_distance(cr, &w, &h);
    const bool raster = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    const bool fine = std::fabs(w) < 1 || std::fabs(h) < 1;
    cairo_pattern_set_filter(pattern, raster && fine ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(dots);
    cairo_restore(cr);
}

}  // namespace

void draw_dot_images(cairo_t* cr, const Page& page) {
    for (const DotImage& image : page.images) {
        if (image.columns <= 0 || image.rows <= 0 || image.dot_width <= 0 || image.dot_height <= 0) continue;
        for (int32_t row = 0; row < image.rows; row += TileDots) {
            for (int32_t column = 0; column < image.columns; column += TileDots) {
                draw_tile(cr, image, column, row, std::min(TileDots, image.columns - column),
                          std::min(TileDots, image.rows - row));
            }
        }
    }
}

}  // namespace ks::paper
