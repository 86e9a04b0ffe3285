// SCRWATCH.COM: a resident helper for the DOSBox tests. Whenever a program asks the keyboard
// BIOS whether a key is waiting (INT 16h, 01h and 11h) or reads the DOS clock (INT 21h, 2Ch),
// it compares the text screen (B800:0000, 80x25 cells) and the cursor with what it saw last,
// and when they changed it writes them to the next file S0000.SCR, S0001.SCR, ... in the
// current directory: 4000 bytes of character and attribute, then the cursor's column and row.
// A program polls at exactly those points when it waits for the user or pauses, so each file
// is one screen as the user saw it.
//
// It also checks a program's Ctrl-Break handler: it installs one of its own (INT 1Bh) that
// counts its calls, and raises INT 1Bh at each of those points. A program that has put its
// own handler in front and chains to the one before it passes each call on to this count.
// After the cursor each file holds the count (a word) and whether the vector pointed
// elsewhere than here when INT 1Bh was raised (a byte, 1 if so): 4005 bytes in all.
    .code16
    .text
    .globl _start
_start:
    jmp install

old16:    .word 0, 0
old21:    .word 0, 0
busy:     .byte 0
counter:  .word 0
name:     .ascii "S0000.SCR\0"
breaks:   .word 0

break_hook:
    incw %cs:breaks
    iret

keyboard_hook:
    cmpb $0x01, %ah
    je 1f
    cmpb $0x11, %ah
    jne 2f
1:  call watch
2:  ljmp *%cs:old16

dos_hook:
    cmpb $0x2C, %ah
    jne 1f
    call watch
1:  ljmp *%cs:old21

// Calls the DOS that was there before, as INT 21h would.
dos:
    pushfw
    lcallw *%cs:old21
    ret

watch:
    cmpb $0, %cs:busy
    jne 9f
    movb $1, %cs:busy
    pushfw
    pushaw
    pushw %ds
    pushw %es
    cld
    int $0x1B
    xorw %ax, %ax                   // whose is the Ctrl-Break vector (0000:006Ch)?
    movw %ax, %ds
    movw %cs, %ax
    xorb %bl, %bl
    cmpw %ax, 0x6E
    je 3f
    incb %bl
3:  movb %bl, %cs:shadow+4004
    movw %cs:breaks, %ax
    movw %ax, %cs:shadow+4002
    pushw %cs
    popw %es
    movw $0xB800, %ax
    movw %ax, %ds
    xorw %si, %si
    movw $shadow, %di
    movw $2000, %cx
    repe cmpsw
    jne 1f
    movw $0x40, %ax                 // the cursor of page 0 in the BIOS data area
    movw %ax, %ds
    movw 0x50, %ax
    cmpw %ax, %es:shadow+4000
    je 8f
1:  movw $0xB800, %ax
    movw %ax, %ds
    xorw %si, %si
    movw $shadow, %di
    movw $2000, %cx
    rep movsw
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x50, %ax
    movw %ax, %es:shadow+4000
    pushw %cs
    popw %ds
    movw counter, %ax               // the file's number in four decimal digits
    incw counter
    movw $name+5, %di
    movw $4, %cx
    movw $10, %bx
2:  xorw %dx, %dx
    divw %bx
    addb $'0', %dl
    decw %di
    movb %dl, (%di)
    loop 2b
    movb $0x3C, %ah
    xorw %cx, %cx
    movw $name, %dx
    call dos
    jc 8f
    movw %ax, %bx
    movb $0x40, %ah
    movw $4005, %cx
    movw $shadow, %dx
    call dos
    movb $0x3E, %ah
    call dos
8:  popw %es
    popw %ds
    popaw
    popfw
    movb $0, %cs:busy
9:  ret

shadow:
    .fill 4005, 1, 0xFF
resident_end:

install:
    movw $0x3516, %ax
    int $0x21
    movw %bx, old16
    movw %es, old16+2
    movw $0x3521, %ax
    int $0x21
    movw %bx, old21
    movw %es, old21+2
    movw $0x2516, %ax
    movw $keyboard_hook, %dx
    int $0x21
    movw $0x251B, %ax
    movw $break_hook, %dx
    int $0x21
    movw $0x2521, %ax
    movw $dos_hook, %dx
    int $0x21
    movw $resident_end+15, %dx      // stay resident: the PSP and everything up to the shadow
    shrw $4, %dx
    movw $0x3100, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
