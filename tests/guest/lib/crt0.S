# Start-up of guest test programs: stack, zeroed .bss, main, then exit with its result.
        .set noreorder
        .section .text.start, "ax"
        .globl _start
_start:
        li      $sp, 0x801FFF00
        la      $t0, __bss_start
        la      $t1, __bss_end
1:      beq     $t0, $t1, 2f
        nop
        sw      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 4
2:      jal     main
        nop
        jal     guest_exit
        move    $a0, $v0
3:      b       3b
        nop
