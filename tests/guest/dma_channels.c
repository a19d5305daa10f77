/* Drives the DMA channels from guest code and prints what it sees: an ordering table
 * built by channel 6 and checked link by link, a linked list of 2, 0 and 3 packet words
 * sent on channel 2, GPU block and burst transfers and a GPUREAD block into RAM, SPU
 * writes and reads, MDEC input and output and a CD-ROM sector paced by their devices, and the edges of interrupt 3 in
 * I_STAT as DICR flags are raised and acknowledged. Interrupts stay disabled; the program polls. Guest-only (device
 * registers). */
#include "reg_guest.h"

static u32 s_ot[16];
static u32 s_list[8];
static u32 s_block[8];
static u32 s_back[8];
static u32 s_mdec[6];
static u32 s_cd[8];

static u32 addr24(const void* p) { return (u32)(unsigned long)p & 0xFFFFFFu; }

static void run(int n, const void* madr, u32 bcr, u32 chcr)
{
    MADR(n) = (u32)(unsigned long)madr;
    BCR(n) = bcr;
    CHCR(n) = chcr;
    while (CHCR(n) & DMA_BUSY)
        ;
}

static u32 check_ot(void)
{
    if (s_ot[0] != 0x00FFFFFFu)
        return 0x100;
    for (int i = 1; i < 16; i++)
        if (s_ot[i] != addr24(&s_ot[i - 1]))
            return 0x100 + i;
    return 0;
}

static u32 irq3_seen(void)
{
    u32 seen = (I_STAT >> 3) & 1;
    I_STAT = ~8u;
    return seen;
}

int main(void)
{
    DPCR = 0x0FEDCBA9u;
    I_STAT = 0;

    for (int i = 0; i < 16; i++)
        s_ot[i] = 0xDEADBEEFu;
    run(6, &s_ot[15], 16, 0x11000002u);
    line("otc", check_ot());

    s_list[0] = (2u << 24) | addr24(&s_list[3]);
    s_list[1] = 0xA1;
    s_list[2] = 0xA2;
    s_list[3] = addr24(&s_list[4]);
    s_list[4] = (3u << 24) | 0xFFFFFFu;
    s_list[5] = 0xB1;
    s_list[6] = 0xB2;
    s_list[7] = 0xB3;
    run(2, &s_list[0], 0, 0x01000401u);
    line("list madr", MADR(2));

    for (int i = 0; i < 8; i++)
        s_block[i] = 0xC0 + i;
    run(2, &s_block[0], 0x00020004u, 0x01000201u); /* block: 4 x 2 words */
    line("block madr", MADR(2) - addr24(&s_block[0]));
    run(2, &s_block[2], 3, 0x11000003u); /* burst (started by bit 28), stepping down */
    run(2, &s_back[0], 0x00010003u, 0x01000200u); /* GPUREAD into RAM */
    line("gpuread", s_back[0] ^ s_back[1] ^ s_back[2]);

    run(4, &s_block[0], 0x00020004u, 0x01000201u); /* 8 words to SPU RAM */
    run(4, &s_back[4], 0x00010004u, 0x01000200u); /* 4 words back */
    line("spu", s_back[4] + s_back[5] + s_back[6] + s_back[7]);

    run(0, &s_block[0], 0x00020004u, 0x01000201u); /* 8 words to the MDEC */
    run(1, &s_mdec[0], 0x00030002u, 0x01000200u); /* 6 decoded words back */
    run(3, &s_cd[0], 0x00010000u, 0x11000000u); /* one sector, its own word count */
    u32 sum = 0;
    for (int i = 0; i < 6; i++)
        sum += s_mdec[i];
    line("mdec", sum);
    sum = 0;
    for (int i = 0; i < 8; i++)
        sum = sum * 3 + s_cd[i];
    line("cdrom", sum);

    /* Interrupt 3 edges: master and channel 6 enabled. */
    DICR = 0x00800000u | (1u << 22);
    irq3_seen();
    run(6, &s_ot[0], 1, 0x11000002u);
    u32 edges = irq3_seen();
    run(6, &s_ot[0], 1, 0x11000002u);
    edges = edges << 1 | irq3_seen(); /* flag still set: no new edge */
    DICR = 0x00800000u | (1u << 22) | (1u << 30);
    edges = edges << 1 | irq3_seen(); /* acknowledging raises nothing */
    run(6, &s_ot[0], 1, 0x11000002u);
    edges = edges << 1 | irq3_seen();
    DICR = 0x00800000u | (1u << 22) | (1u << 30);
    DICR = 0x8000u; /* forced master flag */
    edges = edges << 1 | irq3_seen();
    line("irq3", edges);
    line("dicr", DICR);
    return 0;
}
