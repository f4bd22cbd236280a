# CTRLC.COM: stays resident and gives DOSBox the Ctrl-C handling of DOS,
# which DOSBox leaves out. DOS looks for a Ctrl-C in the keyboard buffer
# whenever a program asks for a key or whether one waits (INT 21h 01h, 07h,
# 08h, 0Bh); on one it takes the key and raises INT 23h, and its own handler
# at the end of the chain ends the program. DOSBox never looks, and its own
# INT 23h handler does not end the program. So the INT 21h hook here looks
# for the key, and while a program waits for a key with DOSBox's handler
# still in place, it puts in the one DOS would have, which ends the program
# with status 0. A handler that the program puts in front of it (mojiview's,
# in mode 0x12) runs first and goes on to it.
        .code16
        .text
        .globl _start
_start:
        jmp     install

previous_int21: .word 0, 0              # offset, segment
dosbox_int23:   .word 0, 0

# The handler at the end of the chain: ends the program, as DOS's does.
end_program:
        movw    $0x4C00, %ax
        pushfw
        lcall   *%cs:previous_int21

int21_hook:
        cmpb    $0x0B, %ah
        je      key_call
        cmpb    $0x07, %ah
        je      key_call
        cmpb    $0x08, %ah
        je      key_call
        cmpb    $0x01, %ah
        je      key_call
go_on:
        ljmp    *%cs:previous_int21

key_call:
        pushw   %ds
        pushw   %bx
        xorw    %bx, %bx                # the vector table
        movw    %bx, %ds
        movw    0x8C, %bx               # INT 23h: still DOSBox's own?
        cmpw    %cs:dosbox_int23, %bx
        jne     1f
        movw    0x8E, %bx
        cmpw    %cs:dosbox_int23 + 2, %bx
        jne     1f
        cli
        movw    $end_program, 0x8C
        movw    %cs, 0x8E
        sti
1:      movw    $0x40, %bx              # the BIOS data area
        movw    %bx, %ds
        movw    0x1A, %bx               # the keyboard buffer's head
        cmpw    0x1C, %bx               # and tail: empty when they meet
        je      no_ctrl_c
        cmpb    $0x03, (%bx)            # the key's character code
        jne     no_ctrl_c
        addw    $2, %bx                 # take the key; past the end, wrap
        cmpw    0x82, %bx
        jb      2f
        movw    0x80, %bx
2:      movw    %bx, 0x1A
        popw    %bx
        popw    %ds
        int     $0x23
        jmp     end_program
no_ctrl_c:
        popw    %bx
        popw    %ds
        jmp     go_on
resident_end:

install:
        movw    $0x3521, %ax            # a vector: ES:BX
        int     $0x21
        movw    %bx, previous_int21
        movw    %es, previous_int21 + 2
        movw    $0x3523, %ax
        int     $0x21
        movw    %bx, dosbox_int23
        movw    %es, dosbox_int23 + 2
        movw    $0x2521, %ax            # the hook, at DS:DX
        movw    $int21_hook, %dx
        int     $0x21
        movw    $resident_end + 15, %dx # paragraphs kept, from the PSP on
        shrw    $4, %dx
        movw    $0x3100, %ax
        int     $0x21
