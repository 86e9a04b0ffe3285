// What a cups: port costs the key loop: a full page (66 lines of 80 characters and a form
// feed) sent byte by byte, each byte kept on disk and built into the page, the finished page
// handed to the submitting thread. Drawing and submitting happen on that thread, so they do
// not count here; the print service named is one that is not there, so nothing is printed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/posix/printing/cups_channel.h"
#include "settings/settings_file.h"

namespace {

std::string full_page_bytes() {
    std::string text;
    for (int r = 0; r < 66; ++r) {
        for (int c = 0; c < 80; ++c) text += static_cast<char>('!' + (r * 7 + c) % 90);
        text += "\r\n";
    }
    return text + "\f";
}

void BM_CupsPortKeyPathPerPage(benchmark::State& state) {
    char dir[] = "/tmp/keystrike-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    setenv("CUPS_SERVER", (std::string(dir) + "/no-service.sock").c_str(), 1);
    const std::string page = full_page_bytes();
    // The pages kept at the end are no news here.
    std::fflush(stderr);
    const int saved_stderr = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    {
        ks::posix::cups::CupsSettings settings;
        settings.options.paper = ks::paper::PaperSize{};
        ks::posix::cups::CupsChannel channel("Bench", ks::paper::Profile::Plain, settings, dir, ks::SettingsFileName);
        for (auto _ : state) {
            for (char c : page) benchmark::DoNotOptimize(channel.take(static_cast<uint8_t>(c)));
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    }
    std::fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    ::close(saved_stderr);
    ::close(null);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    unsetenv("CUPS_SERVER");
}
BENCHMARK(BM_CupsPortKeyPathPerPage)->Unit(benchmark::kMicrosecond);

}  // namespace
