# The handlers that the program puts on interrupts 1Bh (Ctrl-Break from the BIOS), 23h (Ctrl-C
# from DOS) and 24h (a critical error). They are entered with any DS, so they reach the
# program's data through the data segment that the start-up keeps in the code segment.
        .code16
        .text
        .globl HeldBreakHandler, HeldControlCHandler, FailingCriticalErrorHandler
        .globl held_break_noted, held_control_c_noted, critical_error_code

# Ctrl-Break: noted for later, and kept from DOS, which would otherwise raise Ctrl-C at once.
HeldBreakHandler:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        movb $1, held_break_noted
        popw %ds
        iretw

# Ctrl-C: noted for later; returning with IRET lets DOS go on with the call it was in.
HeldControlCHandler:
        pushw %ds
        movw %cs:ProgramDataSegment, %ds
        movb $1, held_control_c_noted
        popw %ds
        iretw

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

        .bss
held_break_noted:       .byte 0
held_control_c_noted:   .byte 0
        .balign 2
critical_error_code:    .word 0
