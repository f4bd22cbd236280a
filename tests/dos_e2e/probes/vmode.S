# VMODE.COM: writes the current video mode (INT 10h 0Fh) as two hex digits
# and a line end to standard output, so that a batch file can tell whether
# a program left the display in text mode.
        .code16
        .text
        .globl _start
_start:
        movb    $0x0F, %ah
        int     $0x10
        andb    $0x7F, %al
        movb    %al, mode
        shrb    $4, %al
        call    hex_digit
        movb    mode, %al
        andb    $0x0F, %al
        call    hex_digit
        movb    $13, %dl
        call    put
        movb    $10, %dl
        call    put
        movw    $0x4C00, %ax
        int     $0x21

# AL (0..15) as a hex digit.
hex_digit:
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     1f
        addb    $'A' - '9' - 1, %al
1:      movb    %al, %dl
        call    put
        ret

# DL to standard output.
put:
        movb    $0x02, %ah
        int     $0x21
        ret

mode:   .byte 0
