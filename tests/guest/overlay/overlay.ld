/* Overlays: code only, linked at their own base and kept as a raw image of .text. */
OUTPUT_ARCH(mips)
SECTIONS
{
  . = 0x80100000;
  .text : { *(.text .text.*) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.comment) *(.pdr) *(.gnu.attributes) *(.note*) }
}
