/* Plays one ADPCM sample that a test writes into this program's g_play record (found by
 * its magic word): the sample goes to SPU RAM at 0x1000 by DMA, voice 0 plays it at the
 * record's pitch at full volume, and the program ends after the record's number of output
 * frames. Run by psx-run --audio. Guest-only (device registers). */
#include "spu_guest.h"


struct Play {
    u32 magic; /* "SPUP" */
    u32 bytes; /* of ADPCM data, a multiple of 16 */
    u32 pitch;
    u32 frames; /* output frames to play before the program ends */
    u32 data[0x8000 / 4];
};

struct Play g_play = {0x50555053u, 0, 0x1000, 0, {0}};

int main(void)
{
    SPU16(0x1AA) = 0x0020; /* disabled, DMA write */
    SPU16(0x1A6) = 0x1000 / 8;
    REG32(0x1F8010F0u) |= 0x00080000u;
    REG32(0x1F8010C0u) = (u32)(unsigned long)g_play.data;
    REG32(0x1F8010C4u) = (g_play.bytes / 4) << 16 | 1u;
    REG32(0x1F8010C8u) = 0x01000201u;
    while (REG32(0x1F8010C8u) & 0x01000000u)
        ;
    SPU16(0x180) = 0x3FFF;
    SPU16(0x182) = 0x3FFF;
    SPU16(0x000) = 0x3FFF;
    SPU16(0x002) = 0x3FFF;
    SPU16(0x004) = (u16)g_play.pitch;
    SPU16(0x006) = 0x1000 / 8;
    SPU16(0x008) = 0x000F;
    SPU16(0x00A) = 0x0000;
    SPU16(0x188) = 1;
    SPU16(0x1AA) = 0x8000;
    spu_wait_halves(g_play.frames / 256 + 1);
    guest_puts("played\n");
    return 0;
}
