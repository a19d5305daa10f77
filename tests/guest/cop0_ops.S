# Coprocessor 0 as a program sees it: CFC0 and CTC0 move the same registers as MFC0 and
# MTC0, RFE pops the interrupt-enable stack (any word with rs bit 4 set and function 0x10
# is RFE), and every other coprocessor-0 command (the TLB operations, which the R3000A
# lacks, and unnamed ones, whatever their other fields) does nothing: no general register,
# SR, CAUSE or EPC changes. Prints each result (expected output: cop0_ops.expected).
        .set noreorder
        .set noat

#include "lib/guest_asm.h"

        .data
        .align 2
regs:   .word   0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555
        .word   0x66666666, 0x77777777, 0x88888888, 0xAAAAAAAA, 0x99999999
seen:   .space  40

        .text
        MAIN_BEGIN 24, 0
        sw      $s0, 4($sp)
        sw      $s1, 8($sp)
        sw      $s2, 12($sp)
        sw      $s3, 16($sp)

        # CTC0 writes SR; CFC0 and MFC0 both read the new value. Bit 9 masks software
        # interrupt 1, which nothing raises.
        mfc0    $s0, $12
        nop
        xori    $t0, $s0, 0x0200
        ctc0    $t0, $12
        nop
        cfc0    $t1, $12
        nop
        xor     $s1, $t1, $s0
        PUT     $s1                     # 00000200
        mfc0    $t1, $12
        nop
        xor     $s1, $t1, $s0
        PUT     $s1                     # 00000200
        ctc0    $s0, $12
        nop

        # The same register file both ways round, on BPC (3).
        li      $t0, 0x12345678
        ctc0    $t0, $3
        nop
        mfc0    $s1, $3
        nop
        PUT     $s1                     # 12345678
        li      $t0, 0x0BADF00D
        mtc0    $t0, $3
        nop
        cfc0    $s1, $3
        nop
        PUT     $s1                     # 0badf00d

        # RFE: SR bits 0-3 take bits 2-5. With only IEo set one pop leaves interrupts off.
        li      $t0, ~0x3F
        and     $s2, $s0, $t0
        ori     $s2, $s2, 0x10
        mtc0    $s2, $12
        nop
        rfe
        mfc0    $s1, $12
        nop
        andi    $s1, $s1, 0x3F
        PUT     $s1                     # 00000014
        mtc0    $s2, $12
        nop
        .word   0x43000010              # rs 24, function 0x10: RFE as well
        mfc0    $s1, $12
        nop
        andi    $s1, $s1, 0x3F
        PUT     $s1                     # 00000014
        mtc0    $s0, $12
        nop

        # Commands that do nothing. s1-s3 hold SR, CAUSE and EPC before them; t0-t7, s0
        # and ra hold values of their own (from regs), which every field of these words
        # could name, and are stored back to seen after them.
        mfc0    $s1, $12
        mfc0    $s2, $13
        mfc0    $s3, $14
        move    $at, $ra
        la      $v0, regs
        lw      $t0, 0($v0)
        lw      $t1, 4($v0)
        lw      $t2, 8($v0)
        lw      $t3, 12($v0)
        lw      $t4, 16($v0)
        lw      $t5, 20($v0)
        lw      $t6, 24($v0)
        lw      $t7, 28($v0)
        lw      $s0, 32($v0)
        lw      $ra, 36($v0)
        nop
        tlbr
        tlbwi
        tlbwr
        tlbp
        .word   0x4210F801              # rs 16, rt s0, rd ra, function 1
        .word   0x43FFFFFF              # rs 31, every other bit set
        .word   0x42000018
        .word   0x4200003F
        .word   0x4208F820              # rt t0, rd ra, function 0x20
        la      $v0, seen
        sw      $t0, 0($v0)
        sw      $t1, 4($v0)
        sw      $t2, 8($v0)
        sw      $t3, 12($v0)
        sw      $t4, 16($v0)
        sw      $t5, 20($v0)
        sw      $t6, 24($v0)
        sw      $t7, 28($v0)
        sw      $s0, 32($v0)
        sw      $ra, 36($v0)
        move    $ra, $at
        la      $t0, seen
        la      $t1, regs
        li      $t2, 10
        move    $s0, $zero
1:      lw      $t3, 0($t0)
        lw      $t4, 0($t1)
        addiu   $t0, $t0, 4
        addiu   $t1, $t1, 4
        xor     $t3, $t3, $t4
        addiu   $t2, $t2, -1
        bnez    $t2, 1b
        or      $s0, $s0, $t3
        PUT     $s0                     # 00000000: no register written
        mfc0    $t0, $12
        mfc0    $t1, $13
        mfc0    $t2, $14
        nop
        xor     $t0, $t0, $s1
        xor     $t1, $t1, $s2
        xor     $t2, $t2, $s3
        or      $s0, $t0, $t1
        or      $s0, $s0, $t2
        PUT     $s0                     # 00000000: SR, CAUSE and EPC as they were

        lw      $s0, 4($sp)
        lw      $s1, 8($sp)
        lw      $s2, 12($sp)
        lw      $s3, 16($sp)
        MAIN_END 24, 0
