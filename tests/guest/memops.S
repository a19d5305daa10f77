# Loads and stores of every width, signed and unsigned, and the unaligned
# LWL/LWR/SWL/SWR forms at each byte offset; prints each result as hex.
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
src:    .byte 0x11,0x22,0x33,0x44,0x55,0x66,0x77,0x88,0x99,0xAA,0xBB,0xCC,0xDD,0xEE,0xFF,0x00
dst:    .word 0, 0
dst2:   .word 0xFFFFFFFF
dst3:   .word 0xFFFFFFFF
dst4:   .word 0

        .text
        MAIN_BEGIN
        la      $s0, src

        lw      $s1, 0($s0)
        nop
        PUT     $s1                     # 44332211
        lh      $s1, 2($s0)
        nop
        PUT     $s1                     # 00004433
        lh      $s1, 6($s0)
        nop
        PUT     $s1                     # ffff8877
        lhu     $s1, 6($s0)
        nop
        PUT     $s1                     # 00008877
        lb      $s1, 7($s0)
        nop
        PUT     $s1                     # ffffff88
        lbu     $s1, 7($s0)
        nop
        PUT     $s1                     # 00000088

        lwr     $s1, 1($s0)             # the unaligned pair needs no delay between
        lwl     $s1, 4($s0)
        nop
        PUT     $s1                     # 55443322
        lwr     $s1, 3($s0)
        lwl     $s1, 6($s0)
        nop
        PUT     $s1                     # 77665544
        li      $s1, 0xDEADBEEF
        lwl     $s1, 1($s0)
        nop
        PUT     $s1                     # 2211beef
        li      $s1, 0xDEADBEEF
        lwr     $s1, 2($s0)
        nop
        PUT     $s1                     # dead4433

        la      $s2, dst
        li      $s1, 0xA1B2C3D4
        swr     $s1, 1($s2)
        swl     $s1, 4($s2)
        lw      $s3, 0($s2)
        nop
        PUT     $s3                     # b2c3d400
        lw      $s3, 4($s2)
        nop
        PUT     $s3                     # 000000a1

        la      $s2, dst2
        li      $s1, 0x11223344
        swl     $s1, 2($s2)
        lw      $s3, 0($s2)
        nop
        PUT     $s3                     # ff112233
        la      $s2, dst3
        swr     $s1, 1($s2)
        lw      $s3, 0($s2)
        nop
        PUT     $s3                     # 223344ff

        la      $s2, dst4
        li      $s1, 0xBEEF
        sh      $s1, 2($s2)
        li      $s1, 0x5A
        sb      $s1, 0($s2)
        lw      $s3, 0($s2)
        nop
        PUT     $s3                     # beef005a

        MAIN_END
