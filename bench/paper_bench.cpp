// How fast the paper works: the interpreter over mixed text and commands, and a full page
// (66 lines of 80 characters) drawn to PDF and to a 150 dpi PNG; the PDF's size per page.
#include <benchmark/benchmark.h>

#include <string>

#include "paper_measure.h"

namespace {

using namespace ks::paper;
using namespace ks::paper::bench;

// A letter's worth of text with what a typewriter session sends: returns, line feeds, head
// moves by blank and backspace, attribute switches and now and then a command with data.
std::string mixed_stream(size_t bytes) {
    std::string out;
    int line = 0;
    while (out.size() < bytes) {
        out +=
            "\x1b"
            "E";
        out += "Dear Sir, ";
        out +=
            "\x1b"
            "F";
        for (int i = 0; i < 12; ++i) out += "word \b ";
        out +=
            "under\b\b\b\b\b_____ \x1b-1marked\x1b-0 \x0f"
            "small\x12 \xc9\xcd\xbb";
        if (++line % 20 == 0)
            out += std::string(
                "\x1b"
                "K\x04\x00\x01\x02\x03\x04",
                8);
        out += "\r\n";
        if (line % 66 == 0) out += "\f";
    }
    return out;
}

Page full_page() {
    std::string text;
    for (int r = 0; r < 66; ++r) {
        for (int c = 0; c < 80; ++c) text += static_cast<char>('!' + (r * 7 + c) % 90);
        text += "\r\n";
    }
    return interpret(Profile::Plain, text).pages().front();
}

void BM_InterpretMixedStream(benchmark::State& state) {
    measure_interpret(state, Profile::Epson, mixed_stream(4 << 20));
}
BENCHMARK(BM_InterpretMixedStream)->Unit(benchmark::kMillisecond);

void BM_FullPageToPdf(benchmark::State& state) {
    const Page page = full_page();
    const RenderOptions options = on_paper("a4");
    size_t bytes = 0;
    constexpr int Pages = 10;
    for (auto _ : state) {
        std::string why;
        auto writer = PdfWriter::to_memory(options, why);
        for (int i = 0; i < Pages; ++i) writer->add_page(page);
        writer->close(why);
        bytes = writer->buffer().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * Pages);
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / Pages;
}
BENCHMARK(BM_FullPageToPdf)->Unit(benchmark::kMillisecond);

void BM_FullPageToPdfAlone(benchmark::State& state) { measure_pdf(state, full_page(), on_paper("a4")); }
BENCHMARK(BM_FullPageToPdfAlone)->Unit(benchmark::kMillisecond);

void BM_FullPageToPng150(benchmark::State& state) { measure_png(state, full_page(), on_paper("a4")); }
BENCHMARK(BM_FullPageToPng150)->Unit(benchmark::kMillisecond);

}  // namespace
