#include "machine/sim/sim_machine.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ks {

namespace {

// A run ends when the program asks this many times in a row for a key that never comes.
constexpr unsigned IdleChecksBeforeEnd = 64;

std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "keystrike-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// A standard keyboard BIOS hands enhanced-only keys over in their old form, or not at all.
std::optional<uint16_t> standard_form(uint16_t word) {
    uint8_t scan = word >> 8;
    uint8_t ch = word & 0xFF;
    if (scan == 0xE0) scan = (ch == 0x2F) ? 0x35 : 0x1C;  // keypad / and Enter
    else if (ch == 0xE0 && scan != 0) ch = 0x00;          // grey cursor keys
    if (scan >= 0x85) return std::nullopt;                // F11, F12 and their combinations
    return static_cast<uint16_t>(scan << 8 | ch);
}

}  // namespace

SimMachine::SimMachine(std::string drive_c_root)
    : temp_root_(drive_c_root.empty() ? make_temp_dir() : std::string()),
      dos_(drive_c_root.empty() ? temp_root_ : std::move(drive_c_root)) {}

SimMachine::~SimMachine() {
    if (!temp_root_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temp_root_, ignored);
    }
}

SimEnd SimMachine::run(const std::function<void(Machine&)>& program) {
    std::jmp_buf exit_point;
    run_exit_ = &exit_point;
    end_ = SimEnd::Returned;
    steps_ = 0;  // each run has the whole step limit
    if (setjmp(exit_point) == 0) {
        program(*this);
        if (return_code_) end_ = SimEnd::Terminated;
    }
    run_exit_ = nullptr;
    return end_;
}

void SimMachine::end_run(SimEnd how) {
    end_ = how;
    if (run_exit_ == nullptr) std::abort();  // a machine call outside run()
    std::longjmp(*run_exit_, 1);
}

void SimMachine::step() {
    if (++steps_ > step_limit) end_run(SimEnd::Runaway);
}

std::string SimMachine::row_text(int row) const {
    std::string text(Columns, ' ');
    for (int c = 0; c < Columns; ++c) text[c] = static_cast<char>(cell(row, c).character);
    return text;
}

// ---- DOS ----

// clang-format off
uint8_t SimMachine::dos_current_drive() { step(); return dos_.current_drive(); }
uint8_t SimMachine::dos_select_drive(uint8_t drive) { step(); return dos_.select_drive(drive); }
DosVersion SimMachine::dos_version() { step(); return version; }
// clang-format on

DosTime SimMachine::dos_time() {
    step();
    if (on_time_read) on_time_read(*this);
    uint32_t t = clock_hundredths % (24u * 360000u);
    clock_hundredths = (clock_hundredths + clock_step) % (24u * 360000u);
    DosTime time;
    time.hour = static_cast<uint8_t>(t / 360000);
    time.minute = static_cast<uint8_t>(t / 6000 % 60);
    time.second = static_cast<uint8_t>(t / 100 % 60);
    time.hundredths = static_cast<uint8_t>(t % 100);
    return time;
}

// clang-format off
FarPointer SimMachine::dos_get_vector(uint8_t number) { step(); return vectors_[number]; }
void SimMachine::dos_set_vector(uint8_t number, FarPointer p) { step(); vectors_[number] = p; }
FarPointer SimMachine::break_handler(FarPointer) { return FarPointer{0x4B53, 0x0100}; }
// clang-format on

DosResult SimMachine::dos_get_current_directory(uint8_t drive, char* out64) {
    step();
    return dos_.get_current_directory(drive, out64);
}
// clang-format off
DosResult SimMachine::dos_change_directory(const char* path) { step(); return dos_.change_directory(path); }
// clang-format on
DosResult SimMachine::dos_create(const char* name, uint16_t attributes) {
    step();
    return dos_.create(name, attributes);
}
// clang-format off
DosResult SimMachine::dos_open(const char* name, uint8_t open_mode) { step(); return dos_.open(name, open_mode); }
DosResult SimMachine::dos_close(uint16_t handle) { step(); return dos_.close(handle); }
// clang-format on
DosResult SimMachine::dos_read(uint16_t handle, void* buffer, uint16_t count) {
    step();
    return dos_.read(handle, buffer, count);
}
DosResult SimMachine::dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    step();
    return dos_.write(handle, buffer, count);
}
DosSeekResult SimMachine::dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) {
    step();
    return dos_.seek(handle, origin, offset);
}
// clang-format off
DosResult SimMachine::dos_get_device_info(uint16_t handle) { step(); return dos_.get_device_info(handle); }
// clang-format on
DosResult SimMachine::dos_set_device_info(uint16_t handle, uint16_t info) {
    step();
    return dos_.set_device_info(handle, info);
}
void SimMachine::dos_flush_buffers() {
    step();
    ++buffer_flushes_;
    dos_.flush_buffers();
}
// clang-format off
void SimMachine::dos_terminate(uint8_t return_code) { step(); return_code_ = return_code; }
// clang-format on

// ---- Video ----

// clang-format off
void SimMachine::video_set_cursor(CursorPosition p) { step(); cursor_ = p; }
CursorPosition SimMachine::video_get_cursor() { step(); return cursor_; }
// clang-format on

void SimMachine::video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) {
    step();
    // Linear addressing: past column 79 the write goes on at the next row; nothing is
    // written past the last cell.
    int offset = cursor_.row * Columns + cursor_.column;
    for (int i = 0; i < count && offset + i < Columns * Rows; ++i) {
        cells_[offset + i] = SimCell{character, attribute};
    }
}

