/* coop_view_game: the frame, player and camera routines and the VRAM layout table at the game's
 * own addresses (each in a section .text.at_ADDRESS or .rodata.at_ADDRESS), the program itself
 * above them at 0x80100000, entry _start. */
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
  .m1 0x80021340 : { KEEP(*(.text.at_80021340)) }
  .m2 0x80021C14 : { KEEP(*(.text.at_80021c14)) }
  .m3 0x80021CC8 : { KEEP(*(.text.at_80021cc8)) }
  .m4 0x80021D84 : { KEEP(*(.text.at_80021d84)) }
  .m5 0x80027850 : { KEEP(*(.text.at_80027850)) }
  .m6 0x80027BE4 : { KEEP(*(.text.at_80027be4)) }
  .m7 0x80027D40 : { KEEP(*(.text.at_80027d40)) }
  .m8 0x800281E8 : { KEEP(*(.text.at_800281e8)) }
  .m9 0x8002C614 : { KEEP(*(.text.at_8002c614)) }
  .m10 0x800311EC : { KEEP(*(.text.at_800311ec)) }
  .m11 0x80031410 : { KEEP(*(.text.at_80031410)) }
  .m12 0x800350A4 : { KEEP(*(.text.at_800350a4)) }
  .m13 0x80035240 : { KEEP(*(.text.at_80035240)) }
  .m14 0x80035848 : { KEEP(*(.text.at_80035848)) }
  .m15 0x80035EA4 : { KEEP(*(.text.at_80035ea4)) }
  .m16 0x80035EF0 : { KEEP(*(.text.at_80035ef0)) }
  .m17 0x800F1614 : { KEEP(*(.rodata.at_800f1614)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
