# Where DOS enters the program: at offset 100h of its one segment, with SP at the top of it.
# DOS loads a .COM file into less than 64 KiB when no more is free; then the stack would run
# into the data, so the program ends at once with status 1. The code the compiler makes
# addresses memory through 32-bit registers, so the upper half of ESP is cleared before any of
# it runs; the BSS is zeroed, the constructors of static objects run, and the program's own
# start takes the command tail from the PSP.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        cld
        movw %cs, %ax
        movw 2, %dx             # the PSP's word 2: the segment just past the program's memory
        subw %ax, %dx
        cmpw $0x1000, %dx
        jae 3f
        movw $2, %bx
        movw $too_little_memory, %dx
        movw $too_little_memory_end - too_little_memory, %cx
        movb $0x40, %ah
        int $0x21
        movw $0x4c01, %ax
        int $0x21
3:
        movzwl %sp, %esp
        xorl %ebp, %ebp
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        movw $__init_array_start, %si
1:      cmpw $__init_array_end, %si
        jae 2f
        pushw %si
        calll *(%si)
        popw %si
        addw $4, %si
        jmp 1b
2:      calll StartProgram
        # StartProgram never comes back; should it, the process still ends.
        movw $0x4c01, %ax
        int $0x21

        .section .rodata
too_little_memory:
        .ascii "quorvane-upgrade: not enough memory (64 KB needed)\r\n"
too_little_memory_end:
