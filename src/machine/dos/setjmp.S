// setjmp and longjmp for the program's typing-run frame, in the compiler's 32-bit calling
// convention (see interrupts.S). The buffer keeps ebx, esi, edi, ebp, esp and the return
// address, in the first six words of the C library's jmp_buf.
    .code16gcc
    .text

    .globl _setjmp
    .globl setjmp
    .type _setjmp, @function
    .type setjmp, @function
_setjmp:
setjmp:
    movl 4(%esp), %eax
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    leal 4(%esp), %ecx              // the stack as the caller sees it after the return
    movl %ecx, 16(%eax)
    movl 0(%esp), %ecx
    movl %ecx, 20(%eax)
    xorl %eax, %eax
    retl
    .size _setjmp, .-_setjmp

    .globl longjmp
    .type longjmp, @function
longjmp:
    movl 4(%esp), %edx
    movl 8(%esp), %eax
    testl %eax, %eax                // setjmp never seems to return 0 from a jump
    jnz 1f
    incl %eax
1:  movl 0(%edx), %ebx
    movl 4(%edx), %esi
    movl 8(%edx), %edi
    movl 12(%edx), %ebp
    movl 16(%edx), %esp
    jmpl *20(%edx)
    .size longjmp, .-longjmp

    .section .note.GNU-stack, "", @progbits
