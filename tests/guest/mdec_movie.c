/* Decodes one MDEC job the test placed in RAM at 0x80100000: a 16-word header (ways: bit 0
 * input by DMA channel 0, bit 1 output by DMA channel 1, else the registers; input words;
 * output words; a unit's VRAM rectangle width and height in halfwords; units per column;
 * VRAM origin x, y; units), then the command words (tables, then the decode) to feed. The
 * output goes to 0x80180000 and then, unit by unit in columns, to VRAM through GP0. With
 * output by DMA, channel 1 is started first and waits for the decode, as movie players do.
 * Exits 2 when a transfer never ends, 3 when output is left after reading it. The host
 * build has no MDEC and does nothing. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define MDEC_DATA GPU_REG(0x1F801820u)
#define MDEC_CTRL GPU_REG(0x1F801824u)
#define MADR(n) GPU_REG(0x1F801080u + 16u * (n))
#define BCR(n) GPU_REG(0x1F801084u + 16u * (n))
#define CHCR(n) GPU_REG(0x1F801088u + 16u * (n))

enum { JOB_WAYS, JOB_IN_WORDS, JOB_OUT_WORDS, JOB_UNIT_W, JOB_UNIT_H, JOB_PER_COLUMN, JOB_X0, JOB_Y0, JOB_UNITS };
enum { IN_DMA = 1, OUT_DMA = 2 };

/* Whole 32-word blocks when the count allows (as games send), else one manual burst. */
static void dma_start(int n, const void* madr, u32 words, u32 to_device)
{
    MADR(n) = (u32)(unsigned long)madr;
    if (words % 32 == 0) {
        BCR(n) = (words / 32) << 16 | 32;
        CHCR(n) = 0x01000200u | to_device;
    } else {
        BCR(n) = words;
        CHCR(n) = 0x11000000u | to_device;
    }
}

static void dma_wait(int n)
{
    for (u32 spin = 0; CHCR(n) & 0x01000000u; spin++)
        if (spin == 10000000u) {
            guest_puts("mdec dma timeout\n");
            guest_exit(2);
        }
}
#endif

int main(void)
{
#ifdef GUEST_TARGET
    const volatile u32* job = (const volatile u32*)0x80100000u;
    const u32* input = (const u32*)0x80100040u;
    u32* out = (u32*)0x80180000u;
    const u32 ways = job[JOB_WAYS], out_words = job[JOB_OUT_WORDS];

    DPCR |= 0x88u; /* channels 0 and 1 */
    MDEC_CTRL = 0x80000000u;
    MDEC_CTRL = ways ? 0x60000000u : 0;
    if (ways & OUT_DMA)
        dma_start(1, out, out_words, 0);
    if (ways & IN_DMA) {
        dma_start(0, input, job[JOB_IN_WORDS], 1);
        dma_wait(0);
    } else {
        for (u32 i = 0; i < job[JOB_IN_WORDS]; i++)
            MDEC_DATA = input[i];
    }
    if (ways & OUT_DMA)
        dma_wait(1);
    else
        for (u32 i = 0; i < out_words; i++)
            out[i] = MDEC_DATA;
    if (!(MDEC_CTRL & 0x80000000u)) {
        guest_puts("mdec output left\n");
        return 3;
    }

    const u32 w = job[JOB_UNIT_W], h = job[JOB_UNIT_H], per = job[JOB_PER_COLUMN];
    const u32* p = out;
    for (u32 u = 0; u < job[JOB_UNITS]; u++) {
        const u32 x = job[JOB_X0] + (u / per) * w, y = job[JOB_Y0] + (u % per) * h;
        GP0 = 0xA0000000u;
        GP0 = y << 16 | x;
        GP0 = h << 16 | w;
        for (u32 k = 0; k < w * h / 2; k++)
            GP0 = *p++;
    }
#endif
    return 0;
}
