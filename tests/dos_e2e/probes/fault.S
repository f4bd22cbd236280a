# FAULT.COM: stays resident and, at one INT 21h call, raises what a real
# DOS raises there and DOSBox never does. "FAULT B fn n": the n-th call of
# function fn (hex) finds a Ctrl-C, so INT 23h is raised before the call, as
# DOS does with BREAK ON. "FAULT E fn n": the n-th call meets a read fault on
# drive C:, so INT 24h is raised and its answer acted on: Ignore (the call
# reads nothing), Retry (the call goes on to DOS), Abort (the program ends
# with status 0) or Fail (the call fails with error 83).
#
# At the end of each handler chain stands, instead of DOSBox's own, the
# handler DOS would have: INT 23h ends the program, INT 24h answers Abort
# (the user's choice at DOS's prompt). It is put in when a program asks for
# the vector (35h), so that a handler which chains to the one before it
# reaches it, and when the fault is raised. DOS takes both vectors back from
# the program's PSP when it ends.
        .code16
        .text
        .globl _start
_start:
        jmp     install

previous_int21: .word 0, 0              # offset, segment
dosbox_int23:   .word 0, 0
dosbox_int24:   .word 0, 0
kind:           .byte 0                 # 'B' or 'E'
function:       .byte 0
count:          .word 0                 # calls of function left; 0 when done
answer:         .byte 0
device_header:  .word 0xFFFF, 0xFFFF, 0x0000, 0, 0
                .ascii "C:      "

# The handlers at the ends of the chains.
end_program:
        movw    $0x4C00, %ax
        pushfw
        lcall   *%cs:previous_int21
answer_abort:
        movb    $2, %al
        iret

int21_hook:
        cmpw    $0x3523, %ax
        je      vector_asked
        cmpw    $0x3524, %ax
        je      vector_asked
        cmpw    $0, %cs:count
        je      go_on
        cmpb    %cs:function, %ah
        jne     go_on
        decw    %cs:count
        jnz     go_on
        call    put_in_dos_handlers
        cmpb    $'B', %cs:kind
        je      raise_break
        jmp     raise_critical_error
vector_asked:
        call    put_in_dos_handlers
go_on:
        ljmp    *%cs:previous_int21

raise_break:
        int     $0x23
        jmp     go_on

raise_critical_error:
        pushaw
        pushw   %ds
        pushw   %es
        movw    $0x3E02, %ax            # a read in the data area of C:; Ignore, Retry, Fail allowed
        movw    $0x000B, %di            # read fault
        movw    %cs, %bp
        movw    $device_header, %si
        int     $0x24
        movb    %al, %cs:answer
        popw    %es
        popw    %ds
        popaw
        cmpb    $1, %cs:answer
        je      go_on
        cmpb    $2, %cs:answer
        je      end_program
        pushw   %bp
        movw    %sp, %bp
        cmpb    $3, %cs:answer
        je      1f
        andw    $0xFFFE, 6(%bp)         # Ignore: nothing read, no error
        xorw    %ax, %ax
        popw    %bp
        iret
1:      orw     $1, 6(%bp)              # Fail: the carry flag and error 83
        movw    $83, %ax
        popw    %bp
        iret

# Where INT 23h or INT 24h is still DOSBox's own, DOS's handler goes in.
put_in_dos_handlers:
        pushw   %ds
        pushw   %bx
        xorw    %bx, %bx                # the vector table
        movw    %bx, %ds
        cli
        movw    0x8C, %bx
        cmpw    %cs:dosbox_int23, %bx
        jne     1f
        movw    0x8E, %bx
        cmpw    %cs:dosbox_int23 + 2, %bx
        jne     1f
        movw    $end_program, 0x8C
        movw    %cs, 0x8E
1:      movw    0x90, %bx
        cmpw    %cs:dosbox_int24, %bx
        jne     2f
        movw    0x92, %bx
        cmpw    %cs:dosbox_int24 + 2, %bx
        jne     2f
        movw    $answer_abort, 0x90
        movw    %cs, 0x92
2:      sti
        popw    %bx
        popw    %ds
        ret
resident_end:

# The command tail: kind, function in hex, count in decimal.
install:
        movw    $0x81, %si
        call    skip_blanks
        lodsb
        andb    $0xDF, %al              # a capital
        cmpb    $'B', %al
        je      1f
        cmpb    $'E', %al
        jne     usage
1:      movb    %al, kind
        call    skip_blanks
        call    hex_digit
        movb    %al, %ah
        shlb    $4, %ah
        call    hex_digit
        orb     %ah, %al
        movb    %al, function
        call    skip_blanks
        xorw    %bx, %bx
2:      lodsb
        subb    $'0', %al
        cmpb    $9, %al
        ja      3f
        imulw   $10, %bx
        cbtw
        addw    %ax, %bx
        jmp     2b
3:      testw   %bx, %bx
        jz      usage
        movw    %bx, count

        movw    $0x3521, %ax            # a vector: ES:BX
        int     $0x21
        movw    %bx, previous_int21
        movw    %es, previous_int21 + 2
        movw    $0x3523, %ax
        int     $0x21
        movw    %bx, dosbox_int23
        movw    %es, dosbox_int23 + 2
        movw    $0x3524, %ax
        int     $0x21
        movw    %bx, dosbox_int24
        movw    %es, dosbox_int24 + 2
        movw    $0x2521, %ax            # the hook, at DS:DX
        movw    $int21_hook, %dx
        int     $0x21
        movw    $resident_end + 15, %dx # paragraphs kept, from the PSP on
        shrw    $4, %dx
        movw    $0x3100, %ax
        int     $0x21

skip_blanks:
        cmpb    $' ', (%si)
        jne     1f
        incw    %si
        jmp     skip_blanks
1:      ret

# The hex digit at DS:SI into AL (0..15); a wrong one ends with the usage.
hex_digit:
        lodsb
        subb    $'0', %al
        cmpb    $9, %al
        jbe     1f
        andb    $0xDF, %al              # 'A'..'F' and 'a'..'f' alike
        subb    $'A' - '0', %al
        cmpb    $5, %al
        ja      usage_from_call
        addb    $10, %al
1:      ret
usage_from_call:
        popw    %ax
usage:
        movb    $0x09, %ah
        movw    $usage_text, %dx
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

usage_text:
        .ascii  "usage: FAULT B|E function(hex) count\r\n$"
