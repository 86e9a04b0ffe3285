// Printer-command texts of any bytes: '<' with digits, '<' without, bytes of every value. The
// bytes they stand for fit in as many bytes as the text has (the output buffer is exactly that
// long, so AddressSanitizer sees any write past it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "typing/printer_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 255) return 0;
    const auto text = std::make_unique<uint8_t[]>(size);
    std::memcpy(text.get(), data, size);
    const auto out = std::make_unique<uint8_t[]>(size);
    const uint8_t n = ks::parse_command_text(text.get(), static_cast<uint8_t>(size), out.get());
    if (n > size) {
        std::fprintf(stderr, "invariant broken: more bytes than the text has\n");
        std::abort();
    }
    return 0;
}
