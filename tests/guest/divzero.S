# Division by zero and the one overflowing quotient: the R3000A does not trap and gives
# fixed results in HI and LO; prints LO then HI for each case.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .macro CASE op, x, y
        li      $s1, \x
        li      $s2, \y
        \op     $zero, $s1, $s2
        mflo    $s3
        mfhi    $s4
        PUT     $s3
        PUT     $s4
        .endm

        .text
        MAIN_BEGIN
        CASE    divu, 7, 0              # ffffffff 00000007
        CASE    div, -7, 0              # 00000001 fffffff9
        CASE    div, 7, 0               # ffffffff 00000007
        CASE    div, 0, 0               # ffffffff 00000000
        CASE    div, 0x80000000, -1     # 80000000 00000000
        CASE    div, -7, 2              # fffffffd ffffffff
        CASE    divu, 0xFFFFFFFF, 16    # 0fffffff 0000000f
        MAIN_END
