// The PC services on a Linux terminal: the screen and the keyboard through ncurses, the
// printer and serial ports through the channels they are wired to, DOS files in the directory
// the program was started in, the DOS clock from the local time of day. Every service that the
// program polls sleeps in the kernel when it has nothing new (until a key, the printer or the
// next hundredth of a second), so an idle program does not wake at all.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "machine/hostdos/host_dos.h"
#include "machine/machine.h"
#include "machine/posix/config.h"
#include "machine/posix/ports/channel.h"
#include "machine/posix/ports/give_up_watch.h"
#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/key_ring.h"
#include "machine/posix/terminal/terminal.h"
#include "machine/posix/terminal/terminal_screen.h"

namespace ks::posix {

using Channels = std::array<std::unique_ptr<Channel>, PortCount>;

class PosixMachine final : public Machine {
public:
    // terminal: an open session; channels: LPT1 to LPT4, then COM1 to COM4.
    PosixMachine(Terminal& terminal, Channels channels, std::string drive_c_root);

    std::optional<uint8_t> return_code() const { return return_code_; }

    // The port (0-3 LPT1-LPT4, 4-7 COM1-COM4) the program last sent to, opened or polled.
    std::optional<uint8_t> last_port() const { return give_up_.last_port(); }
    // Whether the last port was left holding a byte it did not take, after the program had
    // given up on it (the busy prompt): counted as the program's port layer counts.
    bool last_port_gave_up() const { return give_up_.gave_up(); }
    // The bytes a port's printer may not have printed, lost with a connection it dropped.
    uint32_t bytes_maybe_lost(uint8_t port) const {
        return channels_[port & 7] ? channels_[port & 7]->bytes_maybe_lost() : 0;
    }

    // Empty key checks in a row that answer at once (the program's keyboard probe asks three
    // times at start-up); each further one sleeps until a key, a signal or IdleWaitNs.
    static constexpr int ChecksAtOnce = 3;
    static constexpr long IdleWaitNs = 30'000'000'000;
    // While typed keys are held back (the terminal is too small), the longest sleep.
    static constexpr long HoldingWaitNs = 250'000'000;
    // While a port waits on something (a page on the print service): the title follows it.
    static constexpr long StatusWaitNs = 1'000'000'000;
    // How long a not-ready port waits for its printer.
    static constexpr long PortWaitNs = 1'000'000;

    // ---- Machine ----
    uint8_t dos_current_drive() override { return dos_.current_drive(); }
    uint8_t dos_select_drive(uint8_t drive) override { return dos_.select_drive(drive); }
    DosVersion dos_version() override { return {5, 0}; }
    DosTime dos_time() override;
    FarPointer dos_get_vector(uint8_t number) override { return vectors_[number]; }
    void dos_set_vector(uint8_t number, FarPointer p) override { vectors_[number] = p; }
    FarPointer break_handler(FarPointer) override { return FarPointer{0x4B53, 0x0100}; }
    DosResult dos_get_current_directory(uint8_t drive, char* out64) override {
        return dos_.get_current_directory(drive, out64);
    }
    DosResult dos_change_directory(const char* path) override { return dos_.change_directory(path); }
    DosResult dos_create(const char* name, uint16_t attributes) override {
        return watch_settings(name, dos_.create(name, attributes));
    }
    DosResult dos_open(const char* name, uint8_t open_mode) override {
        return watch_settings(name, dos_.open(name, open_mode));
    }
    DosResult dos_close(uint16_t handle) override;
    DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) override {
        return dos_.read(handle, buffer, count);
    }
    DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) override;
    DosSeekResult dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) override {
        return dos_.seek(handle, origin, offset);
    }
    DosResult dos_get_device_info(uint16_t handle) override { return dos_.get_device_info(handle); }
    DosResult dos_set_device_info(uint16_t handle, uint16_t info) override {
        return dos_.set_device_info(handle, info);
    }
    void dos_flush_buffers() override { dos_.flush_buffers(); }
    void dos_terminate(uint8_t return_code) override { return_code_ = return_code; }

    void video_set_cursor(CursorPosition p) override { screen_.set_cursor(p); }
    CursorPosition video_get_cursor() override { return screen_.cursor(); }
    void video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) override {
        screen_.write(character, attribute, count);
    }
    void video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) override {
        screen_.blank(top_left, bottom_right, attribute);
    }
    void video_teletype(uint8_t character) override;

    uint16_t keyboard_read(KeyboardFunctions set) override;
    KeyCheck keyboard_check(KeyboardFunctions set) override;
    uint8_t keyboard_shift_flags(KeyboardFunctions, uint8_t) override { return shift_; }
    uint8_t keyboard_store(uint16_t key_word) override;

    uint8_t printer_print(uint8_t printer, uint8_t byte) override;
    uint8_t printer_status(uint8_t printer) override;

    SerialStatus serial_init(uint8_t port, uint8_t parameters) override;
    uint8_t serial_send(uint8_t port, uint8_t byte) override;
    SerialReceive serial_receive(uint8_t port) override;
    SerialStatus serial_status(uint8_t port) override;

