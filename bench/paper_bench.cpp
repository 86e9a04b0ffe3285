// How fast the paper works: the interpreter over mixed text and commands, and a full page
// (66 lines of 80 characters) drawn to PDF and to a 150 dpi PNG; the PDF's size per page.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "paper/page_model.h"
#include "paper/render.h"

namespace {

using namespace ks::paper;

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

RenderOptions a4() {
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size("a4", why);
    return options;
}

void BM_InterpretMixedStream(benchmark::State& state) {
    const std::string stream = mixed_stream(4 << 20);
    for (auto _ : state) {
        Interpreter paper(Profile::Epson);
        paper.feed(stream);
        paper.finish();
        benchmark::DoNotOptimize(paper.pages().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_InterpretMixedStream)->Unit(benchmark::kMillisecond);

void BM_FullPageToPdf(benchmark::State& state) {
    const Page page = full_page();
    const RenderOptions options = a4();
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

void BM_FullPageToPdfAlone(benchmark::State& state) {
    const Page page = full_page();
    const RenderOptions options = a4();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string why;
        auto writer = PdfWriter::to_memory(options, why);
        writer->add_page(page);
        writer->close(why);
        bytes = writer->buffer().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullPageToPdfAlone)->Unit(benchmark::kMillisecond);

void BM_FullPageToPng150(benchmark::State& state) {
    const Page page = full_page();
    RenderOptions options = a4();
    options.dpi = 150;
    char dir[] = "/tmp/keystrike-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string path = std::string(dir) + "/page.png";
    for (auto _ : state) {
        std::string why;
        benchmark::DoNotOptimize(render_png({&page, 1}, options, path, why));
    }
    unlink(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_FullPageToPng150)->Unit(benchmark::kMillisecond);

}  // namespace