void SimMachine::video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) {
    step();
    for (int r = top_left.row; r <= bottom_right.row && r < Rows; ++r) {
        for (int c = top_left.column; c <= bottom_right.column && c < Columns; ++c) {
            cells_[r * Columns + c] = SimCell{' ', attribute};
        }
    }
}

void SimMachine::video_teletype(uint8_t character) {
    step();
    if (character == 0x07) {
        ++bells_;
        return;
    }
    int offset = cursor_.row * Columns + cursor_.column;
    if (offset < Columns * Rows) cells_[offset].character = character;
    if (++cursor_.column >= Columns) {
        cursor_.column = 0;
        if (cursor_.row < Rows - 1) ++cursor_.row;
    }
}

// ---- Keyboard ----

bool SimMachine::run_pending_actions() {
    bool ran = false;
    while (!keys.empty() && keys.front().action) {
        auto action = std::move(keys.front().action);
        keys.pop_front();
        action(*this);
        ran = true;
    }
    return ran;
}

std::optional<uint16_t> SimMachine::peek_key(KeyboardFunctions set) {
    for (;;) {
        run_pending_actions();
        if (keys.empty()) return std::nullopt;
        if (set == KeyboardFunctions::Enhanced) return keys.front().key_word;
        if (auto word = standard_form(keys.front().key_word)) return word;
        keys.pop_front();  // a standard BIOS never delivers this key
    }
}

uint16_t SimMachine::keyboard_read(KeyboardFunctions set) {
    step();
    if (set == KeyboardFunctions::Enhanced && !enhanced_keyboard) return 0;  // no such function
    auto word = peek_key(set);
    if (!word) end_run(SimEnd::WaitingForKey);
    shift = keys.front().shift;
    keys.pop_front();
    idle_checks_ = 0;
    return *word;
}

KeyCheck SimMachine::keyboard_check(KeyboardFunctions set) {
    step();
    if (set == KeyboardFunctions::Enhanced && !enhanced_keyboard) return {};
    // The keys after an action are typed after it: the check that reaches it finds none yet.
    if (run_pending_actions()) return {};
    auto word = peek_key(set);
    if (!word) {
        if (++idle_checks_ > IdleChecksBeforeEnd) end_run(SimEnd::WaitingForKey);
        return {};
    }
    idle_checks_ = 0;
    return {true, *word};
}

uint8_t SimMachine::keyboard_shift_flags(KeyboardFunctions set, uint8_t al_preset) {
    step();
    if (set == KeyboardFunctions::Enhanced && !enhanced_keyboard) return al_preset;
    return shift;
}

uint8_t SimMachine::keyboard_store(uint16_t key_word) {
    step();
    if (!enhanced_keyboard) return 0x05;  // AL untouched: the function does not exist
    if (keyboard_buffer_full) return 0x01;
    keys.push_back({key_word, shift, {}});
    return 0;
}

// ---- Printer ----

uint8_t SimMachine::printer_status(uint8_t printer) {
    step();
    SimPrinter& p = printers[printer & 3];
    if (p.on_status) p.on_status(*this, printer & 3);
    ++p.status_reads;
    if (!p.attached) return 0x00;
    if (p.busy_polls > 0) {
        --p.busy_polls;
        return p.status & ~printer_status::NotBusy;
    }
    return p.status;
}

uint8_t SimMachine::printer_print(uint8_t printer, uint8_t byte) {
    step();
    SimPrinter& p = printers[printer & 3];
    ++p.print_calls;
    if (!p.attached) return printer_status::TimeOut;
    if (p.timeouts > 0) {
        --p.timeouts;
        return p.status | printer_status::TimeOut;
    }
    // A status that says time-out is a printer that did not take the byte, as the BIOS reports
    // it; the program sends the byte again.
    if (p.status & printer_status::TimeOut) return p.status;
    p.received.push_back(byte);
    return p.status;
}

// ---- Serial ----

SerialStatus SimMachine::serial_init(uint8_t port, uint8_t parameters) {
    step();
    SimSerialPort& s = serial[port & 3];
    s.init_parameters.push_back(parameters);
    if (!s.attached) return {serial_line::TimeOut, 0};
    return {s.line, s.modem};
}

uint8_t SimMachine::serial_send(uint8_t port, uint8_t byte) {
    step();
    SimSerialPort& s = serial[port & 3];
    if (!s.attached) return serial_line::TimeOut;
    if (s.timeouts > 0) {
        --s.timeouts;
        return s.line | serial_line::TimeOut;
    }
    s.received.push_back(byte);
    return s.line;
}

SerialReceive SimMachine::serial_receive(uint8_t port) {
    step();
    SimSerialPort& s = serial[port & 3];
    if (!s.attached || s.incoming.empty()) return {static_cast<uint8_t>(s.line | serial_line::TimeOut), 0};
    if (s.receive_errors > 0) {
        --s.receive_errors;
        return {static_cast<uint8_t>(s.line | serial_line::TimeOut | serial_line::FramingError), 0};
    }
    uint8_t byte = s.incoming.front();
    s.incoming.pop_front();
    return {s.line, byte};
}

SerialStatus SimMachine::serial_status(uint8_t port) {
    step();
    SimSerialPort& s = serial[port & 3];
    if (s.on_status) s.on_status(*this, port & 3);
    ++s.status_reads;
    if (!s.attached) return {serial_line::TimeOut, 0};
    uint8_t line = s.line;
    if (!s.incoming.empty()) line |= serial_line::DataReady;
    return {line, s.modem};
}

}  // namespace ks
