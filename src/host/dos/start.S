# Where DOS enters the program. Its first instructions are 8086 ones, and so is everything up to
# the test that finds a 386 or later: an older processor, or DOS 1, which has neither handles
# nor an exit status, gets one line and the program ends before any other instruction runs.
#
# Then DS and ES hold the program segment prefix, SS:SP the top of the data segment (the header
# asks DOS for all of it, so DOS refuses to load the program at all where less memory is free).
# The data is reached through DS = ES = SS from here on; the
# prefix's segment is kept for the command tail, and the data segment also in the code
# segment, for the interrupt handlers, which are entered with any DS. The code the compiler
# makes addresses memory through 32-bit registers, so the upper half of ESP is cleared before
# any of it runs; the BSS is zeroed, the constructors of static objects run, and the
# program's own start takes the command tail from the prefix. DOS's answer to the version
# check is kept for the program, which asks for it no more.
        .code16
        .section .start, "ax"
        .globl _start, ProgramDataSegment
_start:
        cld
        movb $0x30, %ah
        int $0x21
        movw %ax, %si
        cmpb $2, %al
        jb dos_1
        # FLAGS bits 12 to 15 are always set on an 8086, 8088 and 186, and always clear in real
        # mode on a 286; a 386 lets a program change them.
        pushfw
        popw %cx
        movw %cx, %ax
        andw $0x0fff, %ax
        pushw %ax
        popfw
        pushfw
        popw %ax
        andw $0xf000, %ax
        cmpw $0xf000, %ax
        je before_386
        movw %cx, %ax
        orw $0xf000, %ax
        pushw %ax
        popfw
        pushfw
        popw %ax
        pushw %cx
        popfw
        testw $0xf000, %ax
        jz before_386
        .globl processor_checked
processor_checked:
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
        movw %si, dos_version_at_start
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

# Said on standard error, and ERRORLEVEL 1, as for any start that is refused.
        .globl before_386, needs_386
before_386:
        pushw %cs
        popw %ds
        movw $needs_386, %dx
        movw $needs_386_end - needs_386, %cx
        movw $2, %bx
        movb $0x40, %ah
        int $0x21
        movw $0x4c01, %ax
        int $0x21
# DOS 1 writes a $-terminated text to the screen, and ends the program through the INT 20h at
# the start of its prefix, which it must reach with CS = the prefix.
dos_1:
        pushw %cs
        popw %ds
        movw $needs_dos_2, %dx
        movb $0x09, %ah
        int $0x21
        pushw %es
        xorw %ax, %ax
        pushw %ax
        lretw
needs_386:
        .ascii "This program needs a 386 or later processor.\r\n"
needs_386_end:
needs_dos_2:
        .ascii "This program needs DOS 2.0 or later.\r\n$"
        .globl processor_check_end
processor_check_end:

        .balign 2
ProgramDataSegment:
        .word 0

        .bss
        .balign 2
        .globl program_prefix_segment, dos_version_at_start
program_prefix_segment:
        .word 0
# Function 30h's AX: the major version in AL, the minor one in AH.
dos_version_at_start:
        .word 0
