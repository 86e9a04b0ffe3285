#include "machine/posix/terminal/terminal.h"

#include <langinfo.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "machine/posix/os/signals.h"
#include "machine/posix/os/wait.h"
#include "machine/posix/terminal/terminal_keys.h"
#include "machine/posix/terminal/terminfo_writer.h"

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

// Straight to the terminal, after what ncurses has written (a signal is no reason to leave the
// modes half set).
void write_raw(const char* bytes) { write_all(1, bytes, std::strlen(bytes)); }

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool speaks_kitty_keys(const char* term) {
    return term != nullptr && (starts_with(term, "xterm-kitty") || starts_with(term, "foot"));
}

// ncurses needs a UTF-8 locale to draw the CP437 glyphs and read typed characters. Only the
// character type is taken from the environment: nothing else the program does depends on the
// locale (its messages are English, its numbers and times its own), and each further category
// is files to read at start-up.
void choose_locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

TerminalTraits prepare_input(WINDOW* window, const char* term, uint8_t erase, bool keys_later) {
    raw();
    noecho();
    nonl();
    keypad(window, TRUE);
    meta(window, TRUE);
    set_escdelay(EscDelayMs);
    wtimeout(window, 0);
    const TerminalFamily family = terminal_family(term);
    if (!keys_later) define_terminal_keys(family);

    TerminalTraits traits;
    if (family == TerminalFamily::LinuxConsole) traits.keypad_forms = TerminalTraits::KeypadForms::NumLockAsTold;
    const char* kbs = tigetstr(const_cast<char*>("kbs"));
    if (kbs != nullptr && kbs != reinterpret_cast<const char*>(-1) && std::strlen(kbs) == 1) {
        traits.kbs_byte = static_cast<uint8_t>(kbs[0]);
        traits.backspace_byte = traits.kbs_byte;
    }
    const char* kmous = terminfo_string("kmous");
    traits.mouse_sgr = kmous != nullptr && std::strcmp(kmous, "\033[<") == 0;
    // A terminal set to send ^H for Backspace says so with stty erase ^H, whatever its
    // database entry says.
    if (erase == 0x08) traits.backspace_byte = 0x08;
    return traits;
}

bool Terminal::open() {
    if (!isatty(0) || !isatty(1)) {
        std::fputs("keystrike: standard input and output must be a terminal\n", stderr);
        return false;
    }
    choose_locale();
    termios shell_settings{};
    const bool have_settings = tcgetattr(0, &shell_settings) == 0;
    const char* term = std::getenv("TERM");
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        std::fprintf(stderr, "keystrike: cannot use the terminal type '%s'\n", term ? term : "");
        return false;
    }
    set_term(screen_);
    // A size change ends the program's waits as the other signals do (ncurses' handler still
    // records it).
    wake_on_signal(SIGWINCH);
    linux_console_ = term != nullptr && starts_with(term, "linux");
    // The 440 key sequences cost more than the rest of the start-up before the title: they are
    // taught once a key has come or the program first waits for one.
    input_window_ = newpad(1, 1);
    if (input_window_ == nullptr) {
        std::fputs("keystrike: cannot set up the terminal\n", stderr);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        return false;
    }
    traits_ = prepare_input(input_window_, term, have_settings ? shell_settings.c_cc[VERASE] : 0, true);
    traits_.num_lock = read_num_lock();
    input_ = CursesInput(input_window_, input_fd(), terminal_family(term));
    kitty_keys_ = speaks_kitty_keys(term);
    // The first refresh takes the terminal (the alternate screen, cleared); the program's screen
    // is drawn after it.
    suspended_ = true;
    resume();
    // What a fault that cannot wait for close() writes before the process ends: the modes
    // off, the keypad back, the cursor shown, the normal screen back.
    std::string restore = kitty_keys_ ? KittyKeysOff : "";
    restore += ModesOff;
    restore += terminfo_string("smkx") != nullptr ? "" : KeypadOff;
    for (const char* name : {"rmkx", "cnorm", "sgr0", "rmcup"}) {
        if (const char* s = terminfo_string(name)) restore += s;
    }
    set_fault_restore(restore.data(), restore.size(), have_settings ? &shell_settings : nullptr);
    return true;
}

void Terminal::set_title(const std::string& title) {
    if (screen_ == nullptr) return;
    if (title.empty()) {
        if (title_pushed_) write_raw("\x1b[23;0t");  // the title from before, off the stack
        title_pushed_ = false;
        return;
    }
    if (!title_pushed_) write_raw("\x1b[22;0t");  // the terminal's own title, onto its stack
    title_pushed_ = true;
    // Only printable text between the OSC and its end: nothing in it can end the sequence.
    std::string text;
    for (char c : title) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    write_raw(("\x1b]2;" + text + "\x07").c_str());
}

