// Start-up of KS.COM. DOS loads the file at offset 100h of a segment that CS, DS, ES and SS
// all name, gives the program the largest free memory block, and jumps here. This code
// checks that the CPU is a 386 or later (the rest of the program is 32-bit code in a 16-bit
// segment) and that the block covers the whole 64 KiB segment, puts the stack at its top,
// clears the zero-initialised data (DOS leaves whatever the memory held), and calls
// ks_dos_start, whose result is the process return code.
    .section .startup, "ax"

    // The CPU check, and its message on a CPU below the 386, run on any 8086: they are written
    // in 8086 instructions only (the test suite disassembles them up to ks_cpu_checked).
    // FLAGS bits 12 to 15 cannot be cleared on an 8086 or 8088 and cannot be set on a 286 in
    // real mode; a 386 lets them change.
    .code16
    .globl _start
_start:
    pushf
    popw %ax
    movw %ax, %bx                   // FLAGS as DOS left them
    movw %ax, %cx
    andw $0x0FFF, %ax
    pushw %ax
    popf
    pushf
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 8f                           // 8086: the bits stay set
    orw $0xF000, %cx
    pushw %cx
    popf
    pushf
    popw %ax
    testw $0xF000, %ax
    jz 8f                           // 286: the bits stay clear
    pushw %bx
    popf
    jmp ks_cpu_checked
8:  movw $no_386, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
    .globl ks_cpu_checked
ks_cpu_checked:
    .code16gcc
    cld
    movw %cs, %ax
    addw $0x1000, %ax               // the paragraph just past the 64 KiB segment
    jc 9f
    cmpw 2, %ax                     // PSP offset 2: the paragraph past the memory block
    ja 9f
    movl $__stack_top, %esp         // the stack in the same segment; SS is already CS
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
#ifdef KS_DOS_STACK_REPORT
    // Fill the stack below the current one with a pattern, so that the bytes never used
    // can be counted at the end.
    movw $__stack_bottom, %di
    movw %sp, %cx
    subw %di, %cx
    shrw $1, %cx
    movw $KS_DOS_STACK_PATTERN, %ax
    rep stosw
#endif
    calll ks_dos_start
    movb $0x4C, %ah
    int $0x21

9:  movw $no_memory, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C08, %ax               // DOS error 8: insufficient memory
    int $0x21

no_386:
    .ascii "KS.COM needs a 386 or later\r\n$"
no_memory:
    .ascii "Not enough memory for Keystrike: it needs 64 KiB.\r\n$"

    .section .note.GNU-stack, "", @progbits
