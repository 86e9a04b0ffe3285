#include "paper/text_grid.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <map>
#include <vector>

namespace ks::paper {

namespace {

struct Marker {
    uint8_t bit;
    char letter;
};
constexpr std::array<Marker, 6> Markers = {{
    {attribute::Bold, 'B'},
    {attribute::DoubleStrike, 'D'},
    {attribute::Italic, 'I'},
    {attribute::Underline, 'U'},
    {attribute::Condensed, 'C'},
    {attribute::DoubleWidth, 'W'},
}};

std::string label(const std::string& text) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%9s|", text.c_str());
    return buffer;
}

// One text line: its cells, each with its strikes in the order they were struck.
void write_line(std::string& out, int32_t y, const std::vector<const Strike*>& strikes) {
    int32_t width = strikes.front()->width;
    for (const Strike* s : strikes) width = std::min(width, s->width);
    if (width <= 0) width = Cpi10;
    std::map<int32_t, std::vector<const Strike*>> cells;
    const bool proportional = std::any_of(strikes.begin(), strikes.end(),
                                          [](const Strike* s) { return s->attributes & attribute::Proportional; });
    if (proportional) {
        // Characters of their own widths: one cell each from the left, in the order they lie,
        // and a blank cell for each 1/12 inch of space between them.
        std::vector<const Strike*> sorted = strikes;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Strike* a, const Strike* b) { return a->x < b->x; });
        int32_t column = sorted.front()->x / (UnitsPerInch / 12);
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0 && sorted[i]->x != sorted[i - 1]->x) {
                const int32_t gap = sorted[i]->x - sorted[i - 1]->x - sorted[i - 1]->width;
                column += 1 + std::max(0, (gap + UnitsPerInch / 24) / (UnitsPerInch / 12));
            }
            cells[column].push_back(sorted[i]);
        }
    } else {
        for (const Strike* s : strikes) cells[s->x / width].push_back(s);
    }
    size_t depth = 0;
    for (const auto& [column, list] : cells) depth = std::max(depth, list.size());

    std::string name = std::to_string(y);
    if (proportional) name += " p";
    else if (width != Cpi10) name += " w" + std::to_string(width);
    for (size_t layer = 0; layer < depth; ++layer) {
        std::string row = label(layer == 0 ? name : "");
        int32_t at = 0;
        for (const auto& [column, list] : cells) {
            if (layer >= list.size()) continue;
            row.append(static_cast<size_t>(column - at), ' ');
            append_utf8(row, list[layer]->glyph);
            at = column + 1;
        }
        out += row;
        out += '\n';
    }
    for (const Marker& m : Markers) {
        std::string row = label(std::string(1, m.letter));
        bool any = false;
        int32_t at = 0;
        for (const auto& [column, list] : cells) {
            if (!(list.front()->attributes & m.bit)) continue;
            row.append(static_cast<size_t>(column - at), ' ');
            row += '^';
            at = column + 1;
            any = true;
        }
        if (any) out += row + '\n';
    }
}

// The page's bit images, one row each: where it lies, its size in dots and units, and how many
// of its dots are inked; an image small enough to read follows with its dots, a row of '#'
// (a dot) and '.' for each of its rows.
constexpr int32_t ShownColumns = 132;
constexpr int32_t ShownRows = 48;

void write_images(std::string& out, const Page& page) {
    for (const BitImage& image : page.images) {
        size_t inked = 0;
        for (const uint8_t byte : image.bits) inked += static_cast<size_t>(std::popcount(byte));
        out += label(std::to_string(image.y) + " dots") + "x " + std::to_string(image.x) + ", " +
               std::to_string(image.columns) + " x " + std::to_string(image.rows) + " of " +
               std::to_string(image.dot_width) + " x " + std::to_string(image.dot_height) + ", " +
               std::to_string(inked) + " inked\n";
        if (image.columns > ShownColumns || image.rows > ShownRows) continue;
        for (int32_t row = 0; row < image.rows; ++row) {
            std::string dots = label("");
            for (int32_t column = 0; column < image.columns; ++column) dots += image.dot(column, row) ? '#' : '.';
            out += dots + '\n';
        }
    }
}

}  // namespace

std::string utf8_glyph(char16_t glyph) {
    std::string out;
    append_utf8(out, glyph);
    return out;
}

std::string text_grid_page(const Page& page, size_t index) {
    std::string out = "== page " + std::to_string(index + 1) + " (length " + std::to_string(page.length) + ") ==\n";
    std::map<int32_t, std::vector<const Strike*>> lines;
    for (const Strike& s : page.strikes) lines[s.y].push_back(&s);
    for (const auto& [y, strikes] : lines) write_line(out, y, strikes);
    write_images(out, page);
    return out;
}

std::string text_grid_warnings(std::span<const Warning> warnings) {
    std::string out;
    for (const Warning& w : warnings) {
        out += "! page " + std::to_string(w.page + 1) + ", byte " + std::to_string(w.offset) + ": " + w.text + '\n';
    }
    return out;
}

std::string text_grid(std::span<const Page> pages, std::span<const Warning> warnings) {
    std::string out;
    for (size_t p = 0; p < pages.size(); ++p) out += text_grid_page(pages[p], p);
    return out + text_grid_warnings(warnings);
}

}  // namespace ks::paper
