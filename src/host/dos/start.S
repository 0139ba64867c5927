# Where DOS enters the program: DS and ES hold the program segment prefix, SS:SP the top of the
# data segment (the header asks DOS for all of it, so DOS refuses to load the program at all
# where less memory is free). The data is reached through DS = ES = SS from here on; the
# prefix's segment is kept for the command tail, and the data segment also in the code
# segment, for the interrupt handlers, which are entered with any DS. The code the compiler
# makes addresses memory through 32-bit registers, so the upper half of ESP is cleared before
# any of it runs; the BSS is zeroed, the constructors of static objects run, and the
# program's own start takes the command tail from the prefix.
        .code16
        .section .start, "ax"
        .globl _start, ProgramDataSegment
_start:
        cld
        movw %ds, %bx
        movw %ss, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %cs:ProgramDataSegment
        movzwl %sp, %esp
        xorl %ebp, %ebp
        movw $__bss_start, %di
        movw $__bss_end, %cx
        subw %di, %cx
        xorb %al, %al
        rep stosb
        movw %bx, program_prefix_segment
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

        .balign 2
ProgramDataSegment:
        .word 0

        .bss
        .balign 2
        .globl program_prefix_segment
program_prefix_segment:
        .word 0