void Terminal::suspend() {
    if (screen_ == nullptr || suspended_) return;
    set_interrupt_key(false);
    // The program's own shutdown clears the screen and puts the cursor on the last row; the
    // terminal's last row is the bottom, whatever its size. ncurses has drawn nothing, so it
    // is told to clear (from the normal pen the screen leaves set), and the cursor is shown.
    if (const char* sgr0 = terminfo_string("sgr0")) write_raw(sgr0);
    werase(stdscr);
    clearok(curscr, TRUE);
    wmove(stdscr, LINES - 1, 0);
    wrefresh(stdscr);
    if (const char* cnorm = terminfo_string("cnorm")) write_raw(cnorm);
    modes_off();
    endwin();
    suspended_ = true;
}

void Terminal::resume() {
    if (screen_ == nullptr || !suspended_) return;
    suspended_ = false;
    // The refresh takes the terminal back (the alternate screen, raw mode, cleared); the screen
    // is then drawn afresh.
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    write_raw(ModesOn);
    if (kitty_keys_) write_raw(KittyKeysOn);
    if (terminfo_string("smkx") == nullptr) write_raw(KeypadOn);
}

void Terminal::close() {
    if (screen_ == nullptr) return;
    set_title({});
    suspend();
    set_fault_restore("", 0, nullptr);
    delwin(input_window_);
    input_window_ = nullptr;
    delscreen(screen_);
    screen_ = nullptr;
    suspended_ = false;
}

void Terminal::modes_off() {
    if (terminfo_string("smkx") == nullptr) write_raw(KeypadOff);
    if (kitty_keys_) write_raw(KittyKeysOff);
    write_raw(ModesOff);
}

void Terminal::set_interrupt_key(bool on) {
    if (screen_ == nullptr || on == interrupt_key_) return;
    if (on) {
        if (tcgetattr(input_fd(), &program_modes_) != 0) return;
        termios modes = program_modes_;
        modes.c_lflag |= ISIG;
        modes.c_cc[VINTR] = 0x03;  // Ctrl+C
        modes.c_cc[VQUIT] = _POSIX_VDISABLE;
        modes.c_cc[VSUSP] = _POSIX_VDISABLE;
        if (tcsetattr(input_fd(), TCSANOW, &modes) != 0) return;
    } else {
        tcsetattr(input_fd(), TCSANOW, &program_modes_);
    }
    interrupt_key_ = on;
}

bool Terminal::follow_size() {
    if (screen_ == nullptr) return false;
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
    if (size.ws_row == LINES && size.ws_col == COLS) return false;
    resizeterm(size.ws_row, size.ws_col);
    return true;
}

bool Terminal::read_num_lock() const {
    if (!linux_console_) return true;
    char leds = 0;
    if (ioctl(input_fd(), KDGKBLED, &leds) != 0) return true;
    return (leds & K_NUMLOCK) != 0;
}

void CursesInput::teach_keys() {
    if (!keys_untaught_) return;
    keys_untaught_ = false;
    define_terminal_keys(family_);
}

InputEvent CursesInput::next(bool in_sequence) {
    // ncurses reads the terminal a byte at a time as it needs one, so while nothing is waiting
    // there, nothing has been read that the key sequences would decode differently.
    if (keys_untaught_) {
        int waiting = 0;
        if (ioctl(input_fd_, FIONREAD, &waiting) != 0 || waiting > 0) teach_keys();
    }
    wtimeout(window_, in_sequence ? EscDelayMs : 0);
    // Bytes, not wget_wch's characters: the decoder reads UTF-8 itself, so that a byte that
    // is not UTF-8 is dropped alone rather than with the input after it.
    const int r = wgetch(window_);
    if (in_sequence) wtimeout(window_, 0);
    if (r == ERR) return {};
    if (r >= KEY_MIN) return {InputEvent::Kind::Key, static_cast<uint32_t>(r)};
    return {InputEvent::Kind::Char, static_cast<uint32_t>(r & 0xFF)};
}

bool usable_terminal_type(const char* term, std::string& error) {
    constexpr const char* Needed =
        "Keystrike needs TERM to name a terminal that can move the cursor, such as "
        "xterm-256color, screen-256color or linux";
    if (term == nullptr || *term == '\0') {
        error = std::string("TERM is not set; ") + Needed;
        return false;
    }
    int status = 0;
    if (setupterm(term, 1, &status) != OK) {
        error = std::string("TERM=") + term + " is not in the terminal database (terminfo); " + Needed;
        return false;
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    const bool moves_cursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!moves_cursor) {
        error = std::string("TERM=") + term + " cannot move the cursor; " + Needed;
        return false;
    }
    return true;
}

}  // namespace ks::posix
