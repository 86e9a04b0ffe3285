// What the paper's benchmarks measure alike: a stream through the interpreter, one page to a
// PDF in memory and to a PNG file, on a paper named as --paper-size names it.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "paper/page_model.h"
#include "paper/render.h"

namespace ks::paper::bench {

inline RenderOptions on_paper(const char* name) {
    RenderOptions options;
    std::string why;
    options.paper = parse_paper_size(name, why);
    return options;
}

// The stream read whole, once an iteration; the bytes a second.
inline void measure_interpret(benchmark::State& state, Profile profile, const std::string& stream) {
    for (auto _ : state) {
        Interpreter paper(profile);
        paper.feed(stream);
        paper.finish();
        benchmark::DoNotOptimize(paper.pages().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// A PDF of the one page; its size in the counter "bytes".
inline void measure_pdf(benchmark::State& state, const Page& page, const RenderOptions& options) {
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

// The page as a 150 dpi PNG in a folder of its own, removed afterwards.
inline void measure_png(benchmark::State& state, const Page& page, RenderOptions options) {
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

}  // namespace ks::paper::bench
