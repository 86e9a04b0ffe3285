// How fast bit images go: a page of 9-pin ESC * bands and a page of 360 dpi ESC/P2 raster
// graphics, each read by the interpreter and drawn to PDF and to a 150 dpi PNG; the PDF's size.
#include <benchmark/benchmark.h>

#include <string>

#include "paper_measure.h"

namespace {

using namespace ks::paper;
using namespace ks::paper::bench;

// A picture of rings, so that the data is neither blank nor all ink.
bool ink(int x, int y) { return ((x - 1000) * (x - 1000) + (y - 1400) * (y - 1400)) / 9000 % 3 == 0; }

// 8 inches by 10 of ESC * 1 (120 x 72 dpi): 95 bands of 960 columns, 8/72 inch apart.
std::string nine_pin_page() {
    std::string out =
        "\x1b@\x1b"
        "3\x18";
    constexpr int Columns = 960;
    for (int band = 0; band < 95; ++band) {
        out += std::string("\x1b*\x01", 3) + static_cast<char>(Columns & 0xFF) + static_cast<char>(Columns >> 8);
        for (int c = 0; c < Columns; ++c) {
            uint8_t column = 0;
            for (int pin = 0; pin < 8; ++pin) {
                if (ink(c * 3, (band * 8 + pin) * 5)) column |= static_cast<uint8_t>(0x80 >> pin);
            }
            out += static_cast<char>(column);
        }
        out += "\r\n";
    }
    return out + "\f";
}

// Bytes as ESC . 1 sends them: runs of one byte as a count and the byte, the rest literally.
std::string run_length(const std::string& row) {
    std::string out;
    size_t i = 0;
    while (i < row.size()) {
        size_t run = 1;
        while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out += static_cast<char>(257 - run);
            out += row[i];
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < row.size() && literal < 128 &&
               (i + literal + 1 >= row.size() || row[i + literal] != row[i + literal + 1])) {
            ++literal;
        }
        out += static_cast<char>(literal - 1);
        out.append(row, i, literal);
        i += literal;
    }
    return out;
}

// 8 inches by 10 at 360 dpi for the 24-pin profile: 150 bands of 24 rows of 2880 dots, each
// band fed 24/360 inch (ESC J 12) below the last.
std::string raster_page() {
    std::string out = std::string("\x1b@\x1b(G\x01\x00\x01", 8);
    constexpr int Columns = 2880;
    constexpr int Rows = 24;
    for (int band = 0; band < 150; ++band) {
        std::string rows;
        for (int r = 0; r < Rows; ++r) {
            std::string row(Columns / 8, '\0');
            for (int c = 0; c < Columns; ++c) {
                if (ink(c, band * Rows + r)) row[c / 8] = static_cast<char>(row[c / 8] | (0x80 >> (c % 8)));
            }
            rows += row;
        }
        out += std::string("\x1b.\x01\x0a\x0a", 5) + static_cast<char>(Rows) + static_cast<char>(Columns & 0xFF) +
               static_cast<char>(Columns >> 8) + run_length(rows) + "\r\x1bJ\x0c";
    }
    return out + "\f";
}

Page page_of(Profile profile, const std::string& stream) { return interpret(profile, stream).pages().front(); }

void BM_InterpretNinePinImagePage(benchmark::State& state) {
    measure_interpret(state, Profile::Epson, nine_pin_page());
}
BENCHMARK(BM_InterpretNinePinImagePage)->Unit(benchmark::kMillisecond);

void BM_InterpretRasterPage(benchmark::State& state) { measure_interpret(state, Profile::Epson24, raster_page()); }
BENCHMARK(BM_InterpretRasterPage)->Unit(benchmark::kMillisecond);

void BM_NinePinImagePageToPdf(benchmark::State& state) {
    measure_pdf(state, page_of(Profile::Epson, nine_pin_page()), on_paper("letter"));
}
BENCHMARK(BM_NinePinImagePageToPdf)->Unit(benchmark::kMillisecond);

void BM_RasterPageToPdf(benchmark::State& state) {
    measure_pdf(state, page_of(Profile::Epson24, raster_page()), on_paper("letter"));
}
BENCHMARK(BM_RasterPageToPdf)->Unit(benchmark::kMillisecond);

void BM_RasterPageToPng150(benchmark::State& state) {
    measure_png(state, page_of(Profile::Epson24, raster_page()), on_paper("letter"));
}
BENCHMARK(BM_RasterPageToPng150)->Unit(benchmark::kMillisecond);

}  // namespace
