// One real-mode software interrupt with the registers it is given and gives back, for the
// BIOS and DOS services of the DOS machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks::dos {

// The general registers in and out of an interrupt call; ds and es are segments (the
// program's own segment unless a service needs another), flags is FLAGS after the call.
struct Registers {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    uint32_t esi = 0;
    uint32_t edi = 0;
    uint16_t ds = 0;
    uint16_t es = 0;
    uint16_t flags = 0;

    uint8_t al() const { return eax & 0xFF; }
    uint8_t ah() const { return (eax >> 8) & 0xFF; }
    uint16_t ax() const { return eax & 0xFFFF; }
    uint16_t bx() const { return ebx & 0xFFFF; }
    uint16_t cx() const { return ecx & 0xFFFF; }
    uint16_t dx() const { return edx & 0xFFFF; }
    uint8_t ch() const { return (ecx >> 8) & 0xFF; }
    uint8_t cl() const { return ecx & 0xFF; }
    uint8_t dh() const { return (edx >> 8) & 0xFF; }
    uint8_t dl() const { return edx & 0xFF; }
    bool carry() const { return (flags & 0x0001) != 0; }
    bool zero() const { return (flags & 0x0040) != 0; }
};

// The byte layout the assembly routine reads; keep the two in step.
static_assert(offsetof(Registers, ds) == 24 && offsetof(Registers, es) == 26 && offsetof(Registers, flags) == 28);

// The segment the program runs in (CS = DS = ES = SS in a .COM file).
uint16_t program_segment();

// An offset in the program's segment: every object of the program lies in it.
inline uint16_t offset_of(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace ks::dos

// Loads the registers, raises interrupt `number`, and stores the registers and flags back.
extern "C" void ks_interrupt(uint8_t number, ks::dos::Registers* registers);

// The Ctrl-Break handler (an interrupt routine in the code segment) and the vector it jumps
// on to; a zero segment there makes it return at once.
extern "C" void ks_break_handler();
extern "C" uint16_t ks_break_previous[2];  // offset, segment

// The Ctrl-C handler (INT 23h) of the whole run: it lets DOS carry on.
extern "C" void ks_ctrl_c_handler();
