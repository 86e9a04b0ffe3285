// The terminal session: ncurses on the controlling terminal in raw mode on the alternate
// screen, with Alt-sends-Esc, modifyOtherKeys and the application keypad turned on, and every
// one of them put back by close(). ncurses sets the terminal up and reads the keys; the screen
// is drawn by TerminalScreen.
#pragma once

#include <curses.h>
#include <termios.h>

#include <string>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/terminal_keys.h"

namespace ks::posix {

// ncurses' input from a window, without waiting: the keys it decoded, and bytes (UTF-8 is
// left to the key decoder).
class CursesInput final : public InputSource {
public:
    explicit CursesInput(WINDOW* window) : window_(window) {}
    // The extra key sequences (terminal_keys.h) are taught to ncurses later: before the first
    // input is read from the terminal at input_fd, or at teach_keys(), whichever comes first.
    // Until then an empty check costs one more system call (FIONREAD).
    CursesInput(WINDOW* window, int input_fd, TerminalFamily family)
        : window_(window), input_fd_(input_fd), keys_untaught_(true), family_(family) {}
    InputEvent next(bool in_sequence) override;
    // Teaches the key sequences now if they are not yet (the program is about to sleep).
    void teach_keys();

private:
    WINDOW* window_;
    int input_fd_ = -1;
    bool keys_untaught_ = false;
    TerminalFamily family_ = TerminalFamily::Xterm;
};

class Terminal {
public:
    Terminal() = default;
    ~Terminal() { close(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Starts the session on standard input and output; false when they are not a terminal
    // that ncurses can drive (a message is on stderr).
    bool open();
    // Clears the screen, leaves the cursor at the bottom left (where the terminal has no
    // alternate screen, that is what stays) and restores the terminal; does nothing when it is
    // not open. Safe to call twice.
    void close();
    bool is_open() const { return screen_ != nullptr; }
    // For a stop (SIGTSTP): the terminal as close() leaves it, the session kept; resume() sets
    // the terminal up again and draws the whole screen at the next refresh.
    void suspend();
    void resume();

    // Where the screen is drawn (TerminalScreen writes it itself from the terminal database):
    // -1 when the terminal is not open.
    int output_fd() const { return screen_ != nullptr ? 1 : -1; }
    int input_fd() const { return 0; }
    TerminalTraits traits() const { return traits_; }
    // The Linux console can tell NumLock's state; elsewhere it is taken as on.
    bool read_num_lock() const;
    CursesInput& input() { return input_; }

    // While keys are held back (the terminal is too small to show the program), Ctrl+C is the
    // terminal's interrupt key and ends the program by SIGINT; off, every key is the program's.
    void set_interrupt_key(bool on);
    // Takes up a size change that the terminal has reported but ncurses has not yet seen (it
    // sees one only when input is read); true when the size changed.
    bool follow_size();
    // The terminal's window title (OSC 2), outside the program's screen; empty: the title the
    // terminal had before (its title stack), as at close().
    void set_title(const std::string& title);

private:
    // The program's modes and keypad off again.
    void modes_off();

    SCREEN* screen_ = nullptr;
    // Keys are read from a pad that nothing is drawn in: ncurses refreshes no pad when it reads,
    // so it never writes its own idea of the screen over the program's.
    WINDOW* input_window_ = nullptr;
    CursesInput input_{nullptr};
    TerminalTraits traits_;
    bool linux_console_ = false;
    bool interrupt_key_ = false;
    termios program_modes_{};  // the raw modes, while the interrupt key is on
    bool kitty_keys_ = false;
    bool suspended_ = false;
    bool title_pushed_ = false;  // the terminal's own title is on its title stack
};

// Whether TERM names a terminal the program can draw on (known to the terminal database and
// able to move the cursor). If not, error is the line to show: what is wrong and what is needed.
bool usable_terminal_type(const char* term, std::string& error);

// Sets up ncurses input on the current screen the way the program reads keys (raw, keypad,
// the extra key sequences unless keys_later, a short Esc delay) and says what the terminal's
// keys are like. erase: the tty's erase character (VERASE) as the shell left it, 0 when
// unknown. Shared by the terminal session and the key decoding tests, which run ncurses on a
// pipe.
TerminalTraits prepare_input(WINDOW* window, const char* term, uint8_t erase = 0, bool keys_later = false);

// The Esc delay: how long a lone Esc waits for the rest of a sequence.
inline constexpr int EscDelayMs = 25;

}  // namespace ks::posix
