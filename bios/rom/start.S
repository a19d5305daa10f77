# The project BIOS, assembly side: reset, the host port, exception handling, the A/B/C
# call dispatchers and the jump into a started program. Everything runs from ROM; the
# RAM vectors written at boot only jump here.
        .set noreorder
        .set noat

        .section .text.reset, "ax"
        .globl bios_reset
bios_reset:
        lui     $sp, 0x801F             # kernel start-up stack
        ori     $sp, $sp, 0xFF00
        j       bios_main
        nop

# Host port: calls the host serves itself (character out, end of run). On a console they
# are plain returns. No symbols: the host supplies their code.
        .section .text.hostport, "ax"
        jr      $ra                     # 0xBFC00100: character a0 out
        nop
        .space  8
        jr      $ra                     # 0xBFC00110: the run ends with status a0
        nop

        .section .text.bev, "ax"
        .globl bios_bev_vector
bios_bev_vector:
        j       bios_exception
        nop

        .text
# Interrupts: acknowledge every enabled line that is pending and return. System calls
# return past the instruction that raised them. Any other exception ends the program
# (bios_unhandled_exception names it), on the kernel stack.
        .globl bios_exception
bios_exception:
        mfc0    $k0, $13                # Cause
        nop
        andi    $k0, $k0, 0x7C
        bnez    $k0, 1f
        lui     $k0, 0x1F80
        lw      $k1, 0x1070($k0)        # I_STAT
        lw      $k0, 0x1074($k0)        # I_MASK
        nop
        and     $k1, $k1, $k0
        nor     $k1, $k1, $zero
        lui     $k0, 0x1F80
        sw      $k1, 0x1070($k0)
        mfc0    $k0, $14                # EPC
        nop
        jr      $k0
        rfe
1:      mfc0    $k0, $13                # Cause again: the branch's slot reused k0
        nop
        andi    $k0, $k0, 0x7C
        xori    $k0, $k0, 0x20          # 8 << 2, a system call
        bnez    $k0, 2f
        nop
        mfc0    $k0, $14
        nop
        addiu   $k0, $k0, 4
        jr      $k0
        rfe
2:      mfc0    $a0, $13
        mfc0    $a1, $14
        mfc0    $a2, $8                 # BadVaddr
        lui     $sp, 0x801F
        j       bios_unhandled_exception
        ori     $sp, $sp, 0xFF00

# A, B and C calls: function number in t1, arguments in a0-a3. A slot with no function
# returns 0.
        .macro  call_vector name, table, count
        .globl  \name
\name:
        sltiu   $t2, $t1, \count
        beqz    $t2, 9f
        sll     $t2, $t1, 2
        lui     $t3, %hi(\table)
        addu    $t3, $t3, $t2
        lw      $t3, %lo(\table)($t3)
        nop
        beqz    $t3, 9f
        nop
        jr      $t3
        nop
9:      jr      $ra
        move    $v0, $zero
        .endm

        call_vector bios_a_call, bios_a_table, 0xC0
        call_vector bios_b_call, bios_b_table, 0x60
        call_vector bios_c_call, bios_c_table, 0x20

# An event handler's call from DeliverEvent: a0 the handler, a1 and a2 the event's class
# and spec, which the handler receives as its arguments. It returns to
# bios_deliver_event_ret, the image's DeliverEvent anchor: the host's form of DeliverEvent
# ends its own call of a handler there.
        .globl bios_event_handler_call
bios_event_handler_call:
        addiu   $sp, $sp, -8
        sw      $ra, 4($sp)
        move    $t0, $a0
        move    $a0, $a1
        jalr    $t0
        move    $a1, $a2
        .globl bios_deliver_event_ret
bios_deliver_event_ret:
        lw      $ra, 4($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 8

# Host port calls from C.
        .globl bios_host_putc
bios_host_putc:
        lui     $t0, 0xBFC0
        ori     $t0, $t0, 0x0100
        jr      $t0
        nop

        .globl bios_host_exit
bios_host_exit:
        lui     $t0, 0xBFC0
        ori     $t0, $t0, 0x0110
        jr      $t0
        nop

        .globl bios_set_sr
bios_set_sr:
        mtc0    $a0, $12
        jr      $ra
        nop

# Starts a program: a0 entry, a1 gp, a2 stack. Returning from it ends the run with its
# result.
        .globl bios_exec
bios_exec:
        move    $gp, $a1
        move    $sp, $a2
        move    $fp, $a2
        la      $ra, bios_program_returned
        move    $t0, $a0
        move    $a0, $zero
        jr      $t0
        move    $a1, $zero

        .globl bios_program_returned
bios_program_returned:
        j       bios_exit
        move    $a0, $v0
