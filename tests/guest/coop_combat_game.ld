/* coop_combat_game: stand-ins of the game's combat, pool, allocator, aiming and boss routines
 * at the game's own addresses (each in a section .text.at_ADDRESS), the program itself above
 * them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .pool_enemy 0x80021234 : { KEEP(*(.text.at_80021234)) }
  .pool_secondary 0x8002144C : { KEEP(*(.text.at_8002144c)) }
  .alloc_actor 0x8002AB74 : { KEEP(*(.text.at_8002ab74)) }
  .alloc_effect 0x8002AD3C : { KEEP(*(.text.at_8002ad3c)) }
  .alloc_particle 0x8002AE50 : { KEEP(*(.text.at_8002ae50)) }
  .draw 0x8002B3C0 : { KEEP(*(.text.at_8002b3c0)) }
  .snare_stand 0x8002C36C : { KEEP(*(.text.at_8002c36c)) }
  .touch 0x8002D9BC : { KEEP(*(.text.at_8002d9bc)) }
  .attack 0x8002DD04 : { KEEP(*(.text.at_8002dd04)) }
  .boss_hit 0x8002DE30 : { KEEP(*(.text.at_8002de30)) }
  .damage 0x8002DEF8 : { KEEP(*(.text.at_8002def8)) }
  .solid 0x8002E184 : { KEEP(*(.text.at_8002e184)) }
  .snare_side 0x8002E294 : { KEEP(*(.text.at_8002e294)) }
  .snare_hang 0x8002E380 : { KEEP(*(.text.at_8002e380)) }
  .mech 0x8003D3F8 : { KEEP(*(.text.at_8003d3f8)) }
  .dismount_a 0x8003DC44 : { KEEP(*(.text.at_8003dc44)) }
  .mount 0x8003E0D0 : { KEEP(*(.text.at_8003e0d0)) }
  .dismount_b 0x8003EEF8 : { KEEP(*(.text.at_8003eef8)) }
  .aim 0x80040CCC : { KEEP(*(.text.at_80040ccc)) }
  .store_s0_byte 0x80047F74 : { KEEP(*(.text.at_80047f74)) }
  .reacting 0x8005097C : { KEEP(*(.text.at_8005097c)) }
  .store_s0_half 0x80063A9C : { KEEP(*(.text.at_80063a9c)) }
  .snare_cut 0x80064CBC : { KEEP(*(.text.at_80064cbc)) }
  .kestrin 0x80075684 : { KEEP(*(.text.at_80075684)) }
  .rejected 0x8007D8B4 : { KEEP(*(.text.at_8007d8b4)) }
  .store_s1_byte 0x80080C80 : { KEEP(*(.text.at_80080c80)) }
  .reaction 0x80088EE4 : { KEEP(*(.text.at_80088ee4)) }
  .snare_update 0x800931A8 : { KEEP(*(.text.at_800931a8)) }
  .melee 0x80097EEC : { KEEP(*(.text.at_80097eec)) }
  .particle_init 0x800CAE38 : { KEEP(*(.text.at_800cae38)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
