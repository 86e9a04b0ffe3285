// Printer bytes of any kind through every profile of the paper: the first byte picks the
// profile and the sheet, the rest is the stream, fed in pieces whose lengths the data gives.
// Every strike lies within its page, every bit image holds its dots, every page is handed on once, and the text grid of
// each page can be made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "paper/page_model.h"
#include "paper/text_grid.h"

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks::paper;
    if (size < 2) return 0;
    constexpr Profile Profiles[] = {Profile::Plain, Profile::Epson, Profile::Epson24, Profile::Diablo};
    const uint8_t setup = data[0];
    InterpreterOptions options;
    // Letter, A4, a narrow strip and a sheet with wide margins.
    switch ((setup >> 2) & 3) {
        case 0: options.area = printable_area(612, 792); break;
        case 1: options.area = printable_area(595.276, 841.89); break;
        case 2: options.area = printable_area(20, 60); break;
        default: options.area = printable_area(612, 792, {72, 144, 300, 500}, -10, 5); break;
    }
    options.keep_pages = (setup & 0x10) != 0;
    Interpreter paper(Profiles[setup & 3], options);
    size_t handed = 0;
    paper.on_page_finished([&](const Page& page, size_t index) {
        check(index == handed++, "pages are handed on once, in order");
        check(page.length > 0, "a page has a length");
        for (const Strike& s : page.strikes) {
            check(s.y >= 0 && s.y < page.length, "a strike lies within its page's length");
            check(s.x >= 0 && s.width > 0, "a strike has a place and a width");
        }
        for (const BitImage& image : page.images) {
            check(image.columns > 0 && image.rows > 0 && image.dot_width > 0 && image.dot_height > 0,
                  "a bit image has dots of a size");
            check(image.bits.size() == image.stride() * static_cast<size_t>(image.rows), "a bit image holds its dots");
        }
        (void)text_grid_page(page, index);
    });
    std::span<const uint8_t> rest(data + 1, size - 1);
    size_t piece = 1 + (setup >> 5);
    while (!rest.empty()) {
        const size_t n = std::min(piece, rest.size());
        paper.feed(rest.first(n));
        rest = rest.subspan(n);
        piece = piece * 3 % 61 + 1;
    }
    paper.finish();
    check(paper.finished_pages() == handed, "every finished page was handed on");
    check(options.keep_pages ? paper.pages().size() == handed : paper.pages().size() <= 2,
          "pages are kept or dropped as asked");
    (void)text_grid_warnings(paper.warnings());
    return 0;
}
