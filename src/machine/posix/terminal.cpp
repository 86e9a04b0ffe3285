#include "machine/posix/terminal.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/posix/terminal_keys.h"

namespace ks::posix {

namespace {

// Alt sends Esc (xterm's metaSendsEscape and altSendsEscape, saved first and restored at the
// end), modifyOtherKeys level 1 (reset to the terminal's own setting at the end).
constexpr char ModesOn[] = "\033[?1036;1039s\033[?1036h\033[?1039h\033[>4;1m";
constexpr char ModesOff[] = "\033[>4m\033[?1036;1039r";
// The application keypad; for terminals whose database has no keypad-transmit string.
constexpr char KeypadOn[] = "\033=";
constexpr char KeypadOff[] = "\033>";
// Kitty's keyboard protocol, level 1 (pushed, and popped at the end): Ctrl+Enter, Ctrl+H and
// Ctrl+Backspace, Ctrl+- and the keypad's cursor keys come as keys of their own, and Esc
// without the Esc delay. Sent only where TERM names a terminal that speaks it: elsewhere CSI u
// may mean restore-cursor.
constexpr char KittyKeysOn[] = "\033[>1u";
constexpr char KittyKeysOff[] = "\033[<u";

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool speaks_kitty_keys(const char* term) {
    return term != nullptr && (starts_with(term, "xterm-kitty") || starts_with(term, "foot"));
}

// ncurses needs a UTF-8 locale to draw the CP437 glyphs and read typed characters.
void choose_locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

TerminalTraits prepare_input(WINDOW* window, const char* term) {
    raw();
    noecho();
    nonl();
    keypad(window, TRUE);
    meta(window, TRUE);
    set_escdelay(EscDelayMs);
    wtimeout(window, 0);
    const TerminalFamily family = terminal_family(term);
    define_terminal_keys(family);

    TerminalTraits traits;
    if (family == TerminalFamily::LinuxConsole) traits.keypad_forms = TerminalTraits::KeypadForms::NumLockAsTold;
    const char* kbs = tigetstr(const_cast<char*>("kbs"));
    if (kbs != nullptr && kbs != reinterpret_cast<const char*>(-1) && std::strlen(kbs) == 1) {
        traits.backspace_byte = static_cast<uint8_t>(kbs[0]);
    }
    return traits;
}

bool Terminal::open() {
    if (!isatty(0) || !isatty(1)) {
        std::fputs("keystrike: standard input and output must be a terminal\n", stderr);
        return false;
    }
    choose_locale();
    const char* term = std::getenv("TERM");
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        std::fprintf(stderr, "keystrike: cannot use the terminal type '%s'\n", term ? term : "");
        return false;
    }
    set_term(screen_);
    linux_console_ = term != nullptr && starts_with(term, "linux");
    traits_ = prepare_input(stdscr, term);
    traits_.num_lock = read_num_lock();
    input_ = CursesInput(stdscr);
    curs_set(1);
    wrefresh(stdscr);
    write_raw(ModesOn);
    kitty_keys_ = speaks_kitty_keys(term);
    if (kitty_keys_) write_raw(KittyKeysOn);
    const char* smkx = tigetstr(const_cast<char*>("smkx"));
    if (smkx == nullptr || smkx == reinterpret_cast<const char*>(-1)) write_raw(KeypadOn);
    return true;
}

void Terminal::close() {
    if (screen_ == nullptr) return;
    const char* smkx = tigetstr(const_cast<char*>("smkx"));
    if (smkx == nullptr || smkx == reinterpret_cast<const char*>(-1)) write_raw(KeypadOff);
    if (kitty_keys_) write_raw(KittyKeysOff);
    write_raw(ModesOff);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

bool Terminal::read_num_lock() const {
    if (!linux_console_) return true;
    char leds = 0;
    if (ioctl(input_fd(), KDGKBLED, &leds) != 0) return true;
    return (leds & K_NUMLOCK) != 0;
}

void Terminal::write_raw(const char* bytes) const {
    std::fflush(stdout);
    size_t left = std::strlen(bytes);
    while (left > 0) {
        const ssize_t n = ::write(1, bytes, left);
        if (n <= 0) return;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

InputEvent CursesInput::next(bool in_sequence) {
    wtimeout(window_, in_sequence ? EscDelayMs : 0);
    // Bytes, not wget_wch's characters: the decoder reads UTF-8 itself, so that a byte that
    // is not UTF-8 is dropped alone rather than with the input after it.
    const int r = wgetch(window_);
    if (in_sequence) wtimeout(window_, 0);
    if (r == ERR) return {};
    if (r >= KEY_MIN) return {InputEvent::Kind::Key, static_cast<uint32_t>(r)};
    return {InputEvent::Kind::Char, static_cast<uint32_t>(r & 0xFF)};
}

}  // namespace ks::posix
