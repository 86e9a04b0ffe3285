#include "machine/posix/posix_machine.h"

#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <csignal>

#include <ctime>

#include "machine/posix/os/signals.h"
#include "machine/posix/os/wait.h"
#include "settings/settings_file.h"

namespace ks::posix {

namespace {

constexpr uint8_t Xon = 0x11;
constexpr uint8_t Xoff = 0x13;

// A standard keyboard BIOS hands enhanced-only keys over in their old form, or not at all.
std::optional<uint16_t> standard_form(uint16_t word) {
    uint8_t scan = static_cast<uint8_t>(word >> 8);
    uint8_t ch = static_cast<uint8_t>(word);
    if (scan == 0xE0) scan = (ch == 0x2F) ? 0x35 : 0x1C;  // keypad / and Enter
    else if (ch == 0xE0 && scan != 0) ch = 0x00;          // grey cursor keys
    if (scan >= 0x85) return std::nullopt;                // F11, F12 and their combinations
    return static_cast<uint16_t>(scan << 8 | ch);
}

// The serial BIOS's test for a port whose printer can take a byte.
constexpr bool serial_ready(SerialStatus s) {
    constexpr uint8_t line = serial_line::HoldingEmpty | serial_line::ShiftEmpty;
    constexpr uint8_t modem = serial_modem::ClearToSend | serial_modem::DataSetReady;
    return (s.line & line) == line && (s.modem & modem) == modem && (s.line & serial_line::TimeOut) == 0;
}

uint32_t hundredths_of_day(DosTime t) { return ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths; }

DosTime local_time_of_day() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return DosTime{static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                   static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                   static_cast<uint8_t>(now.tv_nsec / 10'000'000)};
}

}  // namespace

PosixMachine::PosixMachine(Terminal& terminal, Channels channels, std::string drive_c_root)
    : terminal_(terminal),
      screen_(terminal.output_fd()),
      decoder_(terminal.input(), terminal.traits()),
      channels_(std::move(channels)),
      dos_(std::move(drive_c_root)) {
    num_lock_bit_ = terminal.traits().num_lock ? shift_flags::NumLock : 0;
    shift_ = num_lock_bit_;
}

DosResult PosixMachine::watch_settings(const char* name, DosResult opened) {
    if (!opened.ok()) return opened;
    // The program names its settings file without a directory (the current one).
    if (strcasecmp(name, SettingsFileName) == 0) settings_handle_ = opened.value;
    else if (settings_handle_ == opened.value) settings_handle_.reset();
    return opened;
}

DosResult PosixMachine::dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    const DosResult result = dos_.write(handle, buffer, count);
    // The settings are written in one go, once a setup is complete (the file is created empty
    // first, with a write of nothing).
    if (result.ok() && count > 0 && settings_handle_ == handle) {
        for (auto& channel : channels_) {
            if (channel) channel->settings_saved();
        }
    }
    return result;
}

DosResult PosixMachine::dos_close(uint16_t handle) {
    if (settings_handle_ == handle) settings_handle_.reset();
    return dos_.close(handle);
}

void PosixMachine::check_signal() {
    if (take_stop_request()) {
        // Stopped from outside: the terminal as the shell had it while the program stands,
        // and the whole screen again once it goes on.
        terminal_.suspend();
        stop_until_continued();
        terminal_.resume();
        screen_.resized();
    }
    if (const int s = take_signal()) {
        terminal_.close();
        close_ports();
        end_by_signal(s);
    }
}

