# Waits for vblank interrupts the way games wait for a frame: spinning on a RAM word that
# its exception handler counts up. Three waits that only read memory (a word compared
# with the value seen, a halfword masked before the compare, a word loaded at the end of
# a cache line), then one loop that also counts its own passes, whose count it spends in
# a delay loop before it prints the frames counted.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .data
        .align 2
frames: .word 0
saved:  .word 0

        .text
        .globl irq_handler
irq_handler:
        la      $k1, saved
        sw      $t0, 0($k1)
        lui     $k1, 0x1F80
        lw      $t0, 0x1070($k1)        # I_STAT
        nop
        andi    $t0, $t0, 1
        nor     $t0, $t0, $zero
        sw      $t0, 0x1070($k1)        # acknowledge vblank
        la      $k1, frames
        lw      $t0, 0($k1)
        nop
        addiu   $t0, $t0, 1
        sw      $t0, 0($k1)
        la      $k1, saved
        lw      $t0, 0($k1)
        mfc0    $k0, $14                # EPC
        nop
        jr      $k0
        rfe

        MAIN_BEGIN
        INSTALL_VECTOR irq_handler
        lui     $t1, 0x1F80
        li      $t4, 1
        sw      $t4, 0x1074($t1)        # I_MASK: vblank
        li      $t4, 0x401
        mtc0    $t4, $12                # IEc and IM2, BEV clear
        la      $s0, frames
        lw      $v1, 0($s0)
        nop
1:      lw      $v0, 0($s0)
        nop
        beq     $v0, $v1, 1b
        nop
        lhu     $v1, 0($s0)
        nop
2:      lhu     $v0, 0($s0)
        nop
        andi    $t2, $v0, 0xFFFF
        beq     $t2, $v1, 2b
        nop
        lw      $v1, 0($s0)
        move    $t0, $zero              # ends what the handler's last load left of t0
        .align  4
        nop
        nop
        nop
3:      lw      $v0, 0($s0)             # the last word of its line
        nop
        beq     $v0, $v1, 3b
        nop
        lw      $v1, 0($s0)
        move    $t3, $zero
        move    $t0, $zero
        .align  4
4:      lw      $v0, 0($s0)             # the whole pass in one cache line
        addiu   $t3, $t3, 1
        beq     $v0, $v1, 4b
        nop
5:      addiu   $t3, $t3, -1
        bnez    $t3, 5b
        nop
        mtc0    $zero, $12              # interrupts off: the count stands still
        nop
        lw      $a0, 0($s0)
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        MAIN_END
