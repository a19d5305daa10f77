# Assembly helpers of the guest test programs (included by .S files).
# PUT reg: prints the register as eight hex digits and a newline.
        .macro PUT reg
        move    $a0, \reg
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        .endm
