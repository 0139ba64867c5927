# Where DOS enters a .COM program of the bench: CS = DS = ES = SS = the program segment prefix,
# SP near the top of the segment. The compiler's 16-bit code addresses through 32-bit registers,
# so the upper half of ESP is cleared first; the BSS is zeroed; BenchMain's value is the exit
# status.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        cld
        movzwl %sp, %esp
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        calll BenchMain
        movb $0x4c, %ah
        int $0x21
