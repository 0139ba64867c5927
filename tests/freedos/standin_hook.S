# STANDIN's hook on interrupt 21h. The calls it judges (opens, creates, closes, delete, rename,
# terminate) are handed to StandinBefore with the caller's registers, on a stack of the
# program's own: 0 passes the call on to DOS untouched, 1 fails it with the error number left
# in standin_ax, 2 has DOS make it and then StandinAfter see its result. Every other call, and
# every call the stand-in makes itself, goes straight to DOS. The caller's 32-bit registers and
# FS and GS are kept, since the programs that call DOS here use them.
        .code16
        .text
        .globl Int21Hook, standin_old_int21

        .balign 2
standin_old_int21:      .long 0
caller_sp:              .word 0
caller_ss:              .word 0
busy:                   .byte 0

# Offsets on the caller's stack once the registers are pushed: GS, FS, ES, DS, then PUSHAL's
# EDI ESI EBP ESP EBX EDX ECX EAX, then what the interrupt pushed (IP, CS, FLAGS).
        .set SAVED_ES, 4
        .set SAVED_DS, 6
        .set SAVED_DI, 8
        .set SAVED_SI, 12
        .set SAVED_BX, 24
        .set SAVED_DX, 28
        .set SAVED_CX, 32
        .set SAVED_AX, 36
        .set SAVED_FLAGS, 44

.macro PUSH_CALLER
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
.endm
.macro POP_CALLER
        popw %gs
        popw %fs
        popw %es
        popw %ds
        popal
.endm
# From the caller's stack to the program's: DS = ES = SS = the data segment.
.macro OWN_STACK
        movw %sp, %cs:caller_sp
        movw %ss, %cs:caller_ss
        movw %cs:ProgramDataSegment, %ax
        movw %ax, %ds
        movw %ax, %es
        movw %ax, %ss
        movl $standin_stack_top, %esp
        cld
.endm
.macro CALLER_STACK
        movw %cs:caller_ss, %ss
        movw %cs:caller_sp, %sp
.endm

Int21Hook:
        cmpb $0, %cs:busy
        jne chain
        cmpb $0x3c, %ah
        je judge
        cmpb $0x3d, %ah
        je judge
        cmpb $0x3e, %ah
        je judge
        cmpb $0x41, %ah
        je judge
        cmpb $0x4c, %ah
        je judge
        cmpb $0x56, %ah
        je judge
        cmpb $0x5b, %ah
        je judge
        cmpb $0x6c, %ah
        je judge
chain:
        ljmpw *%cs:standin_old_int21

judge:
        movb $1, %cs:busy
        PUSH_CALLER
        movw %sp, %bp
        movw %cs:ProgramDataSegment, %ds
        movw SAVED_AX(%bp), %ax
        movw %ax, standin_ax
        movw SAVED_BX(%bp), %ax
        movw %ax, standin_bx
        movw SAVED_CX(%bp), %ax
        movw %ax, standin_cx
        movw SAVED_DX(%bp), %ax
        movw %ax, standin_dx
        movw SAVED_SI(%bp), %ax
        movw %ax, standin_si
        movw SAVED_DI(%bp), %ax
        movw %ax, standin_di
        movw SAVED_DS(%bp), %ax
        movw %ax, standin_ds
        movw SAVED_ES(%bp), %ax
        movw %ax, standin_es
        OWN_STACK
        calll StandinBefore
        CALLER_STACK
        movw %sp, %bp
        cmpw $1, %ax
        je refuse
        cmpw $2, %ax
        je call_dos
        POP_CALLER
        movb $0, %cs:busy
        jmp chain

refuse:
        movw %cs:ProgramDataSegment, %ds
        movw standin_ax, %ax
        movw %ax, SAVED_AX(%bp)
        orw $1, SAVED_FLAGS(%bp)
        POP_CALLER
        movb $0, %cs:busy
        iretw

call_dos:
        POP_CALLER
        movb $0, %cs:busy
        pushfw
        lcallw *%cs:standin_old_int21
        movb $1, %cs:busy
        # DOS's answer: the carry flag goes into the flags that the caller's IRET takes back.
        pushfw
        PUSH_CALLER
        movw %sp, %bp
        movw %cs:ProgramDataSegment, %ds
        movw SAVED_AX(%bp), %ax
        movw %ax, standin_result_ax
        movw SAVED_AX+4(%bp), %ax
        andw $1, %ax
        movw %ax, standin_carry
        andw $0xfffe, SAVED_FLAGS+2(%bp)
        orw %ax, SAVED_FLAGS+2(%bp)
        OWN_STACK
        calll StandinAfter
        CALLER_STACK
        POP_CALLER
        popfw
        movb $0, %cs:busy
        iretw
