/* coop_backdrop_game: stand-ins of the game's background actor and stage placement routines at
 * the game's own addresses (each in a section .text.at_ADDRESS), the program itself above them
 * at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .reset 0x80028DB4 : { KEEP(*(.text.at_80028db4)) }
  .scan 0x80028E24 : { KEEP(*(.text.at_80028e24)) }
  .extra 0x80028FEC : { KEEP(*(.text.at_80028fec)) }
  .spawn 0x80029154 : { KEEP(*(.text.at_80029154)) }
  .mark 0x8002927C : { KEEP(*(.text.at_8002927c)) }
  .allocate 0x800293E8 : { KEEP(*(.text.at_800293e8)) }
  .snow 0x800B75C8 : { KEEP(*(.text.at_800b75c8)) }
  .train_a 0x800D8648 : { KEEP(*(.text.at_800d8648)) }
  .jungle 0x800D8ED4 : { KEEP(*(.text.at_800d8ed4)) }
  .train_b 0x800D9218 : { KEEP(*(.text.at_800d9218)) }
  .foreground 0x800D964C : { KEEP(*(.text.at_800d964c)) }
  .galesk 0x800DA298 : { KEEP(*(.text.at_800da298)) }
  .fortress 0x800DA7C0 : { KEEP(*(.text.at_800da7c0)) }
  .spaceport 0x800DA878 : { KEEP(*(.text.at_800da878)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
