/* coop_camera_game: stand-ins of the game's stage camera objects, shake routines and callers,
 * view-bounds tests and hooked instruction sites at the game's own addresses (each in a section
 * .text.at_ADDRESS), the program itself above them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .at_800257bc 0x800257BC : { KEEP(*(.text.at_800257bc)) }
  .at_80028b68 0x80028B68 : { KEEP(*(.text.at_80028b68)) }
  .at_80028bac 0x80028BAC : { KEEP(*(.text.at_80028bac)) }
  .at_80029284 0x80029284 : { KEEP(*(.text.at_80029284)) }
  .at_8002b108 0x8002B108 : { KEEP(*(.text.at_8002b108)) }
  .at_8002b160 0x8002B160 : { KEEP(*(.text.at_8002b160)) }
  .at_8002b1e8 0x8002B1E8 : { KEEP(*(.text.at_8002b1e8)) }
  .at_8002b288 0x8002B288 : { KEEP(*(.text.at_8002b288)) }
  .at_8002b318 0x8002B318 : { KEEP(*(.text.at_8002b318)) }
  .at_8002b3c0 0x8002B3C0 : { KEEP(*(.text.at_8002b3c0)) }
  .at_80041df0 0x80041DF0 : { KEEP(*(.text.at_80041df0)) }
  .at_8004205c 0x8004205C : { KEEP(*(.text.at_8004205c)) }
  .at_8005d7c4 0x8005D7C4 : { KEEP(*(.text.at_8005d7c4)) }
  .at_8005d80c 0x8005D80C : { KEEP(*(.text.at_8005d80c)) }
  .at_80089204 0x80089204 : { KEEP(*(.text.at_80089204)) }
  .at_80099634 0x80099634 : { KEEP(*(.text.at_80099634)) }
  .at_8009d104 0x8009D104 : { KEEP(*(.text.at_8009d104)) }
  .at_800a03b8 0x800A03B8 : { KEEP(*(.text.at_800a03b8)) }
  .at_800a0840 0x800A0840 : { KEEP(*(.text.at_800a0840)) }
  .at_800a0ca0 0x800A0CA0 : { KEEP(*(.text.at_800a0ca0)) }
  .at_800a3b08 0x800A3B08 : { KEEP(*(.text.at_800a3b08)) }
  .at_800a3c00 0x800A3C00 : { KEEP(*(.text.at_800a3c00)) }
  .at_800b56f4 0x800B56F4 : { KEEP(*(.text.at_800b56f4)) }
  .at_800b6a0c 0x800B6A0C : { KEEP(*(.text.at_800b6a0c)) }
  .at_800b7078 0x800B7078 : { KEEP(*(.text.at_800b7078)) }
  .at_800b7140 0x800B7140 : { KEEP(*(.text.at_800b7140)) }
  .at_800b8af8 0x800B8AF8 : { KEEP(*(.text.at_800b8af8)) }
  .at_800b8d64 0x800B8D64 : { KEEP(*(.text.at_800b8d64)) }
  .at_800b8f5c 0x800B8F5C : { KEEP(*(.text.at_800b8f5c)) }
  .at_800b9e54 0x800B9E54 : { KEEP(*(.text.at_800b9e54)) }
  .at_800ba57c 0x800BA57C : { KEEP(*(.text.at_800ba57c)) }
  .at_800ba644 0x800BA644 : { KEEP(*(.text.at_800ba644)) }
  .at_800bbc14 0x800BBC14 : { KEEP(*(.text.at_800bbc14)) }
  .at_800bbcf0 0x800BBCF0 : { KEEP(*(.text.at_800bbcf0)) }
  .at_800bc748 0x800BC748 : { KEEP(*(.text.at_800bc748)) }
  .at_800be694 0x800BE694 : { KEEP(*(.text.at_800be694)) }
  .at_800c0738 0x800C0738 : { KEEP(*(.text.at_800c0738)) }
  .at_800c0d98 0x800C0D98 : { KEEP(*(.text.at_800c0d98)) }
  .at_800c3880 0x800C3880 : { KEEP(*(.text.at_800c3880)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
