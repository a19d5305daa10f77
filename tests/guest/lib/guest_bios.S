# Guest side of the test-program library: the BIOS call vectors.
# A-table calls jump to 0xA0 with the function number in $t1.
        .set noreorder
        .text
        .globl guest_putc
guest_putc:                     # A(3Ch) putchar(a0)
        li      $t2, 0xA0
        jr      $t2
        li      $t1, 0x3C

        .globl guest_exit
guest_exit:                     # A(06h) exit(a0)
        li      $t2, 0xA0
        jr      $t2
        li      $t1, 0x06
