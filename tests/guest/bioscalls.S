# Calls the BIOS services the project BIOS offers beyond A(3Ch)/A(06h): B(3Dh) putchar,
# A(3Eh) and B(3Fh) puts, A(1Bh) strlen, A(2Ah) memcpy, A(2Bh) memset, A(44h) FlushCache,
# and an unserved C call (returns 0); prints what they returned, then ends with status 42.
        .set noreorder

#include "lib/guest_asm.h"

        .macro BIOS vec, fn
        li      $t2, \vec
        jalr    $t2
        li      $t1, \fn
        .endm

        .data
        .align 2
text:   .asciz  "bios calls"
        .align 2
buf:    .space  16

        .text
        MAIN_BEGIN
        li      $a0, 'B'
        BIOS    0xB0, 0x3D              # B(3Dh) putchar
        li      $a0, 10
        BIOS    0xB0, 0x3D
        la      $a0, text
        BIOS    0xA0, 0x3E              # A(3Eh) puts: adds the line feed
        la      $a0, text
        BIOS    0xA0, 0x1B              # A(1Bh) strlen
        jal     guest_put_hex
        move    $a0, $v0
        jal     guest_putc
        li      $a0, 10
        la      $a0, buf
        li      $a1, '#'
        li      $a2, 12
        BIOS    0xA0, 0x2B              # A(2Bh) memset
        la      $a0, buf
        la      $a1, text
        li      $a2, 4
        BIOS    0xA0, 0x2A              # A(2Ah) memcpy: "bios########"
        BIOS    0xA0, 0x44              # A(44h) FlushCache
        la      $a0, buf
        BIOS    0xB0, 0x3F              # B(3Fh) puts
        li      $v0, 0x1234
        BIOS    0xC0, 0x1F              # unserved: v0 = 0
        jal     guest_put_hex
        move    $a0, $v0
        jal     guest_putc
        li      $a0, 10
        lw      $ra, 0($sp)
        addiu   $sp, $sp, 8
        jr      $ra
        li      $v0, 42
