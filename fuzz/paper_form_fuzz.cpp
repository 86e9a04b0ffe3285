// Any file as the PDF form of the paper: it is refused with a reason or drawn under a page,
// never a crash (poppler may give no page for a page number it counted).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "paper/page_model.h"
#include "paper/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ks::paper;
    static const std::string path = "/tmp/ks-paper-form-fuzz-" + std::to_string(getpid()) + ".pdf";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    RenderOptions options;
    options.form_path = path;
    std::string why;
    const Interpreter paper = interpret(Profile::Epson,
                                        "Name:\x1b$\x40\x01"
                                        "Ada\r\n\fsecond sheet\f");
    if (auto writer = PdfWriter::to_memory(options, why)) {
        for (const Page& page : paper.pages()) writer->add_page(page);
        if (!writer->close(why) && why.empty()) std::abort();
    } else if (why.empty()) {
        std::fprintf(stderr, "a form refused without a reason\n");
        std::abort();
    }
    (void)printable_area(options);
    return 0;
}
