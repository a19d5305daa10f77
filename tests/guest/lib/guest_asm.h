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

# COP2_ON: makes coprocessor 2 usable (SR bit 30). Uses t0 and t1.
        .macro COP2_ON
        mfc0    $t0, $12
        lui     $t1, 0x4000
        or      $t0, $t0, $t1
        mtc0    $t0, $12
        .endm

# PUT reg: prints the register as eight hex digits and a newline.
        .macro PUT reg
        move    $a0, \reg
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        .endm

# INSTALL_VECTOR handler: points the kernel's exception vector at 0x80000080 at handler
# (lui k0,hi / addiu k0,k0,lo / jr k0 / nop). Uses t2-t5 and leaves t0 = 0x80000000.
        .macro INSTALL_VECTOR handler
        la      $t2, \handler
        li      $t3, 0x8000
        addu    $t4, $t2, $t3
        srl     $t4, $t4, 16
        lui     $t5, 0x3C1A
        or      $t4, $t4, $t5
        lui     $t0, 0x8000
        sw      $t4, 0x80($t0)
        andi    $t4, $t2, 0xFFFF
        lui     $t5, 0x275A
        or      $t4, $t4, $t5
        sw      $t4, 0x84($t0)
        li      $t4, 0x03400008
        sw      $t4, 0x88($t0)
        sw      $zero, 0x8C($t0)
        .endm
