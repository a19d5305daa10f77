# The demo's interrupt handler: counts vblanks and acknowledges them (the only line it
# enables), keeping every register but k0 and k1; installed at the exception vector
# 0x80000080 in place of the BIOS's handler, which the demo no longer needs.
        .set noreorder
        .set noat

        .bss
        .align  2
        .globl  g_vblanks
g_vblanks:
        .word   0
s_saved_t0:
        .word   0

        .text
        .globl  demo_irq
        .type   demo_irq, @function
demo_irq:
        la      $k1, s_saved_t0
        sw      $t0, 0($k1)
        lui     $k1, 0x1F80
        lw      $k0, 0x1070($k1)        # I_STAT
        nop
        andi    $k0, $k0, 1
        beqz    $k0, 1f
        nop
        li      $k0, 0xFFFFFFFE
        sw      $k0, 0x1070($k1)        # acknowledge vblank
        la      $k1, g_vblanks
        lw      $t0, 0($k1)
        nop
        addiu   $t0, $t0, 1
        sw      $t0, 0($k1)
1:      la      $k1, s_saved_t0
        lw      $t0, 0($k1)
        mfc0    $k0, $14                # EPC
        nop
        jr      $k0
        rfe
        .size   demo_irq, .-demo_irq

# irq_install: the vector jumps to demo_irq; vblank enabled, interrupts on.
        .globl  irq_install
        .type   irq_install, @function
irq_install:
        la      $t0, demo_irq
        lui     $t1, 0x8000
        srl     $t2, $t0, 16
        andi    $t3, $t0, 0xFFFF
        sltiu   $t4, $t3, 0x8000        # addiu sign-extends: carry into the upper half
        bnez    $t4, 1f
        nop
        addiu   $t2, $t2, 1
1:      lui     $t4, 0x3C1A             # lui k0, hi
        or      $t4, $t4, $t2
        sw      $t4, 0x80($t1)
        lui     $t4, 0x275A             # addiu k0, k0, lo
        or      $t4, $t4, $t3
        sw      $t4, 0x84($t1)
        li      $t4, 0x03400008         # jr k0
        sw      $t4, 0x88($t1)
        sw      $zero, 0x8C($t1)
        lui     $t1, 0x1F80
        li      $t4, 0xFFFFFFFE
        sw      $t4, 0x1070($t1)        # a stale vblank is not counted
        li      $t4, 1
        sw      $t4, 0x1074($t1)        # I_MASK: vblank
        li      $t4, 0x401
        jr      $ra
        mtc0    $t4, $12                # IEc and IM2, BEV clear
        .size   irq_install, .-irq_install
