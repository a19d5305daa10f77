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
    spu_dma_upload(g_play.data, g_play.bytes);
    spu_voice0_play((u16)g_play.pitch);
    spu_wait_halves(g_play.frames / 256 + 1);
    guest_puts("played\n");
    return 0;
}
