/*
 * Feeds bytes through a pipe into an ncurses screen that draws to /dev/null, then decodes them as
 * keys on the same thread; call decode() only if ok().
 */
#include "posix/pipe_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <clocale>

namespace ks::posix::test {

PipeTerminal::PipeTerminal(const char* term) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (pipe(fds_) != 0) return;
    // Room for the longest input a test writes at once (terminal strings of any length).
    fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);
    in_ = fdopen(fds_[0], "r");
    out_ = std::fopen("/dev/null", "w");
    screen_ = newterm(term, out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    traits_ = prepare_input(stdscr, term);
}

PipeTerminal::~PipeTerminal() {
    // endwin() still writes to out_, so the screen goes before its streams.
    if (screen_ != nullptr) {
        endwin();
        delscreen(screen_);
    }
    // This also closes fds_[0], leaving only the write end to close by hand.
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (fds_[1] >= 0) ::close(fds_[1]);
}

std::vector<DecodedInput> PipeTerminal::decode(std::string_view bytes) {
    // Nothing reads until this returns, so input beyond the pipe's capacity would block forever.
    if (!bytes.empty() && ::write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return {};
    CursesInput input(stdscr);
    KeyDecoder decoder(input, traits_);
    std::vector<DecodedInput> keys;
    while (auto key = decoder.next()) keys.push_back(*key);
    return keys;
}

}  // namespace ks::posix::test
