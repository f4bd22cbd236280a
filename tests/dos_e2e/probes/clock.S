# CLOCK.COM: writes the DOS clock (INT 21h 2Ch) as HH:MM:SS.CC and a line
# end to standard output, so that a batch file can time the programs it runs.
        .code16
        .text
        .globl _start
_start:
        movb    $0x2C, %ah
        int     $0x21
        movw    %cx, hours_minutes
        movw    %dx, seconds_hundredths
        movb    hours_minutes + 1, %al
        call    two_digits
        movb    $':', %al
        call    put
        movb    hours_minutes, %al
        call    two_digits
        movb    $':', %al
        call    put
        movb    seconds_hundredths + 1, %al
        call    two_digits
        movb    $'.', %al
        call    put
        movb    seconds_hundredths, %al
        call    two_digits
        movb    $13, %al
        call    put
        movb    $10, %al
        call    put
        movw    $0x4C00, %ax
        int     $0x21

# AL (0..99) as two decimal digits.
two_digits:
        aam
        pushw   %ax
        movb    %ah, %al
        addb    $'0', %al
        call    put
        popw    %ax
        addb    $'0', %al
        call    put
        ret

# AL to standard output.
put:
        movb    %al, %dl
        movb    $0x02, %ah
        int     $0x21
        ret

hours_minutes:      .word 0
seconds_hundredths: .word 0
