// The terminal input decoder, for every terminal type the program supports: byte 0 chooses the
// TERM, the rest arrives as the terminal's input and is decoded through ncurses and the
// program's decoder to PC key words. Nothing may crash or read out of bounds.
#include <array>
#include <cstdint>
#include <string_view>

#include "posix/pipe_terminal.h"

namespace {

constexpr std::array<const char*, 8> Terms = {
    "xterm-256color", "xterm", "tmux-256color", "screen", "screen-256color", "linux", "rxvt-unicode-256color", "vt220",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    ks::posix::test::PipeTerminal terminal(Terms[data[0] % Terms.size()]);
    if (!terminal.ok()) return 0;
    (void)terminal.decode(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
