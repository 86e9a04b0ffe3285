#include "paper/paper_support.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ks::paper::test {

InkMap png_ink(const std::string& png_path, double dpi, int columns, int rows, double origin_x_pt, double origin_y_pt) {
    InkMap map(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '?'));
    cairo_surface_t* image = cairo_image_surface_create_from_png(png_path.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return map;
    }
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const double cell_w = dpi / 10;
    const double cell_h = dpi / 6;
    const double x0 = origin_x_pt * dpi / 72;
    const double y0 = origin_y_pt * dpi / 72;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The cell without its outermost pixel, so that antialiasing of a neighbour is not ink.
            const int left = static_cast<int>(std::ceil(x0 + c * cell_w)) + 1;
            const int right = static_cast<int>(std::floor(x0 + (c + 1) * cell_w)) - 1;
            const int top = static_cast<int>(std::ceil(y0 + r * cell_h)) + 1;
            const int bottom = static_cast<int>(std::floor(y0 + (r + 1) * cell_h)) - 1;
            int dark = 0;
            for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
                for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
                    const uint32_t p = row[x];
                    const int luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
                    if (luma < 128) ++dark;
                }
            }
            map[r][c] = dark >= 3 ? '#' : '.';
        }
    }
    cairo_surface_destroy(image);
    return map;
}

InkMap model_ink(const Page& page, int columns, int rows) {
    InkMap map(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), '.'));
    for (const Strike& s : page.strikes) {
        const int r = s.y / Lpi6;
        const int c = s.x / Cpi10;
        const bool ink = s.glyph != ' ' || (s.attributes & attribute::Underline);
        if (ink && r < rows && c < columns) map[r][c] = '#';
    }
    return map;
}

std::string show(const InkMap& map) {
    std::string out = "\n";
    for (const std::string& row : map) out += row + "\n";
    return out;
}

std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

std::string paper_tool(const posix::test::TempDir& dir, const std::string& args, int* status) {
    return run("cd '" + dir.path() + "' && '" + posix::test::binary_path("keystrike-paper") + "' " + args + " 2>&1",
               status);
}

bool have_tool(const std::string& name) {
    int status = 0;
    run("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

std::vector<Word> words(const std::string& pdf) {
    int status = -1;
    const std::string html = run("pdftotext -bbox '" + pdf + "' -", &status);
    std::vector<Word> out;
    int page = 0;
    for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
        if (html.compare(at, 5, "<page") == 0) ++page;
        if (html.compare(at, 5, "<word") != 0) continue;
        auto number = [&](const char* name) {
            const size_t p = html.find(name, at);
            return std::atof(html.c_str() + p + std::string(name).size() + 2);
        };
        Word w;
        w.x_min = number("xMin");
        w.y_min = number("yMin");
        w.x_max = number("xMax");
        w.page = page;
        const size_t open = html.find('>', at) + 1;
        w.text = html.substr(open, html.find('<', open) - open);
        out.push_back(w);
    }
    return out;
}

const Word* find(const std::vector<Word>& all, const std::string& text) {
    for (const Word& w : all) {
        if (w.text == text) return &w;
    }
    return nullptr;
}

}  // namespace ks::paper::test
