# The handlers that the program puts on interrupts 1Bh (Ctrl-Break from the BIOS), 23h (Ctrl-C
# from DOS) and 24h (a critical error), and the routine that DOS's own end of the program goes
# through. The handlers are entered with any DS, so they reach the program's data through the
# data segment that the start-up keeps in the code segment.
        .code16
        .text
        .globl HeldBreakHandler, ControlCHandler, FailingCriticalErrorHandler, EndedByDos
        .globl held_break_noted, held_control_c_noted, holding_breaks, critical_error_code
        .globl ended_by_dos_break_vector, ended_by_dos_terminate_address

# Ctrl-Break: noted for later, and kept from DOS, which would otherwise raise Ctrl-C at once.
HeldBreakHandler:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        movb $1, held_break_noted
        popw %ds
        iretw

# Ctrl-C: while the files change, noted for later, and IRET lets DOS go on with the call it was
# in. Otherwise the program ends as interrupted; DOS calls this on the program's own stack,
# where its code may run as anywhere else.
ControlCHandler:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        cmpb $0, holding_breaks
        je 1f
        movb $1, held_control_c_noted
        popw %ds
        iretw
1:      movw %ds, %ax
        movw %ax, %es
        movzwl %sp, %esp
        cld
        calll EndInterruptedByDos

# A critical error: the call that met it fails (AL = 3), and the error (the low byte of DI,
# 0 for a write-protected disk) is kept, because DOS then reports only that the call failed.
FailingCriticalErrorHandler:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        movw %di, critical_error_code
        movb $1, critical_error_code+1
        popw %ds
        movb $3, %al
        iretw

# Where DOS goes once it has ended the program itself, with the program's memory already
# freed but not yet used again: 1Bh and the terminate address's own vector (22h, which DOS
# set to this routine) are put back, then DOS goes on to the address it was to go to.
EndedByDos:
        pushw %ax
        pushw %dx
        pushw %ds
        ldsw %cs:ended_by_dos_break_vector, %dx
        movw $0x251b, %ax
        int $0x21
        ldsw %cs:ended_by_dos_terminate_address, %dx
        movw $0x2522, %ax
        int $0x21
        popw %ds
        popw %dx
        popw %ax
        ljmpw *%cs:ended_by_dos_terminate_address

        .balign 4
ended_by_dos_break_vector:      .long 0
ended_by_dos_terminate_address: .long 0

        .bss
held_break_noted:       .byte 0
held_control_c_noted:   .byte 0
holding_breaks:         .byte 0
        .balign 2
critical_error_code:    .word 0
