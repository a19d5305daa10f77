# Code changed at run time: patches an instruction of a translated function and calls
# it, writes a new function into a data buffer and calls that, then restores the
# original instruction and calls it again. Prints each function's result.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .macro  PUT_V0
        jal     put_digit
        move    $a0, $v0
        .endm

        .data
        .align  2
buffer: .space  16

        .text
        MAIN_BEGIN 16, 12
        jal     patchme                 # as translated: 1
        nop
        PUT_V0

        la      $t0, patchme            # addiu v0, zero, 2
        li      $t1, 0x24020002
        sw      $t1, 0($t0)
        jal     patchme                 # the changed code: 2
        nop
        PUT_V0

        la      $t0, buffer             # jr ra / addiu v0, zero, 3
        li      $t1, 0x03E00008
        sw      $t1, 0($t0)
        li      $t1, 0x24020003
        sw      $t1, 4($t0)
        jalr    $t0                     # new code in data: 3
        nop
        PUT_V0

        la      $t0, patchme            # the original instruction again
        li      $t1, 0x24020001
        sw      $t1, 0($t0)
        jal     patchme                 # translated again: 1
        nop
        PUT_V0

        MAIN_END 16, 12

patchme:
        addiu   $v0, $zero, 1
        jr      $ra
        nop

put_digit:
        addiu   $sp, $sp, -8
        sw      $ra, 4($sp)
        jal     guest_putc
        addiu   $a0, $a0, 0x30
        jal     guest_putc
        li      $a0, 10
        lw      $ra, 4($sp)
        nop                             # load delay slot
        jr      $ra
        addiu   $sp, $sp, 8
