# Assembly helpers of the guest test programs (included by .S files).
# MAIN_BEGIN frame, ra_at: the entry point main, in the current section, with a stack frame
# of frame bytes and ra saved at ra_at in it; MAIN_END frame, ra_at: returns 0 from main.
        .macro MAIN_BEGIN frame=8, ra_at=0
        .globl main
main:
        addiu   $sp, $sp, -\frame
        sw      $ra, \ra_at($sp)
        .endm

        .macro MAIN_END frame=8, ra_at=0
        lw      $ra, \ra_at($sp)
        addiu   $sp, $sp, \frame
        jr      $ra
        move    $v0, $zero
        .endm

# PUT reg: prints the register as eight hex digits and a newline.
        .macro PUT reg
        move    $a0, \reg
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        .endm
