/* coop_game: stand-ins of the game's routines at the game's own addresses (each in a section
 * .text.at_ADDRESS), the program itself above them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .a13 0x80012328 : { KEEP(*(.text.at_80012328)) }
  .d1 0x8001540C : { KEEP(*(.text.at_8001540c)) }
  .d2 0x80015930 : { KEEP(*(.text.at_80015930)) }
  .a1 0x8001FF50 : { KEEP(*(.text.at_8001ff50)) }
  .a2 0x80021340 : { KEEP(*(.text.at_80021340)) }
  .a3 0x80021C14 : { KEEP(*(.text.at_80021c14)) }
  .a4 0x80021CC8 : { KEEP(*(.text.at_80021cc8)) }
  .a5 0x80021D84 : { KEEP(*(.text.at_80021d84)) }
  .a6 0x800241E8 : { KEEP(*(.text.at_800241e8)) }
  .c1 0x80024334 : { KEEP(*(.text.at_80024334)) }
  .h1 0x80024E70 : { KEEP(*(.text.at_80024e70)) }
  .h2 0x80024F5C : { KEEP(*(.text.at_80024f5c)) }
  .h3 0x8002509C : { KEEP(*(.text.at_8002509c)) }
  .h4 0x80025188 : { KEEP(*(.text.at_80025188)) }
  .h5 0x800253F0 : { KEEP(*(.text.at_800253f0)) }
  .c2 0x800257BC : { KEEP(*(.text.at_800257bc)) }
  .a12 0x800297D8 : { KEEP(*(.text.at_800297d8)) }
  .b1 0x80027BE4 : { KEEP(*(.text.at_80027be4)) }
  .a7 0x8002C614 : { KEEP(*(.text.at_8002c614)) }
  .a8 0x8002DEF8 : { KEEP(*(.text.at_8002def8)) }
  .a9 0x800311EC : { KEEP(*(.text.at_800311ec)) }
  .d1 0x80031410 : { KEEP(*(.text.at_80031410)) }
  .d2 0x80031540 : { KEEP(*(.text.at_80031540)) }
  .d3 0x800343A4 : { KEEP(*(.text.at_800343a4)) }
  .d4 0x80035048 : { KEEP(*(.text.at_80035048)) }
  .b2 0x80033974 : { KEEP(*(.text.at_80033974)) }
  .b3 0x800350A4 : { KEEP(*(.text.at_800350a4)) }
  .a10 0x80035240 : { KEEP(*(.text.at_80035240)) }
  .b4 0x80035848 : { KEEP(*(.text.at_80035848)) }
  .b5 0x800358A4 : { KEEP(*(.text.at_800358a4)) }
  .b6 0x80035A24 : { KEEP(*(.text.at_80035a24)) }
  .b7 0x80035EA4 : { KEEP(*(.text.at_80035ea4)) }
  .a11 0x80035EF0 : { KEEP(*(.text.at_80035ef0)) }
  .b8 0x80037104 : { KEEP(*(.text.at_80037104)) }
  .b9 0x800371E4 : { KEEP(*(.text.at_800371e4)) }
  .d3 0x800DBF34 : { KEEP(*(.text.at_800dbf34)) }
  .d4 0x800DFCFC : { KEEP(*(.text.at_800dfcfc)) }
  .d5 0x800E0090 : { KEEP(*(.text.at_800e0090)) }
  .d6 0x800E0E7C : { KEEP(*(.text.at_800e0e7c)) }
  .d7 0x800E1A60 : { KEEP(*(.text.at_800e1a60)) }
  .d8 0x800E4398 : { KEEP(*(.text.at_800e4398)) }
  .h6 0x800EA20C : { KEEP(*(.text.at_800ea20c)) }
  .c3 0x800EA4D0 : { KEEP(*(.text.at_800ea4d0)) }
  .e1 0x80015D60 : { KEEP(*(.text.at_80015d60)) }
  .e2 0x80015DC8 : { KEEP(*(.text.at_80015dc8)) }
  .e3 0x80027850 : { KEEP(*(.text.at_80027850)) }
  .e4 0x80027A5C : { KEEP(*(.text.at_80027a5c)) }
  .e5 0x80027AAC : { KEEP(*(.text.at_80027aac)) }
  .e13 0x80027D40 : { KEEP(*(.text.at_80027d40)) }
  .e14 0x800281E8 : { KEEP(*(.text.at_800281e8)) }
  .e6 0x800338CC : { KEEP(*(.text.at_800338cc)) }
  .e7 0x80036AE4 : { KEEP(*(.text.at_80036ae4)) }
  .e8 0x80052218 : { KEEP(*(.text.at_80052218)) }
  .e9 0x800C1D90 : { KEEP(*(.text.at_800c1d90)) }
  .e10 0x800C1E7C : { KEEP(*(.text.at_800c1e7c)) }
  .e11 0x800C7970 : { KEEP(*(.text.at_800c7970)) }
  .e12 0x800F8BC4 : { KEEP(*(.rodata.at_800f8bc4)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
