# Screen tests of a 4:3 game at sites only a translation widens: 16.16 screen bounds (a1), the
# screen-x compares automatic detection would find (screen_x), and backface branches on an
# NCLIP result (nclip_keep, nclip_exact); prints every result. ws_site_table lists (family,
# address) of each site for tests/dispatch/ws_cull_toml.py. The height compare makes the code
# around the screen-x sites a screen-cull routine to the interpreter's own classifier.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
        .globl ws_site_table
ws_site_table:
        .word 22, .La1_lui, 22, .La1_bltz, 23, .Lsx_slti, 23, .Lsx_sltiu, 23, .Lsx_sltiu_neg
        .word 23, .Lsx_bltz, 23, .Lsx_delay, 24, .Lkeep_blez, 25, .Lexact_bgtz, 25, .Lexact_bltz
        .word 25, .Lexact_blez, 25, .Lexact_bgez, 0, 0

        .text
        MAIN_BEGIN
        COP2_ON

.La1_lui:
        lui     $t1, 0x0140             # 320.0 in 16.16
        PUT     $t1
        lui     $s1, 0xFFD8             # -40.0
        li      $t1, 0
.La1_bltz:
        bltz    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1

        li      $s1, 330
.Lsx_slti:
        slti    $t1, $s1, 320
        PUT     $t1
        li      $s1, 340
.Lsx_sltiu:
        sltiu   $t1, $s1, 320
        PUT     $t1
        li      $s1, -30
.Lsx_sltiu_neg:
        sltiu   $t1, $s1, 320
        PUT     $t1
        li      $s2, 330
        sltiu   $t1, $s2, 224           # the height compare (no site)
        PUT     $t1
        li      $s1, -40
        li      $t1, 0
.Lsx_bltz:
        bltz    $s1, 1f
.Lsx_delay:
        sltiu   $s3, $s2, 320           # the width compare in its delay slot
        li      $t1, 1
1:      PUT     $t1
        PUT     $s3

        li      $t0, 0                  # SXY0 (0, 0), SXY1 (10, 0), SXY2 (0, 10): area +100
        mtc2    $t0, $12
        li      $t0, 10
        mtc2    $t0, $13
        li      $t0, 10 << 16
        mtc2    $t0, $14
        nop
        nop
        .word   0x4A000006              # NCLIP
        mfc2    $s1, $24                # MAC0
        nop
        PUT     $s1
        li      $t1, 0
.Lkeep_blez:
        blez    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
.Lexact_bgtz:
        bgtz    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
.Lexact_bltz:
        bltz    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
.Lexact_blez:
        blez    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
.Lexact_bgez:
        bgez    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        MAIN_END
