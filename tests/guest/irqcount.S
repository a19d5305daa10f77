# Counts interrupts in its own exception handler: installs a vector at 0x80000080,
# enables vblank and the three root counters, spins for the number of iterations the
# host left at 0x80000F00, then disables interrupts and prints the four counts in hex.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .data
        .align 2
counts: .word 0, 0, 0, 0        # vblank, counter 0, counter 1, counter 2
saved:  .word 0, 0, 0

        .text
        .globl irq_handler
irq_handler:
        la      $k1, saved
        sw      $t0, 0($k1)
        sw      $t1, 4($k1)
        sw      $t2, 8($k1)
        lui     $k1, 0x1F80
        lw      $t0, 0x1070($k1)        # I_STAT
        lw      $t1, 0x1074($k1)        # I_MASK
        nop
        and     $t0, $t0, $t1           # the lines taken
        nor     $t1, $t0, $zero
        sw      $t1, 0x1070($k1)        # acknowledge them
        la      $k1, counts
        andi    $t1, $t0, 1
        beqz    $t1, 1f
        lw      $t2, 0($k1)
        addiu   $t2, $t2, 1
        sw      $t2, 0($k1)
1:      andi    $t1, $t0, 0x10
        beqz    $t1, 2f
        lw      $t2, 4($k1)
        addiu   $t2, $t2, 1
        sw      $t2, 4($k1)
2:      andi    $t1, $t0, 0x20
        beqz    $t1, 3f
        lw      $t2, 8($k1)
        addiu   $t2, $t2, 1
        sw      $t2, 8($k1)
3:      andi    $t1, $t0, 0x40
        beqz    $t1, 4f
        lw      $t2, 12($k1)
        addiu   $t2, $t2, 1
        sw      $t2, 12($k1)
4:      la      $k1, saved
        lw      $t0, 0($k1)
        lw      $t1, 4($k1)
        lw      $t2, 8($k1)
        mfc0    $k0, $14                # EPC
        nop
        jr      $k0
        rfe

        .macro PUT_COUNT off
        la      $t0, counts
        lw      $a0, \off($t0)
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        .endm

        MAIN_BEGIN
        INSTALL_VECTOR irq_handler
        # Root counters: 0 dot clock, target 5000; 1 hblank clock, target 100 lines;
        # 2 system clock / 8, interrupt on wrap. All repeat with reset at target.
        lui     $t1, 0x1F80
        li      $t4, 5000
        sw      $t4, 0x1108($t1)
        li      $t4, 0x158
        sw      $t4, 0x1104($t1)
        li      $t4, 100
        sw      $t4, 0x1118($t1)
        li      $t4, 0x158
        sw      $t4, 0x1114($t1)
        li      $t4, 0x260
        sw      $t4, 0x1124($t1)
        li      $t4, 0x71
        sw      $t4, 0x1074($t1)        # I_MASK: vblank and the counters
        li      $t4, 0x401
        mtc0    $t4, $12                # IEc and IM2, BEV clear
        lw      $s0, 0xF00($t0)
        nop
5:      addiu   $s0, $s0, -1
        bnez    $s0, 5b
        nop
        mtc0    $zero, $12              # interrupts off: the counts stand still
        nop
        PUT_COUNT 0
        PUT_COUNT 4
        PUT_COUNT 8
        PUT_COUNT 12
        MAIN_END
