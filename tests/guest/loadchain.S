# Loads one after another with the load-delay scoreboard in every state a translation follows:
# loads of distinct registers, of the register still pending, of $zero, halfwords (signed
# and not), a byte and partial words among them, stores between them into RAM and into the
# scratchpad (which the bus takes), a scratchpad load, a multiply, a divide and a load in a
# branch's delay slot, in a loop whose first pass misses the instruction cache. Prints the sum of
# every value loaded and the last value.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
words:  .word 0x44332211, 0x88776655, 0xF00DFACE, 0x0BADCAFE
halves: .half 0x8001, 0x7FFE, 0xFFFF, 0x1234
spare:  .word 0, 0

        .text
        MAIN_BEGIN
        la      $s0, words
        la      $s1, halves
        lui     $s2, 0x1F80             # the scratchpad
        move    $s7, $zero
        li      $s6, 3
again:
        lw      $t0, 0($s0)
        lw      $t1, 4($s0)
        lw      $t2, 8($s0)
        addu    $s7, $s7, $t0
        addu    $s7, $s7, $t1
        addu    $s7, $s7, $t2
        lw      $t0, 12($s0)
        lw      $t0, 0($s0)             # the same register again while its load is pending
        lw      $zero, 4($s0)
        lw      $t3, 8($s0)
        addu    $s7, $s7, $t0
        lh      $t4, 0($s1)
        lh      $t5, 2($s1)
        lhu     $t6, 4($s1)
        addu    $s7, $s7, $t3
        addu    $s7, $s7, $t4
        sw      $t5, 0x18($s0)
        lbu     $t7, 3($s0)
        lw      $t8, 4($s0)
        addu    $s7, $s7, $t6
        addu    $s7, $s7, $t7
        sw      $t8, 0($s2)             # into the scratchpad: the bus takes it
        lw      $t9, 8($s0)
        lw      $a1, 0($s2)
        lw      $a2, 12($s0)
        addu    $s7, $s7, $t9
        addu    $s7, $s7, $a1
        lw      $v1, 0($s0)
        lwl     $a3, 7($s0)
        lwr     $a3, 4($s0)
        mult    $a2, $v1
        addu    $s7, $s7, $a3
        mflo    $v1
        addu    $s7, $s7, $v1
        lw      $t2, 8($s0)
        lw      $t3, 4($s0)
        nop
        divu    $t2, $t3
        lw      $t4, 0($s0)
        mfhi    $t5
        addu    $s7, $s7, $t4
        addu    $s7, $s7, $t5
        lw      $t2, 12($s0)
        lw      $t3, 8($s0)
        nop
        multu   $t2, $t3
        mflo    $t6
        addu    $s7, $s7, $t6
        lhu     $t0, 6($s1)
        addiu   $s6, $s6, -1
        bnez    $s6, again
        lw      $t1, 0x18($s0)          # in the delay slot
        addu    $s7, $s7, $t0
        addu    $s7, $s7, $t1
        move    $s5, $t1
        PUT     $s7
        PUT     $s5
        MAIN_END
