// KS.COM: the typewriter program on a real-mode DOS machine. The start-up code (startup.S)
// sets up the segment and calls ks_dos_start, whose result is the process return code.
#include <cstddef>
#include <cstdint>

#include "control/program.h"
#include "machine/dos/dos_machine.h"
#include "machine/dos/registers.h"

extern "C" {
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
#ifdef KS_DOS_STACK_REPORT
extern unsigned char __stack_bottom[];
extern unsigned char __stack_top[];
#endif
uint8_t ks_dos_start();
[[noreturn]] void abort();
}

namespace {

constexpr uint8_t CtrlBreakVector = 0x1B;
constexpr uint8_t CtrlCVector = 0x23;
constexpr uint8_t AbortReturnCode = 3;

// Static objects that need code to construct them; constant tables need none.
void construct_static_objects() {
    for (void (**constructor)() = __init_array_start; constructor != __init_array_end; ++constructor) (*constructor)();
}

// Ctrl-C and Ctrl-Break do not end the process through DOS: the program leaves by its own
// way out, which restores the Ctrl-Break vector.
void ignore_ctrl_c() {
    ks::dos::Registers r;
    r.es = ks::dos::program_segment();
    r.ds = r.es;
    r.eax = 0x2500 | CtrlCVector;
    r.edx = ks::dos::offset_of(reinterpret_cast<const void*>(&ks_ctrl_c_handler));
    ks_interrupt(0x21, &r);
}

#ifdef KS_DOS_STACK_REPORT
// Writes text to standard output through DOS, so that it can be redirected to a file.
void write_out(const char* text, uint16_t length) {
    ks::dos::Registers r;
    r.ds = r.es = ks::dos::program_segment();
    r.eax = 0x4000;
    r.ebx = 1;
    r.ecx = length;
    r.edx = ks::dos::offset_of(text);
    ks_interrupt(0x21, &r);
}

void write_number(uint16_t value) {
    char digits[5];
    uint16_t length = 0;
    do {
        digits[sizeof digits - 1 - length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_out(digits + sizeof digits - length, length);
}

// The stack bytes that still hold the start-up pattern were never used: the stack grows down
// from its top, so they are the ones counted from its bottom.
void report_free_stack() {
    const unsigned char* bottom = __stack_bottom;
    const unsigned char* top = __stack_top;
    const unsigned char* p = bottom;
    while (p + 1 < top && p[0] == (KS_DOS_STACK_PATTERN & 0xFF) && p[1] == (KS_DOS_STACK_PATTERN >> 8)) p += 2;
    static constexpr char Free[] = "KS.COM stack: ";
    static constexpr char Of[] = " bytes free of ";
    static constexpr char End[] = "\r\n";
    write_out(Free, sizeof Free - 1);
    write_number(static_cast<uint16_t>(p - bottom));
    write_out(Of, sizeof Of - 1);
    write_number(static_cast<uint16_t>(top - bottom));
    write_out(End, sizeof End - 1);
}
#endif

}  // namespace

uint8_t ks_dos_start() {
    construct_static_objects();
    ignore_ctrl_c();
    ks::dos::DosMachine machine;
    ks::keystrike_main(machine);
#ifdef KS_DOS_STACK_REPORT
    report_free_stack();
#endif
    return machine.return_code();
}

// The program's std::abort: the Ctrl-Break vector goes back to the handler it had, since
// the memory of ours is about to be freed, and the process ends with return code 3.
void abort() {
    ks::dos::Registers r;
    r.ds = r.es = ks::dos::program_segment();
    r.eax = 0x3500 | CtrlBreakVector;
    ks_interrupt(0x21, &r);
    const auto ours = ks::dos::offset_of(reinterpret_cast<const void*>(&ks_break_handler));
    if (r.es == ks::dos::program_segment() && r.bx() == ours && ks_break_previous[1] != 0) {
        r.eax = 0x2500 | CtrlBreakVector;
        r.ds = ks_break_previous[1];
        r.edx = ks_break_previous[0];
        ks_interrupt(0x21, &r);
    }
    r.eax = 0x4C00 | AbortReturnCode;
    ks_interrupt(0x21, &r);
    __builtin_unreachable();
}