private:
    // The handle of the settings file while the program has it open: the write of its bytes
    // (which completes a setup) is told to the channels.
    DosResult watch_settings(const char* name, DosResult opened);
    // A signal that arrived ends the run; every service the program polls looks first.
    void check_signal();
    // The program is about to wait: the screen goes out first.
    void before_wait() { screen_.flush(); }
    // Typed keys are decoded into the ring while it has room.
    void take_input();
    // True while the terminal is too small for the program: typed keys are held back.
    bool holding_keys();
    // Sleeps until input arrives (or a signal, or the long time-out; a second while a port waits
    // on something, so that the window title follows it).
    void wait_for_key();
    // The window title says what a port waits on ("Keystrike: 1 page waiting for Office
    // (...)"); the terminal's own title again when nothing waits. True while something waits
    // or may soon.
    bool show_port_status();
    std::optional<QueuedKey> front_key(KeyboardFunctions set);
    // The terminal has hung up: the program ends as on SIGHUP.
    void leave_if_hung_up(short terminal_events);
    // A COM port held by XOFF. Its wait for XON is one sleep up to the deadline: when the
    // program's give-up rule will have run its time (the polls it has left, PortWaitNs each).
    struct Hold {
        int64_t deadline = 0;       // 0: no sleep begun yet
        bool waited_out = false;    // the deadline has passed: the polls left answer at once
        bool device_quiet = false;  // the device woke the sleep with nothing to read
    };
    // Sleeps until the printer sends something, a signal arrives or the deadline.
    enum class HeldWake : uint8_t { Deadline, Device, Signal };
    HeldWake wait_while_held(Channel& channel, const Hold& hold);
    // Ends every channel before the program ends by a signal, so that each finishes its work
    // (paper is drawn).
    void close_ports() {
        for (auto& channel : channels_) channel.reset();
    }
    Channel& parallel(uint8_t printer) { return *channels_[printer & 3]; }
    Channel& serial(uint8_t port) { return *channels_[4 + (port & 3)]; }

    Terminal& terminal_;
    TerminalScreen screen_;
    KeyDecoder decoder_;
    Channels channels_;
    HostDos dos_;
    KeyRing keys_;
    int empty_checks_ = 0;  // empty key checks in a row
    std::string title_;     // the window title set, empty for the terminal's own
    uint8_t shift_ = 0;
    uint8_t num_lock_bit_ = 0;
    std::array<FarPointer, 256> vectors_{};
    std::array<bool, 4> paused_by_xoff_{};
    std::array<Hold, 4> holds_{};
    std::array<SerialStatus, 4> last_serial_status_{};  // each COM port's last status read
    GiveUpWatch give_up_;
    uint32_t last_time_ = 0xFFFFFFFF;
    std::optional<uint8_t> return_code_;
    std::optional<uint16_t> settings_handle_;
};

}  // namespace ks::posix
