# Screen-cull windows of a 4:3 game, one instruction of each widescreen site family, each
# given a value that the side margin moves across the game's own bound; prints every
# result. ws_site_table lists (family, address) of each site and the camera's forward
# vector; tests/dispatch/ws_cull_toml.py turns it into the game.toml that names the sites, so
# translated and interpreted runs widen the same instructions.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
values: .word 4096, 100, 0x0140, 0           # plane normal, clip word, clip edge, backdrop x
forward:
        .half 0, 4096, 0, 0                    # x, z, y: looking along +z
object: .word 0, 0, 0, 0
        .globl ws_site_table
ws_site_table:
        .word 1, .Lbias, 2, .Lbias_lower, 3, .Lrange, 4, .Lslti, 4, .Lslti2, 5, .Lslti_lower
        .word 6, .Lnegsub, 7, .Lvxrange, 8, .Ldepth, 9, .Lplane_nx, 10, .Lxclip, 11, .Lbltz
        .word 12, .Lbgez, 13, .Lkeep_branch, 14, .Lclip_edge, 15, .Lkeep, 16, .Lscale
        .word 17, .Lmasked, 18, .Lbound_addiu, 18, .Lbound_ori, 18, .Lbound_lui, 19, .Langle
        .word 20, .Lcone, 21, .Lbackdrop, 30, forward, 0, 0

        .text
        MAIN_BEGIN
        la      $s0, values

        li      $s1, 100
.Lbias: addiu   $t1, $s1, 10
        PUT     $t1
.Lbias_lower:
        addiu   $t1, $s1, 10
        PUT     $t1
        li      $s1, 400
.Lrange:
        sltiu   $t1, $s1, 320
        PUT     $t1
        li      $s1, 330
.Lslti: slti    $t1, $s1, 320
        PUT     $t1
        li      $s1, 315
.Lslti2:
        slti    $t1, $s1, 320
        PUT     $t1
        li      $s1, -40
.Lslti_lower:
        slti    $t1, $s1, 0
        PUT     $t1
        li      $s1, 100
.Lnegsub:
        subu    $t1, $zero, $s1
        PUT     $t1
        li      $s1, -20
.Lvxrange:
        sltiu   $t1, $s1, 320
        PUT     $t1
        li      $s1, 350
.Ldepth:
        slti    $t1, $s1, 300
        PUT     $t1
.Lplane_nx:
        lw      $t1, 0($s0)
        nop
        PUT     $t1
.Lxclip:
        lw      $t1, 4($s0)
        nop
        PUT     $t1

        li      $t1, 0
        li      $s1, -40
.Lbltz: bltz    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
        li      $s1, -5
.Lbgez: bgez    $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1
        li      $t1, 0
.Lkeep_branch:
        beq     $s1, $s1, 1f
        nop
        li      $t1, 1
1:      PUT     $t1

.Lclip_edge:
        lh      $t1, 8($s0)
        nop
        PUT     $t1
        li      $s1, 5
        li      $s2, 3
.Lkeep: slt     $t1, $s1, $s2
        PUT     $t1
        li      $s1, 400
        li      $s2, 320
.Lscale:
        slt     $t1, $s1, $s2
        PUT     $t1
        li      $t1, 0
        li      $s1, 0x30
.Lmasked:
        bne     $s1, $zero, 1f
        nop
        li      $t1, 1
1:      PUT     $t1

.Lbound_addiu:
        addiu   $t1, $zero, -160
        PUT     $t1
.Lbound_ori:
        ori     $t1, $zero, 160
        PUT     $t1
.Lbound_lui:
        lui     $t1, 160
        PUT     $t1
.Langle:
        addiu   $t1, $zero, 512
        PUT     $t1

        la      $s4, object                     # the cone: x 1200 at z 1000, cosine 724
        li      $s5, 1200
        li      $s6, 1000
        move    $s7, $zero
        li      $s3, 600
.Lcone: slti    $t1, $s3, 724
        PUT     $t1

        li      $s1, 0
.Lbackdrop:
        sh      $s1, 12($s0)
        lh      $t1, 12($s0)
        nop
        PUT     $t1
        MAIN_END
