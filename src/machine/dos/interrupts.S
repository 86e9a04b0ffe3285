// Real-mode interrupt calls and the Ctrl-Break handler. The compiler's code runs as
// 32-bit code with operand-size prefixes in a 16-bit segment (.code16gcc): calls push 4-byte
// return addresses, and the C calling convention is the 32-bit one.
    .code16gcc
    .text

// void ks_interrupt(uint8_t number, Registers* registers)
// Registers: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20, ds 24, es 26, flags 28.
    .globl ks_interrupt
    .type ks_interrupt, @function
ks_interrupt:
    pushal                          // 32 bytes: every register comes back as it was
    pushw %ds
    pushw %es
    movb 40(%esp), %al              // the arguments sit above the return address (4),
    movb %al, 1f+1                  // pushal (32) and the two segments (4)
    jmp 2f                          // a jump, so that the changed instruction is fetched anew
2:  movl 44(%esp), %ebx
    pushl %ebx                      // the record, for after the call
    movw 26(%ebx), %ax
    movw %ax, %es
    pushw 24(%ebx)
    movl 0(%ebx), %eax
    movl 8(%ebx), %ecx
    movl 12(%ebx), %edx
    movl 16(%ebx), %esi
    movl 20(%ebx), %edi
    movl 4(%ebx), %ebx
    popw %ds
1:  int $0
    pushfw
    pushw %ds
    pushl %ebx
    movw %ss, %bx                   // SS is the program's segment throughout
    movw %bx, %ds
    movl 8(%esp), %ebx              // the record
    movl %eax, 0(%ebx)
    popl %eax
    movl %eax, 4(%ebx)
    movl %ecx, 8(%ebx)
    movl %edx, 12(%ebx)
    movl %esi, 16(%ebx)
    movl %edi, 20(%ebx)
    movw %es, 26(%ebx)
    popw %ax
    movw %ax, 24(%ebx)
    popw %ax
    movw %ax, 28(%ebx)
    addl $4, %esp
    popw %es
    popw %ds
    popal
    cld
    retl
    .size ks_interrupt, .-ks_interrupt

// The Ctrl-Break handler (INT 1Bh): it changes nothing and goes on to the handler that was
// installed before it.
    .code16
    .globl ks_break_handler
    .type ks_break_handler, @function
ks_break_handler:
    cmpw $0, %cs:ks_break_previous+2
    je 1f
    ljmp *%cs:ks_break_previous
1:  iret
    .size ks_break_handler, .-ks_break_handler

// The Ctrl-C handler (INT 23h) while the program runs: DOS calls it when it finds Ctrl-C or
// Ctrl-Break waiting, and a plain return lets the interrupted DOS call carry on. Ending the
// process there instead would leave the Ctrl-Break vector pointing into freed memory. DOS
// puts back the vector it had when the process ends.
    .globl ks_ctrl_c_handler
    .type ks_ctrl_c_handler, @function
ks_ctrl_c_handler:
    iret
    .size ks_ctrl_c_handler, .-ks_ctrl_c_handler

    .data
    .globl ks_break_previous
    .balign 2
ks_break_previous:
    .word 0, 0

    .section .note.GNU-stack, "", @progbits
