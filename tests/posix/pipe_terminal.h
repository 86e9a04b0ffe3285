// ncurses on a pipe: a terminal of any TERM whose input a test writes, decoded by the same
// setup and decoder that the keystrike binary uses.
#pragma once

#include <curses.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/terminal.h"

namespace ks::posix::test {

class PipeTerminal {
public:
    explicit PipeTerminal(const char* term);
    ~PipeTerminal();
    PipeTerminal(const PipeTerminal&) = delete;
    PipeTerminal& operator=(const PipeTerminal&) = delete;

    bool ok() const { return screen_ != nullptr; }
    // Writes the bytes as the terminal would send them and decodes all of them.
    std::vector<DecodedInput> decode(std::string_view bytes);

private:
    int fds_[2] = {-1, -1};
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    SCREEN* screen_ = nullptr;
    TerminalTraits traits_;
};

}  // namespace ks::posix::test
