/* KS.COM: one 64 KiB segment, loaded at offset 100h. Code, constant data and initialised data
   come from the file; the zero-initialised data and the stack follow in the same segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __com_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    __stack_bottom = __bss_end;
    /* A little room above the stack, so that the compiler's 32-bit addressing of the
       arguments of the first call never reaches past the segment's end. */
    __stack_top = 0xFFF0;
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .fini_array.* .dtors)
    }
}

ASSERT(__com_end <= 0xFF00, "KS.COM is too large for its segment")
ASSERT(__stack_top - __stack_bottom >= 0x2000, "KS.COM leaves less than 8 KiB for its stack")
