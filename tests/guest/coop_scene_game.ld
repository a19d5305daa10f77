/* coop_scene_game: stand-ins of the game's script, menu, death, save, pickup, reward, capsule
 * and scene-actor routines at the game's own addresses (each in a section .text.at_ADDRESS),
 * the program itself above them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .runner 0x8002166C : { KEEP(*(.text.at_8002166c)) }
  .text_step 0x80021D20 : { KEEP(*(.text.at_80021d20)) }
  .text_init 0x8002217C : { KEEP(*(.text.at_8002217c)) }
  .pose 0x80034F7C : { KEEP(*(.text.at_80034f7c)) }
  .pose_a 0x80036088 : { KEEP(*(.text.at_80036088)) }
  .pose_c 0x80036534 : { KEEP(*(.text.at_80036534)) }
  .begin 0x80036AE4 : { KEEP(*(.text.at_80036ae4)) }
  .end 0x80036B18 : { KEEP(*(.text.at_80036b18)) }
  .pose_d 0x80036E98 : { KEEP(*(.text.at_80036e98)) }
  .pose_b 0x80038490 : { KEEP(*(.text.at_80038490)) }
  .caller 0x80050000 : { KEEP(*(.text.at_80050000)) }
  .marren 0x80081248 : { KEEP(*(.text.at_80081248)) }
  .intro 0x800D0578 : { KEEP(*(.text.at_800d0578)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
