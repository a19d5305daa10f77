# A loop of loads, stores and arithmetic run across vblanks and root counter 2's target
# interrupts, first with interrupts enabled (IEc on: its handler counts each source), then
# with IEc off (the lines stay pending and undelivered). Prints the counts after each half
# and the loop's two sums, then exits with interrupts off.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .data
        .align 2
counts: .word 0, 0              # vblank, counter 2
saved:  .word 0, 0
buf:    .space 256

        .text
        .globl irq_handler
irq_handler:
        la      $k1, saved
        sw      $t0, 0($k1)
        sw      $t1, 4($k1)
        lui     $k1, 0x1F80
        lw      $t0, 0x1070($k1)        # I_STAT
        nop
        andi    $t1, $t0, 0x41
        nor     $t1, $t1, $zero
        sw      $t1, 0x1070($k1)        # acknowledge vblank and counter 2
        la      $k1, counts
        andi    $t1, $t0, 1
        beqz    $t1, 1f
        nop
        lw      $t1, 0($k1)
        nop
        addiu   $t1, $t1, 1
        sw      $t1, 0($k1)
1:      andi    $t1, $t0, 0x40
        beqz    $t1, 2f
        nop
        lw      $t1, 4($k1)
        nop
        addiu   $t1, $t1, 1
        sw      $t1, 4($k1)
2:      la      $k1, saved
        lw      $t0, 0($k1)
        lw      $t1, 4($k1)
        mfc0    $k0, $14                # EPC
        nop
        jr      $k0
        rfe

# work(a0 = 4 x passes): mixes the buffer's words with a running sum; returns the sum.
work:
        la      $t5, buf
        move    $v0, $zero
        move    $t6, $zero
3:      andi    $t7, $t6, 0xFC
        addu    $t7, $t7, $t5
        lw      $t8, 0($t7)
        addu    $v0, $v0, $t6
        xor     $t8, $t8, $v0
        sw      $t8, 0($t7)
        sll     $t9, $v0, 3
        addu    $v0, $v0, $t9
        addiu   $t6, $t6, 4
        bne     $t6, $a0, 3b
        nop
        jr      $ra
        nop

        MAIN_BEGIN 16, 0
        INSTALL_VECTOR irq_handler
        lui     $t1, 0x1F80
        li      $t4, 0x8000
        sw      $t4, 0x1128($t1)        # counter 2 target
        li      $t4, 0x58
        sw      $t4, 0x1124($t1)        # reset and interrupt at target, repeated; system clock
        li      $t4, 0x41
        sw      $t4, 0x1074($t1)        # I_MASK: vblank, counter 2
        li      $t4, 0x401
        mtc0    $t4, $12                # IEc and IM2
        jal     work
        li      $a0, 0x60000
        move    $s1, $v0
        li      $t4, 0x400
        mtc0    $t4, $12                # IEc off: the lines stay pending
        la      $s0, counts
        lw      $s2, 0($s0)
        lw      $s3, 4($s0)
        jal     work
        li      $a0, 0x60000
        move    $s4, $v0
        mtc0    $zero, $12
        nop
        PUT     $s2
        PUT     $s3
        lw      $s2, 0($s0)
        nop
        PUT     $s2
        lw      $s3, 4($s0)
        nop
        PUT     $s3
        PUT     $s1
        PUT     $s4
        MAIN_END 16, 0
