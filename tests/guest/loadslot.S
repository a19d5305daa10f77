# Writes to a loaded register by the instruction in the load's delay slot, as compilers
# place them (a volatile read whose value goes unused, then the next address built in the
# same register): the slot's write stands, the load is dropped. Also a second load to
# the register in the slot. Nothing reads a register in its load's delay slot (translated
# code sees the loaded value there, the interpreter the old one). Prints each result as hex.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
words:  .word 0x44332211, 0x88776655
flag:   .word 0x5A5A5A5A

        .text
        MAIN_BEGIN
        la      $s0, words

        lw      $v0, 0($s0)             # read for its effect only
        lui     $v0, %hi(flag)
        lw      $v0, %lo(flag)($v0)
        nop
        PUT     $v0                     # 5a5a5a5a

        lw      $t0, 0($s0)
        addiu   $t0, $zero, 0x11
        nop
        PUT     $t0                     # 00000011

        li      $t3, 0xBEEF
        lw      $t0, 4($s0)
        or      $t0, $t3, $zero
        nop
        PUT     $t0                     # 0000beef

        lw      $t0, 0($s0)
        lw      $t0, 4($s0)             # the second load is the one that lands
        nop
        PUT     $t0                     # 88776655

        MAIN_END
