# DBCS.COM: stays resident and answers INT 21h function 6300h (the DBCS
# lead-byte table) as a Japanese DOS does, with the Shift_JIS lead-byte
# ranges 81h-9Fh and E0h-FCh; DOSBox's own DOS reports an empty table.
        .code16
        .text
        .globl _start
_start:
        jmp     install

previous_int21: .word 0, 0              # offset, segment
lead_bytes:     .byte 0x81, 0x9F, 0xE0, 0xFC, 0, 0

int21_hook:
        cmpw    $0x6300, %ax
        je      lead_byte_table
        ljmp    *%cs:previous_int21

# DS:SI at the table, AL 0 and the carry flag clear in the flags that IRET
# takes back.
lead_byte_table:
        pushw   %cs
        popw    %ds
        movw    $lead_bytes, %si
        xorb    %al, %al
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFFE, 6(%bp)
        popw    %bp
        iret
resident_end:

install:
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
