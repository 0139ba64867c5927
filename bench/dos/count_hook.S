# CALLCNT's hook on interrupt 21h: notes the caller's AX, BX and CX of every call in the log (as
# many as it holds; `calls_made` counts them all), then hands the call to DOS untouched. Its
# hook on interrupt 13h, through which DOS reads and writes diskettes, notes AX, CX and DX of
# every request to the BIOS and, once the BIOS has made it, its answer in AX (AH 0: done), and
# hands the answer back with the BIOS's flags. In the program's one segment, reached through
# CS whatever DS the caller has. RunChild starts the
# program named in `child_path` with the parameter block `child_block` (function 4B00h), with
# the caller's stack and registers kept round it, and leaves DOS's answer in `child_error`
# (0, or the error number).
        .code16
        .text
        .globl CountHook, DiskHook, RunChild, previous_int21, previous_int13
        .globl calls_made, call_ax, call_bx, call_cx
        .globl disk_requests, disk_ax, disk_cx, disk_dx, disk_answer
        .set LOG_LENGTH, 4096
        .set DISK_LOG_LENGTH, 512

        .balign 4
previous_int21: .long 0
previous_int13: .long 0
calls_made:     .word 0
disk_requests:  .word 0
disk_slot:      .word 0
saved_sp:       .word 0
saved_ss:       .word 0

CountHook:
        pushw %si
        movw %cs:calls_made, %si
        incw %cs:calls_made
        cmpw $LOG_LENGTH, %si
        jae 1f
        shlw $1, %si
        movw %ax, %cs:call_ax(%si)
        movw %bx, %cs:call_bx(%si)
        movw %cx, %cs:call_cx(%si)
1:      popw %si
        ljmpw *%cs:previous_int21

DiskHook:
        pushw %si
        movw %cs:disk_requests, %si
        incw %cs:disk_requests
        cmpw $DISK_LOG_LENGTH, %si
        jb 1f
        popw %si
        ljmpw *%cs:previous_int13
1:      shlw $1, %si
        movw %ax, %cs:disk_ax(%si)
        movw %cx, %cs:disk_cx(%si)
        movw %dx, %cs:disk_dx(%si)
        movw %si, %cs:disk_slot
        popw %si
        pushfw
        lcallw *%cs:previous_int13
        pushw %si
        movw %cs:disk_slot, %si
        movw %ax, %cs:disk_answer(%si)
        popw %si
        # The BIOS's flags go back to the caller in place of those the interrupt saved.
        lretw $2

RunChild:
        pushal
        pushw %ds
        pushw %es
        movw %sp, %cs:saved_sp
        movw %ss, %cs:saved_ss
        pushw %cs
        popw %es
        movw $child_path, %dx
        movw $child_block, %bx
        movw $0x4b00, %ax
        int $0x21
        jc 2f
        xorw %ax, %ax
2:      movw %ax, %cs:child_error
        cli
        movw %cs:saved_ss, %ss
        movw %cs:saved_sp, %sp
        sti
        popw %es
        popw %ds
        popal
        retl

        .bss
        .balign 2
        .globl child_error
child_error:    .word 0
call_ax:        .space 2 * LOG_LENGTH
call_bx:        .space 2 * LOG_LENGTH
call_cx:        .space 2 * LOG_LENGTH
disk_ax:        .space 2 * DISK_LOG_LENGTH
disk_cx:        .space 2 * DISK_LOG_LENGTH
disk_dx:        .space 2 * DISK_LOG_LENGTH
disk_answer:    .space 2 * DISK_LOG_LENGTH
