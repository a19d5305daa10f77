# Where an interrupt that falls due in the middle of a long block is taken: root counter 2
# (system clock, interrupt at target 120, repeated) is started just before a block of 256
# additions to s1; the handler records EPC and s1 at the first interrupt. Prints the EPC's
# offset from the block start and the additions done by then, each in hex.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .data
        .align 2
seen:   .word 0, 0, 0           # taken, EPC, s1

        .text
        .globl irq_handler
irq_handler:
        la      $k1, seen
        lw      $k0, 0($k1)
        nop
        bnez    $k0, 1f
        li      $k0, 1
        sw      $k0, 0($k1)
        mfc0    $k0, $14                # EPC
        sw      $s1, 8($k1)
        sw      $k0, 4($k1)
1:      lui     $k1, 0x1F80
        sw      $zero, 0x1070($k1)      # acknowledge every line
        mfc0    $k0, $14
        nop
        jr      $k0
        rfe

        MAIN_BEGIN
        INSTALL_VECTOR irq_handler
        move    $s1, $zero
        lui     $t1, 0x1F80
        li      $t4, 0x40
        sw      $t4, 0x1074($t1)        # I_MASK: counter 2
        li      $t4, 0x401
        mtc0    $t4, $12                # IEc and IM2
        li      $t4, 120
        sw      $t4, 0x1128($t1)        # target
        li      $t4, 0x58
        sw      $t4, 0x1124($t1)        # system clock, reset and interrupt at target, repeated
        b       block
        nop
block:
        .rept 256
        addiu   $s1, $s1, 1
        .endr
        b       done
        nop
done:
        mtc0    $zero, $12
        nop
        la      $t0, seen
        lw      $t1, 4($t0)
        la      $t2, block
        subu    $t1, $t1, $t2
        PUT     $t1
        la      $t0, seen
        lw      $t1, 8($t0)
        nop
        PUT     $t1
        MAIN_END
