# FILETIME.COM: what a program asks of a file's date and time. DOSBox
# answers INT 21h function 5701h (set a handle's date and time) without
# doing it, so its folder drive shows the time of the write. "FILETIME"
# stays resident and records, in order, each new file that 5Bh makes (its
# handle), each 5701h (handle, CX time, DX date) and each close, 3Eh
# (handle); "FILETIME D" writes the records to standard output: 8 bytes
# each, the letter N, T or C, a zero byte, then the handle, time and date
# as little-endian words (0 where the call has none).
        .code16
        .text
        .globl _start
_start:
        jmp     install

records_room = 64
query = 0x57FF                          # the resident copy's records: ES:BX, CX bytes

previous_int21: .word 0, 0              # offset, segment
used:           .word 0                 # bytes of records
records:        .fill records_room * 8, 1, 0

# Appends the record AL (letter), BX, CX, DX while there is room.
record:
        pushw   %di
        movw    %cs:used, %di
        cmpw    $records_room * 8, %di
        jae     1f
        movb    %al, %cs:records(%di)
        movb    $0, %cs:records + 1(%di)
        movw    %bx, %cs:records + 2(%di)
        movw    %cx, %cs:records + 4(%di)
        movw    %dx, %cs:records + 6(%di)
        addw    $8, %cs:used
1:      popw    %di
        ret

int21_hook:
        cmpw    $query, %ax
        je      give_records
        cmpw    $0x5701, %ax
        je      set_time
        cmpb    $0x3E, %ah
        je      close_file
        cmpb    $0x5B, %ah
        je      create_new
go_on:
        ljmp    *%cs:previous_int21

set_time:
        pushw   %ax
        movb    $'T', %al
        call    record
        popw    %ax
        jmp     go_on

close_file:
        pushw   %ax
        pushw   %cx
        pushw   %dx
        xorw    %cx, %cx
        xorw    %dx, %dx
        movb    $'C', %al
        call    record
        popw    %dx
        popw    %cx
        popw    %ax
        jmp     go_on

# The call itself first, for the handle it gives; its flags go back to the
# caller in place of the ones it came with.
create_new:
        pushfw
        lcall   *%cs:previous_int21
        jc      1f
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        movw    %ax, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        movb    $'N', %al
        call    record
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
        clc
1:      lret    $2

give_records:
        pushw   %cs
        popw    %es
        movw    $records, %bx
        movw    %cs:used, %cx
        iret
resident_end:

install:
        movw    $0x81, %si
1:      lodsb
        cmpb    $' ', %al
        je      1b
        andb    $0xDF, %al              # a capital
        cmpb    $'D', %al
        je      dump
        movw    $0x3521, %ax            # the vector: ES:BX
        int     $0x21
        movw    %bx, previous_int21
        movw    %es, previous_int21 + 2
        movw    $0x2521, %ax            # the hook, at DS:DX
        movw    $int21_hook, %dx
        int     $0x21
        movw    $resident_end + 15, %dx # paragraphs kept, from the PSP on
        shrw    $4, %dx
        movw    $0x3100, %ax
        int     $0x21

dump:
        xorw    %cx, %cx
        movw    $query, %ax
        int     $0x21                   # without the resident copy AX stays: nothing is written
        pushw   %es
        popw    %ds
        movw    %bx, %dx
        movw    $0x4000, %ax
        movw    $1, %bx
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
