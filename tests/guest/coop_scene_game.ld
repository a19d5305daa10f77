/* coop_scene_game: stand-ins of the game's script, menu, death, save, pickup, reward, capsule
 * and scene-actor routines at the game's own addresses (each in a section .text.at_ADDRESS),
 * the program itself above them at 0x80100000, entry _start. */
OUTPUT_ARCH(mips)
ENTRY(_start)
SECTIONS
{
  .start 0x80010000 : { *(.text.start) }
  .sound_a 0x800129A4 : { KEEP(*(.text.at_800129a4)) }
  .sound_b 0x800129F0 : { KEEP(*(.text.at_800129f0)) }
  .save_a 0x8001C07C : { KEEP(*(.text.at_8001c07c)) }
  .save_b 0x8001C3E8 : { KEEP(*(.text.at_8001c3e8)) }
  .full_stage 0x8001FBE0 : { KEEP(*(.text.at_8001fbe0)) }
  .stage_init 0x8001FC20 : { KEEP(*(.text.at_8001fc20)) }
  .normal 0x8001FF8C : { KEEP(*(.text.at_8001ff8c)) }
  .world_update 0x80021158 : { KEEP(*(.text.at_80021158)) }
  .world_draw 0x80023D68 : { KEEP(*(.text.at_80023d68)) }
  .menu_draw 0x80023D90 : { KEEP(*(.text.at_80023d90)) }
  .world_step 0x8002B73C : { KEEP(*(.text.at_8002b73c)) }
  .selection 0x8002E420 : { KEEP(*(.text.at_8002e420)) }
  .pause 0x8002FCAC : { KEEP(*(.text.at_8002fcac)) }
  .menu_setup 0x8002FD70 : { KEEP(*(.text.at_8002fd70)) }
  .commit 0x80031064 : { KEEP(*(.text.at_80031064)) }
  .death_check 0x80033BC8 : { KEEP(*(.text.at_80033bc8)) }
  .spawn_site 0x8003581C : { KEEP(*(.text.at_8003581c)) }
  .spawn 0x800358A4 : { KEEP(*(.text.at_800358a4)) }
  .death 0x80035A6C : { KEEP(*(.text.at_80035a6c)) }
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
  .stage7_caller 0x800750F4 : { KEEP(*(.text.at_800750f4)) }
  .marren 0x80081248 : { KEEP(*(.text.at_80081248)) }
  .intro 0x800D0578 : { KEEP(*(.text.at_800d0578)) }
  .door_query 0x800C1E7C : { KEEP(*(.text.at_800c1e7c)) }
  .portal_query 0x800C7970 : { KEEP(*(.text.at_800c7970)) }
  .door 0x800C1994 : { KEEP(*(.text.at_800c1994)) }
  .scene_script 0x800D0374 : { KEEP(*(.text.at_800d0374)) }
  .scene_order 0x800BD654 : { KEEP(*(.text.at_800bd654)) }
  .scene_threshold 0x800D2A38 : { KEEP(*(.text.at_800d2a38)) }
  .solid 0x8002E184 : { KEEP(*(.text.at_8002e184)) }
  .pickup_update 0x800BF730 : { KEEP(*(.text.at_800bf730)) }
  .pickup_init 0x800BF76C : { KEEP(*(.text.at_800bf76c)) }
  .pickup_collect 0x800C00BC : { KEEP(*(.text.at_800c00bc)) }
  .pickup_release 0x800C03BC : { KEEP(*(.text.at_800c03bc)) }
  .reward 0x8001FA24 : { KEEP(*(.text.at_8001fa24)) }
  .capsule_start 0x800C62DC : { KEEP(*(.text.at_800c62dc)) }
  .capsule_step 0x800C6B84 : { KEEP(*(.text.at_800c6b84)) }
  .floor 0x800B60BC : { KEEP(*(.text.at_800b60bc)) }
  .partner_frame 0x80060000 : { KEEP(*(.text.at_80060000)) }
  .fan_latch 0x800C36E8 : { KEEP(*(.text.at_800c36e8)) }
  .flip_query 0x800C4EC8 : { KEEP(*(.text.at_800c4ec8)) }
  .flip_world 0x800C4F40 : { KEEP(*(.text.at_800c4f40)) }
  .ice 0x800B9F6C : { KEEP(*(.text.at_800b9f6c)) }
  .path 0x800BA394 : { KEEP(*(.text.at_800ba394)) }
  .galesk 0x800DA444 : { KEEP(*(.text.at_800da444)) }
  .exit 0x80020010 : { KEEP(*(.text.at_80020010)) }
  .platform 0x800BEEE4 : { KEEP(*(.text.at_800beee4)) }
  .crusher 0x800C0564 : { KEEP(*(.text.at_800c0564)) }
  .floor_limit 0x80027CD8 : { KEEP(*(.text.at_80027cd8)) }
  .strip 0x800F1AD0 : { KEEP(*(.rodata.at_800f1ad0)) }
  .upload_sync 0x800EA20C : { KEEP(*(.text.at_800ea20c)) }
  .upload 0x800EA4D0 : { KEEP(*(.text.at_800ea4d0)) }
  .text 0x80100000 : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .sdata .sdata.*) }
  .bss : { __bss_start = .; *(.bss .bss.* .sbss .sbss.* COMMON) . = ALIGN(4); __bss_end = .; }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
