// The simulated PC that the tests run the program on: an 80x25 cell memory, a scripted
// keyboard with shift flags, four printers and four serial ports whose status a test sets and
// which record every byte, a DOS clock that moves forward as it is read, and DOS files in a
// directory of the test's choosing.
#pragma once

#include <array>
#include <csetjmp>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/hostdos/host_dos.h"
#include "machine/machine.h"

namespace ks {

class SimMachine;

struct SimCell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
};

// One step of the keyboard script: a BIOS key word typed with the given shift flags, or an
// action that runs when the program reaches it (to change a printer's state mid-run, say).
// The keys after an action are typed after it: the key check that runs it finds no key waiting,
// so keys scripted after an action that marks the busy prompt are pressed at the prompt.
struct SimKey {
    uint16_t key_word = 0;
    uint8_t shift = 0;
    std::function<void(SimMachine&)> action;
};

struct SimPrinter {
    uint8_t status = printer_status::NotBusy | printer_status::Selected;
    bool attached = true;           // false: an absent port (status 0, prints time out)
    unsigned busy_polls = 0;        // the next status reads report busy
    unsigned timeouts = 0;          // the next print calls time out and lose the byte
    std::vector<uint8_t> received;  // every byte the printer took
    unsigned status_reads = 0;
    unsigned print_calls = 0;
    std::function<void(SimMachine&, uint8_t printer)> on_status;  // runs before each status read
};

struct SimSerialPort {
    uint8_t line = serial_line::HoldingEmpty | serial_line::ShiftEmpty;
    uint8_t modem = serial_modem::ClearToSend | serial_modem::DataSetReady;
    bool attached = true;                  // false: nothing answers, every send times out
    unsigned timeouts = 0;                 // the next sends time out and lose the byte
    std::deque<uint8_t> incoming;          // bytes the printer sends back (XON, XOFF, ...)
    unsigned receive_errors = 0;           // the next receives report an error and take nothing
    std::vector<uint8_t> received;         // every byte the printer took
    std::vector<uint8_t> init_parameters;  // the byte of every initialisation, in order
    unsigned status_reads = 0;
    std::function<void(SimMachine&, uint8_t port)> on_status;  // runs before each status read
};

// How a run of the program on the sim machine ended.
enum class SimEnd {
    Terminated,     // the program called terminate and returned
    Returned,       // the program returned without terminating
    WaitingForKey,  // the program waited for a key the script does not hold
    Runaway,        // the step limit was reached
};

class SimMachine final : public Machine {
public:
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;

    // drive_c_root: the host directory that is drive C:. Empty: a fresh temporary directory,
    // removed with the machine.
    explicit SimMachine(std::string drive_c_root = {});
    ~SimMachine();

    // Runs the program's entry point until it returns or the script runs out.
    SimEnd run(const std::function<void(Machine&)>& program);

    // ---- what a test sets ----
    bool enhanced_keyboard = true;
    bool keyboard_buffer_full = false;  // function 05h refuses to store a key word
    DosVersion version{5, 0};
    uint32_t clock_hundredths = 8 * 360000;         // time of day, hundredths since midnight
    uint32_t clock_step = 1;                        // hundredths added after each read
    uint64_t step_limit = 50'000'000;               // machine calls in one run before it counts as runaway
    std::function<void(SimMachine&)> on_time_read;  // runs before each clock read
    std::array<SimPrinter, 4> printers{};
    std::array<SimSerialPort, 4> serial{};

    void type_key(uint16_t key_word, uint8_t shift = 0) { keys.push_back({key_word, shift, {}}); }
    void then(std::function<void(SimMachine&)> action) { keys.push_back({0, 0, std::move(action)}); }
    std::deque<SimKey> keys;
    uint8_t shift = shift_flags::NumLock;  // current shift flags; each key read sets its own

    // ---- what a test reads ----
    const SimCell& cell(int row, int column) const { return cells_[row * Columns + column]; }
    std::string row_text(int row) const;  // the 80 characters of a row, as CP437 bytes
    CursorPosition cursor() const { return cursor_; }
    unsigned bells() const { return bells_; }
    unsigned buffer_flushes() const { return buffer_flushes_; }
    std::optional<uint8_t> return_code() const { return return_code_; }
    FarPointer vector(uint8_t number) const { return vectors_[number]; }
    HostDos& dos() { return dos_; }
    const std::string& drive_c() const { return dos_.drive_c_root(); }

    // ---- Machine ----
    uint8_t dos_current_drive() override;
    uint8_t dos_select_drive(uint8_t drive) override;
    DosVersion dos_version() override;
    DosTime dos_time() override;
    FarPointer dos_get_vector(uint8_t number) override;
    void dos_set_vector(uint8_t number, FarPointer) override;
    FarPointer break_handler(FarPointer previous) override;
    DosResult dos_get_current_directory(uint8_t drive, char* out64) override;
    DosResult dos_change_directory(const char* path) override;
    DosResult dos_create(const char* name, uint16_t attributes) override;
    DosResult dos_open(const char* name, uint8_t open_mode) override;
    DosResult dos_close(uint16_t handle) override;
    DosResult dos_read(uint16_t handle, void* buffer, uint16_t count) override;
    DosResult dos_write(uint16_t handle, const void* buffer, uint16_t count) override;
    DosSeekResult dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) override;
    DosResult dos_get_device_info(uint16_t handle) override;
    DosResult dos_set_device_info(uint16_t handle, uint16_t info) override;
    void dos_flush_buffers() override;
    void dos_terminate(uint8_t return_code) override;

    void video_set_cursor(CursorPosition) override;
    CursorPosition video_get_cursor() override;
    void video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) override;
    void video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) override;
    void video_teletype(uint8_t character) override;

    uint16_t keyboard_read(KeyboardFunctions) override;
    KeyCheck keyboard_check(KeyboardFunctions) override;
    uint8_t keyboard_shift_flags(KeyboardFunctions, uint8_t al_preset) override;
    uint8_t keyboard_store(uint16_t key_word) override;

    uint8_t printer_print(uint8_t printer, uint8_t byte) override;
    uint8_t printer_status(uint8_t printer) override;

    SerialStatus serial_init(uint8_t port, uint8_t parameters) override;
    uint8_t serial_send(uint8_t port, uint8_t byte) override;
    SerialReceive serial_receive(uint8_t port) override;
    SerialStatus serial_status(uint8_t port) override;

private:
    void step();
    [[noreturn]] void end_run(SimEnd how);
    bool run_pending_actions();  // true when an action ran
    std::optional<uint16_t> peek_key(KeyboardFunctions set);

    std::array<SimCell, Columns * Rows> cells_{};
    CursorPosition cursor_{};
    unsigned bells_ = 0;
    unsigned buffer_flushes_ = 0;
    unsigned idle_checks_ = 0;
    uint64_t steps_ = 0;
    std::array<FarPointer, 256> vectors_{};
    std::optional<uint8_t> return_code_;
    std::string temp_root_;
    HostDos dos_;
    std::jmp_buf* run_exit_ = nullptr;
    SimEnd end_ = SimEnd::Returned;
};

}  // namespace ks
