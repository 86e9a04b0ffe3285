/*
 * Each operation builds a fresh register block, puts the function number in AH and its arguments
 * in the other registers, raises one software interrupt and unpacks the registers that come back.
 * The block starts with DS and ES at the program's segment, so a pointer travels as a bare offset
 * and its buffer must lie in that segment. DOS calls that can fail turn the carry flag into a
 * DosResult, while BIOS calls hand back raw status bytes. The segment is captured during static
 * construction, which must therefore come before the first call.
 */
#include "machine/dos/dos_machine.h"

#include "machine/dos/registers.h"

namespace ks::dos {

namespace {

constexpr uint8_t VideoBios = 0x10;
constexpr uint8_t SerialBios = 0x14;
constexpr uint8_t KeyboardBios = 0x16;
constexpr uint8_t PrinterBios = 0x17;
constexpr uint8_t Dos = 0x21;

constexpr uint32_t ah(uint8_t function) { return uint32_t{function} << 8; }
constexpr uint32_t ah_al(uint8_t function, uint8_t al) { return uint32_t{function} << 8 | al; }
// Packs a register pair from two bytes: row 24, column 79 gives 184Fh, the row in DH and the
// column in DL.
constexpr uint32_t hi_lo(uint8_t high, uint8_t low) { return uint32_t{high} << 8 | low; }

// Registers with the data segments set to the program's own.
Registers registers() {
    Registers r;
    r.ds = r.es = program_segment();
    return r;
}

// The block is passed by value, so the interrupt changes only this copy. A caller sees the results
// only in the returned block, hence the many assignments of the form r = dos(r).
Registers call(uint8_t number, Registers r) {
    ks_interrupt(number, &r);
    return r;
}

Registers dos(Registers r) { return call(Dos, r); }

// A DOS call that reports failure through the carry flag with the error number in AX.
DosResult dos_result(const Registers& r) { return r.carry() ? DosResult::failure(r.ax()) : DosResult::success(r.ax()); }

}  // namespace

namespace {

// A .COM program runs with code and data in one segment, so CS also serves as the data segment for
// every offset passed on.
uint16_t code_segment() {
    uint16_t segment;
    asm volatile("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Read once, when the start-up code runs the static constructors: a DOS call made before
// that would go out with segment 0.
const uint16_t ProgramSegment = code_segment();

}  // namespace

uint16_t program_segment() { return ProgramSegment; }

// ---- DOS (INT 21h) ----

uint8_t DosMachine::dos_current_drive() {
    Registers r = registers();
    r.eax = ah(0x19);
    return dos(r).al();
}

// AL comes back as the number of drive letters, not as a status. Whether the switch took effect
// shows only by asking dos_current_drive afterwards.
uint8_t DosMachine::dos_select_drive(uint8_t drive) {
    Registers r = registers();
    r.eax = ah(0x0E);
    r.edx = drive;
    return dos(r).al();
}

DosVersion DosMachine::dos_version() {
    Registers r = registers();
    r.eax = ah_al(0x30, 0x00);  // AL 0: the OEM number in BH, for DOS 5 and later
    r = dos(r);
    return {r.al(), r.ah()};
}

DosTime DosMachine::dos_time() {
    Registers r = registers();
    r.eax = ah(0x2C);
    r = dos(r);
    return {r.ch(), r.cl(), r.dh(), r.dl()};
}

FarPointer DosMachine::dos_get_vector(uint8_t number) {
    Registers r = registers();
    r.eax = ah_al(0x35, number);
    r = dos(r);
    // DOS answers in ES:BX, overwriting the ES that registers() set. The block is dropped here, so
    // the next call starts with the right segment again.
    return {r.es, r.bx()};
}

void DosMachine::dos_set_vector(uint8_t number, FarPointer vector) {
    Registers r = registers();
    r.eax = ah_al(0x25, number);
    // The new vector goes in DS:DX, so DS gives up the program's segment for this one call.
    r.ds = vector.segment;
    r.edx = vector.offset;
    dos(r);
}

// Only records the old vector and returns the handler's address; the caller installs it with
// dos_set_vector. The two words are offset first, segment second, the order in which abort() reads
// them to put the vector back.
FarPointer DosMachine::break_handler(FarPointer previous) {
    ks_break_previous[0] = previous.offset;
    ks_break_previous[1] = previous.segment;
    return {program_segment(), offset_of(reinterpret_cast<const void*>(&ks_break_handler))};
}

DosResult DosMachine::dos_get_current_directory(uint8_t drive, char* out64) {
    Registers r = registers();
    r.eax = ah(0x47);
    // Drive 0 means the current drive here and 1 means A:, unlike dos_select_drive, where 0 is A:.
    r.edx = drive;
    r.esi = offset_of(out64);
    return dos_result(dos(r));
}

DosResult DosMachine::dos_change_directory(const char* path) {
    Registers r = registers();
    r.eax = ah(0x3B);
    r.edx = offset_of(path);
    return dos_result(dos(r));
}

DosResult DosMachine::dos_create(const char* name, uint16_t attributes) {
    Registers r = registers();
    r.eax = ah(0x3C);
    r.ecx = attributes;
    r.edx = offset_of(name);
    return dos_result(dos(r));
}

DosResult DosMachine::dos_open(const char* name, uint8_t open_mode) {
    Registers r = registers();
    r.eax = ah_al(0x3D, open_mode);
    r.edx = offset_of(name);
    return dos_result(dos(r));
}

DosResult DosMachine::dos_close(uint16_t handle) {
    Registers r = registers();
    r.eax = ah(0x3E);
    r.ebx = handle;
    return dos_result(dos(r));
}

// Success carries the number of bytes read, which may be below count; 0 for a non-zero count means
// end of file.
DosResult DosMachine::dos_read(uint16_t handle, void* buffer, uint16_t count) {
    Registers r = registers();
    r.eax = ah(0x3F);
    r.ebx = handle;
    r.ecx = count;
    r.edx = offset_of(buffer);
    return dos_result(dos(r));
}

// A full disk is not reported through carry: success then carries fewer bytes than count, so
// callers must compare the two. A count of 0 cuts or extends the file to the current position.
DosResult DosMachine::dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    Registers r = registers();
    r.eax = ah(0x40);
    r.ebx = handle;
    r.ecx = count;
    r.edx = offset_of(buffer);
    return dos_result(dos(r));
}

DosSeekResult DosMachine::dos_seek(uint16_t handle, SeekOrigin origin, int32_t offset) {
    Registers r = registers();
    // The unsigned form splits a negative distance cleanly: -2 becomes FFFFFFFEh, sent as CX =
    // FFFFh and DX = FFFEh. The new position returns the same way, high word in DX.
    const auto distance = static_cast<uint32_t>(offset);
    r.eax = ah_al(0x42, static_cast<uint8_t>(origin));
    r.ebx = handle;
    r.ecx = distance >> 16;
    r.edx = distance & 0xFFFF;
    r = dos(r);
    if (r.carry()) return {true, 0, r.ax()};
    return {false, uint32_t{r.dx()} << 16 | r.ax(), 0};
}

DosResult DosMachine::dos_get_device_info(uint16_t handle) {
    Registers r = registers();
    r.eax = ah_al(0x44, 0x00);
    r.ebx = handle;
    r = dos(r);
    // The device word arrives in DX, so dos_result, which takes AX, does not fit here.
    return r.carry() ? DosResult::failure(r.ax()) : DosResult::success(r.dx());
}

DosResult DosMachine::dos_set_device_info(uint16_t handle, uint16_t info) {
    Registers r = registers();
    r.eax = ah_al(0x44, 0x01);
    r.ebx = handle;
    r.edx = info & 0x00FF;  // DH must be 0
    return dos_result(dos(r));
}

void DosMachine::dos_flush_buffers() {
    Registers r = registers();
    r.eax = ah(0x0D);
    dos(r);
}

// ---- Video BIOS (INT 10h), page 0 ----

void DosMachine::video_set_cursor(CursorPosition position) {
    Registers r = registers();
    r.eax = ah(0x02);
    // BH, the page number, is not assigned, so it keeps the value a new Registers starts with.
    r.edx = hi_lo(position.row, position.column);
    call(VideoBios, r);
}

CursorPosition DosMachine::video_get_cursor() {
    Registers r = registers();
    r.eax = ah(0x03);
    r = call(VideoBios, r);
    return {r.dh(), r.dl()};
}

// Writes count copies from the cursor on and leaves the cursor where it was. Setting EBX to the
// attribute alone also clears BH, which selects page 0.
void DosMachine::video_write_char_attr(uint8_t character, uint8_t attribute, uint16_t count) {
    Registers r = registers();
    r.eax = ah_al(0x09, character);
    r.ebx = attribute;
    r.ecx = count;
    call(VideoBios, r);
}

void DosMachine::video_blank_window(CursorPosition top_left, CursorPosition bottom_right, uint8_t attribute) {
    Registers r = registers();
    // This is the scroll-up function; a line count of 0 in AL blanks the whole window, both
    // corners included. The fill attribute belongs in BH, so 07h is passed as 0700h.
    r.eax = ah_al(0x06, 0);
    r.ebx = uint32_t{attribute} << 8;
    r.ecx = hi_lo(top_left.row, top_left.column);
    r.edx = hi_lo(bottom_right.row, bottom_right.column);
    call(VideoBios, r);
}

void DosMachine::video_teletype(uint8_t character) {
    Registers r = registers();
    r.eax = ah_al(0x0E, character);
    r.ebx = 0x0007;
    call(VideoBios, r);
}

// ---- Keyboard BIOS (INT 16h) ----

uint16_t DosMachine::keyboard_read(KeyboardFunctions functions) {
    // The value of the function set is the base that the function number is added to, so one
    // method serves both sets. This call waits for a key and removes it, whereas keyboard_check
    // leaves it queued.
    Registers r = registers();
    r.eax = ah(static_cast<uint8_t>(functions) + 0x00);
    return call(KeyboardBios, r).ax();
}

KeyCheck DosMachine::keyboard_check(KeyboardFunctions functions) {
    Registers r = registers();
    r.eax = ah(static_cast<uint8_t>(functions) + 0x01);
    r = call(KeyboardBios, r);
    // The zero flag means no key is waiting, and AX then holds no key word.
    if (r.zero()) return {false, 0};
    return {true, r.ax()};
}

// A BIOS lacking the enhanced function may leave AL as it was given. probe_enhanced relies on
// this, trying two presets so that one matching the real flags by chance is not taken for an
// answer.
uint8_t DosMachine::keyboard_shift_flags(KeyboardFunctions functions, uint8_t al_preset) {
    Registers r = registers();
    r.eax = ah_al(static_cast<uint8_t>(functions) + 0x02, al_preset);
    return call(KeyboardBios, r).al();
}

uint8_t DosMachine::keyboard_store(uint16_t key_word) {
    Registers r = registers();
    r.eax = ah_al(0x05, 0xFF);  // a BIOS without the function leaves AL non-zero
    r.ecx = key_word;
    return call(KeyboardBios, r).al();
}

// ---- Printer BIOS (INT 17h) ----

uint8_t DosMachine::printer_print(uint8_t printer, uint8_t byte) {
    Registers r = registers();
    r.eax = ah_al(0x00, byte);
    r.edx = printer;
    return call(PrinterBios, r).ah();
}

uint8_t DosMachine::printer_status(uint8_t printer) {
    Registers r = registers();
    r.eax = ah(0x02);
    r.edx = printer;
    return call(PrinterBios, r).ah();
}

// ---- Serial BIOS (INT 14h) ----

namespace {

constexpr uint16_t BiosDataSegment = 0x0040;

uint16_t bios_data_word(uint16_t offset) {
    uint16_t value;
    // ES is saved and restored because the surrounding code expects it unchanged. The 32-bit
    // address form lets any general register hold the offset, but its upper half must be zero in
    // real mode, hence the widening to uint32_t.
    asm volatile(
        "pushw %%es\n\t"
        "movw %w1, %%es\n\t"
        "movw %%es:(%k2), %w0\n\t"
        "popw %%es"
        : "=r"(value)
        : "r"(BiosDataSegment), "r"(uint32_t{offset})
        : "memory");
    return value;
}

// The BIOS data area holds the I/O address of each COM port it found at start-up, COM1: at
// 0040:0000. For a port without one the BIOS answers with the registers it was given, which
// reads as "data ready" and no error for ever: such a port's status and receive time out.
bool serial_port_present(uint8_t port) { return port < 4 && bios_data_word(static_cast<uint16_t>(port * 2)) != 0; }

}  // namespace

SerialStatus DosMachine::serial_init(uint8_t port, uint8_t parameters) {
    Registers r = registers();
    r.eax = ah_al(0x00, parameters);
    r.edx = port;
    r = call(SerialBios, r);
    return {r.ah(), r.al()};
}

uint8_t DosMachine::serial_send(uint8_t port, uint8_t byte) {
    Registers r = registers();
    r.eax = ah_al(0x01, byte);
    r.edx = port;
    return call(SerialBios, r).ah();
}

SerialReceive DosMachine::serial_receive(uint8_t port) {
    // Port 1 is looked up at 0040:0002; port 4 and above are refused before the table is read. No
    // interrupt is raised for an absent port.
    if (!serial_port_present(port)) return {serial_line::TimeOut, 0};
    Registers r = registers();
    r.eax = ah(0x02);
    r.edx = port;
    r = call(SerialBios, r);
    return {r.ah(), r.al()};
}

SerialStatus DosMachine::serial_status(uint8_t port) {
    // The same check as in serial_receive, so that a caller polling an absent port sees a time-out
    // instead of data that never comes.
    if (!serial_port_present(port)) return {serial_line::TimeOut, 0};
    Registers r = registers();
    r.eax = ah(0x03);
    r.edx = port;
    r = call(SerialBios, r);
    return {r.ah(), r.al()};
}

}  // namespace ks::dos
