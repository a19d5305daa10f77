/* The demo's MDEC clip player, SPU start and VRAM uploads. The clip file is the decoder's
 * tables (as MDEC commands) and, per frame, one decode command with its stream; each frame
 * is decoded by DMA in and out (15-bit pixels) and its macroblocks go to VRAM in columns,
 * shown for a few frames. The SPU plays the ADPCM loop on voice 0 and the CD input. */
#include "demo.h"

#define MDEC_CTRL REG32(0x1F801824u)
#define CLIP_FRAME_VBLANKS 3

static u32 s_mdec_out[128 * 64];

void demo_fail(const char* what)
{
    guest_puts(what);
    guest_putc('\n');
    guest_exit(2);
}

void dma_wait(int ch)
{
    for (u32 spin = 0; CHCR(ch) & 0x01000000u; spin++)
        if (spin == 10000000u)
            demo_fail("dma timeout");
}

/* Whole 32-word blocks when the count allows, else one burst. */
static void dma_start(int ch, const void* madr, u32 words, u32 to_device)
{
    MADR(ch) = (u32)(unsigned long)madr;
    if (words % 32 == 0) {
        BCR(ch) = (words / 32) << 16 | 32;
        CHCR(ch) = 0x01000200u | to_device;
    } else {
        BCR(ch) = words;
        CHCR(ch) = 0x11000000u | to_device;
    }
}

void gpu_upload(const void* data, u32 x, u32 y, u32 w, u32 h)
{
    const u32* p = (const u32*)data;
    GP0 = 0xA0000000u;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
    for (u32 k = 0; k < (w * h + 1) / 2; k++)
        GP0 = p[k];
}

static void wait_vblanks(u32 n)
{
    const u32 until = g_vblanks + n;
    while ((s32)(g_vblanks - until) < 0)
        ;
}

/* clip: frames, width, height, table words, the tables, then per frame its word count and
 * words (decode command first). */
void mdec_play(const u32* clip, u32 x0, u32 y0)
{
    const u32 frames = clip[0], w = clip[1], h = clip[2], per_column = h / 16;
    const u32 units = (w / 16) * per_column;
    if (units * 128 > sizeof s_mdec_out / 4)
        demo_fail("clip too large");
    DPCR |= 0x88u;
    MDEC_CTRL = 0x80000000u;
    MDEC_CTRL = 0x60000000u;
    dma_start(DMA_MDEC_IN, clip + 4, clip[3], 1);
    dma_wait(DMA_MDEC_IN);
    const u32* p = clip + 4 + clip[3];
    for (u32 f = 0; f < frames; f++) {
        dma_start(DMA_MDEC_OUT, s_mdec_out, units * 128, 0);
        dma_start(DMA_MDEC_IN, p + 1, p[0], 1);
        dma_wait(DMA_MDEC_IN);
        dma_wait(DMA_MDEC_OUT);
        p += 1 + p[0];
        for (u32 u = 0; u < units; u++)
            gpu_upload(s_mdec_out + 128 * u, x0 + (u / per_column) * 16, y0 + (u % per_column) * 16, 16, 16);
        wait_vblanks(CLIP_FRAME_VBLANKS);
    }
}

void spu_start(const u8* adpcm, u32 bytes)
{
    SPU16(0x1AA) = 0x0020; /* off, DMA write */
    SPU16(0x1A6) = 0x1000 / 8;
    DPCR |= 0x00080000u;
    MADR(DMA_SPU) = (u32)(unsigned long)adpcm;
    BCR(DMA_SPU) = (bytes / 4) << 16 | 1u;
    CHCR(DMA_SPU) = 0x01000201u;
    dma_wait(DMA_SPU);
    SPU16(0x180) = 0x3FFF; /* main volume */
    SPU16(0x182) = 0x3FFF;
    SPU16(0x1B0) = 0x4000; /* CD input volume */
    SPU16(0x1B2) = 0x4000;
    SPU16(0x000) = 0x2000; /* voice 0: volume, pitch 44,100 Hz, start, envelope at full */
    SPU16(0x002) = 0x2000;
    SPU16(0x004) = 0x1000;
    SPU16(0x006) = 0x1000 / 8;
    SPU16(0x008) = 0x000F;
    SPU16(0x00A) = 0x0000;
    SPU16(0x1AA) = 0xC001; /* on, unmuted, CD audio in */
    SPU16(0x188) = 1;      /* key on, once: the sample loops by its own flags */
}
