/* coop_view_game: the frame routines at the game's own addresses (each in a section
 * .text.at_ADDRESS), the program itself above them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .f1 0x80012070 : { KEEP(*(.text.at_80012070)) }
  .f2 0x80016004 : { KEEP(*(.text.at_80016004)) }
  .f3 0x80023D68 : { KEEP(*(.text.at_80023d68)) }
  .f4 0x8002A484 : { KEEP(*(.text.at_8002a484)) }
  .f5 0x800EA20C : { KEEP(*(.text.at_800ea20c)) }
  .f6 0x800EA714 : { KEEP(*(.text.at_800ea714)) }
  .f7 0x800EA80C : { KEEP(*(.text.at_800ea80c)) }
  .f8 0x800EC228 : { KEEP(*(.text.at_800ec228)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