void PosixMachine::leave_if_hung_up(short terminal_events) {
    // The terminal has gone (closed without a hang-up signal reaching us): leave as on SIGHUP
    // rather than poll a dead line. A hung-up terminal reports POLLIN too, though nothing can
    // be read from it any more.
    if ((terminal_events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        terminal_.close();
        close_ports();
        end_by_signal(SIGHUP);
    }
}

// While the terminal is too small the message stands and no typed key may act behind it: keys
// are left in the terminal unread (none is lost) and the ones already queued wait, until the
// terminal is big enough again. The size is then watched without reading input, and Ctrl+C,
// the terminal's interrupt key meanwhile, is the way out.
bool PosixMachine::holding_keys() {
    if (screen_.too_small() && terminal_.follow_size()) {
        screen_.resized();
        screen_.flush();
    }
    const bool holding = screen_.too_small();
    terminal_.set_interrupt_key(holding);
    return holding;
}

void PosixMachine::take_input() {
    while (!keys_.full() && !holding_keys()) {
        const auto input = decoder_.next();
        if (!input) return;
        if (input->kind == DecodedInput::Kind::Resize) {
            screen_.resized();
            screen_.flush();
            continue;
        }
        keys_.push({input->key_word, input->shift, false});
    }
}

std::optional<QueuedKey> PosixMachine::front_key(KeyboardFunctions set) {
    while (!keys_.empty()) {
        const QueuedKey key = keys_.front();
        if (!key.stored && holding_keys()) return std::nullopt;
        if (set == KeyboardFunctions::Enhanced) return key;
        if (auto word = standard_form(key.key_word)) return QueuedKey{*word, key.shift, key.stored};
        keys_.pop();  // a standard BIOS never delivers this key
    }
    return std::nullopt;
}

void PosixMachine::wait_for_key() {
    if (!terminal_.is_open()) {
        // No terminal, no key will come: a short nap keeps a polling caller from spinning.
        sleep_ns(10 * OneMillisecond);
        return;
    }
    // Keys held back would end a wait for input at once: then only a hang-up, a signal (a
    // resize among them) or the time ends it, and the time is short, as a resize that came
    // just before the wait began would not end it.
    const bool holding = holding_keys();
    terminal_.input().teach_keys();  // while idle, so that the first key does not wait for it
    const bool waiting = show_port_status();
    const long wait_ns = holding ? HoldingWaitNs : waiting ? StatusWaitNs : IdleWaitNs;
    leave_if_hung_up(wait_for_fd(terminal_.input_fd(), holding ? 0 : POLLIN, wait_ns));
}

bool PosixMachine::show_port_status() {
    std::string title;
    bool busy = false;
    for (auto& channel : channels_) {
        if (!channel) continue;
        const Channel::Status status = channel->status();
        if (!status.text.empty()) title += (title.empty() ? "Keystrike: " : "; ") + status.text;
        busy = busy || status.busy;
    }
    if (title != title_) {
        terminal_.set_title(title);
        title_ = title;
    }
    return busy || !title.empty();
}

// A key that is waiting answers at once, without drawing the screen, so that a printer byte
// the key causes leaves before its echo. The first empty checks in a row answer at once too
// (only the first of them looks at the terminal: the next follow it within microseconds);
// after them the program is idle, and the check sleeps until something arrives.
KeyCheck PosixMachine::keyboard_check(KeyboardFunctions set) {
    check_signal();
    if (keys_.empty() && empty_checks_ == 0) take_input();
    if (!front_key(set)) {
        before_wait();
        if (++empty_checks_ > ChecksAtOnce) {
            wait_for_key();
            check_signal();
            take_input();
        }
    }
    if (auto key = front_key(set)) {
        empty_checks_ = 0;
        return {true, key->key_word};
    }
    return {};
}

uint16_t PosixMachine::keyboard_read(KeyboardFunctions set) {
    empty_checks_ = 0;
    for (;;) {
        check_signal();
        if (keys_.empty()) take_input();
        if (auto key = front_key(set)) {
            keys_.pop();
            shift_ = static_cast<uint8_t>(num_lock_bit_ | key->shift);
            return key->key_word;
        }
        before_wait();
        wait_for_key();
    }
}

uint8_t PosixMachine::keyboard_store(uint16_t key_word) {
    empty_checks_ = 0;
    return keys_.push({key_word, static_cast<uint8_t>(shift_ & ~num_lock_bit_), true}) ? 0 : 1;
}

DosTime PosixMachine::dos_time() {
    check_signal();
    empty_checks_ = 0;
    DosTime t = local_time_of_day();
    if (hundredths_of_day(t) == last_time_) {
        // Nothing new: wait for the next hundredth instead of spinning.
        before_wait();
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        sleep_ns(10'000'000 - now.tv_nsec % 10'000'000);
        t = local_time_of_day();
    }
    last_time_ = hundredths_of_day(t);
    return t;
}

void PosixMachine::video_teletype(uint8_t character) {
    if (character == 0x07) {
        screen_.bell();
        return;
    }
    CursorPosition c = screen_.cursor();
    const Cell& old = screen_.cell(c.row < TerminalScreen::Rows ? c.row : TerminalScreen::Rows - 1,
                                   c.column < TerminalScreen::Columns ? c.column : 0);
    screen_.write(character, old.attribute, 1);
    if (++c.column >= TerminalScreen::Columns) {
        c.column = 0;
        if (c.row < TerminalScreen::Rows - 1) ++c.row;
    }
    screen_.set_cursor(c);
}

// A ready printer answers at once, so the byte goes out before the screen is drawn; a printer
// that is not ready is waited for on its device, for about a millisecond.
uint8_t PosixMachine::printer_status(uint8_t printer) {
    check_signal();
    empty_checks_ = 0;
    Channel& channel = parallel(printer);
    uint8_t status = channel.printer_status();
    if (!printer_ready(status)) {
        before_wait();
        channel.wait_for_change(PortWaitNs);
        status = channel.printer_status();
    }
    if (!printer_ready(status) && give_up_.not_ready(printer & 3)) channel.program_gave_up();
    return status;
}

uint8_t PosixMachine::printer_print(uint8_t printer, uint8_t byte) {
    const uint8_t status = parallel(printer).printer_print(byte);
    if ((status & printer_status::TimeOut) == 0) give_up_.taken(printer & 3);
    else if (give_up_.failed(printer & 3)) parallel(printer).program_gave_up();
    return status;
}

SerialStatus PosixMachine::serial_init(uint8_t port, uint8_t parameters) {
    paused_by_xoff_[port & 3] = false;
    holds_[port & 3] = {};
    give_up_.taken(static_cast<uint8_t>(4 + (port & 3)));
    return serial(port).serial_init(parameters);
}

uint8_t PosixMachine::serial_send(uint8_t port, uint8_t byte) {
    const uint8_t line = serial(port).serial_send(byte);
    if ((line & serial_line::TimeOut) == 0) {
        give_up_.taken(static_cast<uint8_t>(4 + (port & 3)));
        holds_[port & 3] = {};
    } else if (give_up_.failed(static_cast<uint8_t>(4 + (port & 3)))) {
        serial(port).program_gave_up();
        holds_[port & 3] = {};
    }
    return line;
}

// XON and XOFF are the program's business; they are watched here only so that a status read
// while the printer holds the line waits for it instead of spinning.
SerialReceive PosixMachine::serial_receive(uint8_t port) {
    const SerialReceive r = serial(port).serial_receive();
    if ((r.line & serial_line::TimeOut) == 0) {
        if (r.byte == Xoff) paused_by_xoff_[port & 3] = true;
        if (r.byte == Xon) {
            paused_by_xoff_[port & 3] = false;
            holds_[port & 3] = {};
        }
    }
    return r;
}

SerialStatus PosixMachine::serial_status(uint8_t port) {
    check_signal();
    empty_checks_ = 0;
    Channel& channel = serial(port);
    SerialStatus& last = last_serial_status_[port & 3];
    if (paused_by_xoff_[port & 3]) {
        // The printer holds the line: only a byte from it (XON) can change that. The wait for
        // one is a single sleep until the program's give-up rule has run its time; then the
        // polls it has left answer at once, the status as it was.
        Hold& hold = holds_[port & 3];
        bool ask = (last.line & serial_line::DataReady) != 0;  // the byte it told of has been read
        if (!hold.waited_out) {
            before_wait();
            if (hold.deadline == 0) {
                hold.deadline = monotonic_ns() + static_cast<int64_t>(give_up_.polls_left()) * PortWaitNs;
            }
            switch (wait_while_held(channel, hold)) {
                case HeldWake::Deadline: hold.waited_out = true; break;
                case HeldWake::Signal: ask = true; break;
                case HeldWake::Device:
                    ask = true;
                    // Woken with nothing to read (a connection closed at the far end): the
                    // device is not watched again for this hold.
                    hold.device_quiet = (channel.serial_status().line & serial_line::DataReady) == 0;
                    break;
            }
        }
        if (give_up_.not_ready(static_cast<uint8_t>(4 + (port & 3)))) {
            channel.program_gave_up();
            hold = {};  // the program counts afresh: so does the next hold
        }
        if (ask) last = channel.serial_status();
        return last;
    }
    SerialStatus status = channel.serial_status();
    if (!serial_ready(status)) {
        before_wait();
        // Bytes waiting to be read would end the channel's wait at once (and without XON/XOFF
        // nobody reads them): then the wait is a plain one.
        if ((status.line & serial_line::DataReady) != 0) sleep_ns(PortWaitNs);
        else channel.wait_for_change(PortWaitNs);
        status = channel.serial_status();
    }
    if ((paused_by_xoff_[port & 3] || !serial_ready(status)) &&
        give_up_.not_ready(static_cast<uint8_t>(4 + (port & 3)))) {
        channel.program_gave_up();
    }
    last = status;
    return status;
}

PosixMachine::HeldWake PosixMachine::wait_while_held(Channel& channel, const Hold& hold) {
    for (;;) {
        const int64_t left = hold.deadline - monotonic_ns();
        if (left <= 0) return HeldWake::Deadline;
        // Keys typed meanwhile go to the key queue while it has room, as a PC's keyboard
        // buffer takes them; a full queue leaves them in the terminal, unwatched.
        const bool watch_keys = terminal_.is_open() && !keys_.full() && !holding_keys();
        pollfd fds[2] = {{hold.device_quiet ? -1 : channel.received_fd(), POLLIN, 0},
                         {watch_keys ? terminal_.input_fd() : -1, POLLIN, 0}};
        wait_for_fds(fds, 2, left);
        if (signal_recorded()) return HeldWake::Signal;
        if (fds[0].revents != 0) return HeldWake::Device;
        leave_if_hung_up(fds[1].revents);
        if (fds[1].revents != 0) take_input();
    }
}

}  // namespace ks::posix
