/* Draws a frame through an ordering table, as a game does: OTC (DMA channel 6) clears the
 * table, each packet the test placed in RAM is linked into its slot, and channel 2 sends the
 * list from the table's last entry. The word at 0x800FFFF0 holds the packet count, the next
 * one the slot count; from 0x80100000 each packet is its slot, its word count and its words.
 * The table is built at 0x80140000, the packets at 0x80150000. The host build does nothing. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define D6_MADR GPU_REG(0x1F8010E0u)
#define D6_BCR GPU_REG(0x1F8010E4u)
#define D6_CHCR GPU_REG(0x1F8010E8u)

static void clear_table(u32* ot, u32 slots)
{
    DPCR |= 0x08000000u; /* channel 6 enabled */
    D6_MADR = (u32)(unsigned long)&ot[slots - 1];
    D6_BCR = slots;
    D6_CHCR = 0x11000002u;
    for (u32 spin = 0; D6_CHCR & 0x01000000u; spin++)
        if (spin == 10000000u) {
            guest_puts("otc timeout\n");
            guest_exit(2);
        }
}
#endif

int main(void)
{
#ifdef GUEST_TARGET
    const volatile u32* desc = (const volatile u32*)0x800FFFF0u;
    const u32 count = desc[0], slots = desc[1];
    const u32* in = (const u32*)0x80100000u;
    u32* ot = (u32*)0x80140000u;
    u32* at = (u32*)0x80150000u;
    clear_table(ot, slots);
    if (ot[0] != 0x00FFFFFFu || (slots > 1 && ot[1] != gpu_addr24(&ot[0]))) {
        guest_puts("otc wrong\n");
        return 3;
    }
    for (u32 k = 0; k < count; k++) {
        const u32 slot = in[0], n = in[1];
        for (u32 j = 0; j < n; j++)
            at[1 + j] = in[2 + j];
        at[0] = n << 24 | (ot[slot] & 0xFFFFFFu);
        ot[slot] = (ot[slot] & 0xFF000000u) | gpu_addr24(at);
        at += 1 + n;
        in += 2 + n;
    }
    DPCR |= 0x800u;
    GP1 = 0x04000002u;
    gpu_dma2(&ot[slots - 1], 0, 0x01000401u);
    GP1 = 0x04000000u;
#endif
    return 0;
}
