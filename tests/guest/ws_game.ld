/* ws_game: the game functions the widescreen plugin hooks, at the game's own addresses (each in
 * a section .text.at_ADDRESS), the program itself above them at 0x800E0000 (below the tests'
 * data from 0x800F0000), entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .object_end 0x80024260 : { KEEP(*(.text.at_80024260)) }
  .sprite_a 0x80024334 : { KEEP(*(.text.at_80024334)) }
  .sprite_b 0x80024920 : { KEEP(*(.text.at_80024920)) }
  .sprite_c 0x80024B9C : { KEEP(*(.text.at_80024b9c)) }
  .bg_end 0x80026894 : { KEEP(*(.text.at_80026894)) }
  .bg_begin 0x80026AA0 : { KEEP(*(.text.at_80026aa0)) }
  .reset 0x80028DB4 : { KEEP(*(.text.at_80028db4)) }
  .scan 0x80028E24 : { KEEP(*(.text.at_80028e24)) }
  .strip 0x80028FEC : { KEEP(*(.text.at_80028fec)) }
  .check 0x80029160 : { KEEP(*(.text.at_80029160)) }
  .store 0x80029284 : { KEEP(*(.text.at_80029284)) }
  .decide 0x800293E8 : { KEEP(*(.text.at_800293e8)) }
  .lifetime 0x8002B160 : { KEEP(*(.text.at_8002b160)) }
  .in_view 0x8002B1E8 : { KEEP(*(.text.at_8002b1e8)) }
  .near 0x8002B288 : { KEEP(*(.text.at_8002b288)) }
  .visible 0x8002B318 : { KEEP(*(.text.at_8002b318)) }
  .wide 0x8002B3C0 : { KEEP(*(.text.at_8002b3c0)) }
  .light 0x800B6C9C : { KEEP(*(.text.at_800b6c9c)) }
  .light_inner 0x800B6EB4 : { KEEP(*(.text.at_800b6eb4)) }
  .beam 0x800D4024 : { KEEP(*(.text.at_800d4024)) }
  .text 0x800E0000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
