/* The project BIOS: one 512 KiB ROM at 0xBFC00000. Fixed places: the reset vector, the
 * host port, the boot exception vector; code and read-only data follow. The ROM keeps
 * clear of the ranges the dispatcher treats as the bundled image's kernel and shell
 * copies, and holds no writable data (RAM state lives at fixed kernel addresses). */
OUTPUT_ARCH(mips)
ENTRY(bios_reset)
SECTIONS
{
  . = 0xBFC00000;
  .text.reset : { KEEP(*(.text.reset)) }
  . = 0xBFC00100;
  .text.hostport : { KEEP(*(.text.hostport)) }
  . = 0xBFC00180;
  .text.bev : { KEEP(*(.text.bev)) }
  . = 0xBFC00200;
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  ASSERT(. <= 0xBFC0A500, "the BIOS must end below the shell range")
  .data : { *(.data .data.* .sdata .sdata.* .bss .bss.* .sbss .sbss.* COMMON) }
  ASSERT(SIZEOF(.data) == 0, "the BIOS ROM cannot hold writable data")
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
