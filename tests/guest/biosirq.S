# Runs with vblank interrupts enabled and the BIOS's own exception handler installed:
# the handler must leave the program's registers as they were (the loop's checksum) and
# acknowledge each interrupt (the vblank bit of I_STAT read once interrupts are off; the
# guest clock is deterministic, so no vblank falls between the last one and the read).
        .set noreorder

#include "lib/guest_asm.h"

        .text
        MAIN_BEGIN
        lui     $t0, 0x1F80
        li      $t1, 1
        sw      $t1, 0x1074($t0)        # I_MASK: vblank
        li      $t1, 0x401
        mtc0    $t1, $12                # IEc and IM2
        li      $s0, 1500000            # about eight frames
        move    $s1, $zero
1:      addu    $s1, $s1, $s0
        addiu   $s0, $s0, -1
        bnez    $s0, 1b
        nop
        mtc0    $zero, $12
        nop
        jal     guest_put_hex
        move    $a0, $s1
        jal     guest_putc
        li      $a0, 10
        lui     $t0, 0x1F80
        lw      $a0, 0x1070($t0)        # I_STAT
        jal     guest_put_hex
        andi    $a0, $a0, 1
        jal     guest_putc
        li      $a0, 10
        MAIN_END
