# Leaves its exception handler by a longjmp: main saves a jump buffer and spins with the
# vblank interrupt enabled; the handler acknowledges it, counts it and restores the buffer
# through a register-state restore of the BIOS's form (longjmp_regs), so main goes on from
# its setjmp with the count, enables interrupts again and spins until five were taken. A
# spin that sees no interrupt for about five frames ends the program early. Prints the
# count and the value the last longjmp gave.
        .set noreorder

#include "lib/guest_asm.h"
        .set noat

        .data
        .align 2
count:  .word 0
jmpbuf: .space 48                       # ra, sp, fp, s0-s7, gp

        .text
        .globl irq_handler
irq_handler:
        lui     $k1, 0x1F80
        li      $k0, -2
        sw      $k0, 0x1070($k1)        # acknowledge the vblank
        la      $k1, count
        lw      $k0, 0($k1)
        nop
        addiu   $k0, $k0, 1
        sw      $k0, 0($k1)
        la      $a0, jmpbuf
        j       longjmp_regs
        move    $a1, $k0

        .globl setjmp_regs
setjmp_regs:
        sw      $ra, 0($a0)
        sw      $sp, 4($a0)
        sw      $fp, 8($a0)
        sw      $s0, 12($a0)
        sw      $s1, 16($a0)
        sw      $s2, 20($a0)
        sw      $s3, 24($a0)
        sw      $s4, 28($a0)
        sw      $s5, 32($a0)
        sw      $s6, 36($a0)
        sw      $s7, 40($a0)
        sw      $gp, 44($a0)
        jr      $ra
        move    $v0, $zero

        .globl longjmp_regs
longjmp_regs:
        lw      $ra, 0($a0)
        lw      $sp, 4($a0)
        lw      $fp, 8($a0)
        lw      $s0, 12($a0)
        lw      $s1, 16($a0)
        lw      $s2, 20($a0)
        lw      $s3, 24($a0)
        lw      $s4, 28($a0)
        lw      $s5, 32($a0)
        lw      $s6, 36($a0)
        lw      $s7, 40($a0)
        lw      $gp, 44($a0)
        jr      $ra
        move    $v0, $a1

        MAIN_BEGIN
        INSTALL_VECTOR irq_handler
        lui     $t1, 0x1F80
        li      $t4, 1
        sw      $t4, 0x1074($t1)        # I_MASK: vblank
        la      $a0, jmpbuf
        jal     setjmp_regs
        nop
        move    $s1, $v0                # 0 at first, then the count the handler passed
        sltiu   $t4, $s1, 5
        beqz    $t4, 2f
        li      $t4, 0x401
        mtc0    $t4, $12                # IEc and IM2 (the handler was left with them off)
        li      $s0, 1000000
1:      addiu   $s0, $s0, -1
        bnez    $s0, 1b
        nop
2:      mtc0    $zero, $12
        nop
        la      $t0, count
        lw      $a0, 0($t0)
        jal     guest_put_hex
        nop
        jal     guest_putc
        li      $a0, 10
        PUT     $s1
        MAIN_END
