# A short leaf stretch for the lockstep verifier's tests: main computes t2 = 5 + (5 + 1)
# with plain register writes and a store, then prints it. The wrong-write translation
# (tests/dispatch/recomp_wrong_write.py) flips bit 0 of the addiu at main+12.
        .set noreorder

#include "lib/guest_asm.h"

        .data
        .align 2
result: .word 0

        .text
        MAIN_BEGIN
        li      $t0, 5
        addiu   $t1, $t0, 1             # main+12
        addu    $t2, $t1, $t0
        la      $t3, result
        sw      $t2, 0($t3)
        PUT     $t2
        MAIN_END
