/* The DMA registers' own rules as a program sees them: a sync-mode-0 transfer waits for
 * CHCR bit 28 as well as bit 24 (other modes start on bit 24 alone) and bit 28 clears when
 * it starts; channel 6's CHCR keeps only bits 24, 28 and 30 and reads bit 1 set; MADR keeps
 * 24 bits (BCR all 32); DICR's bits 6-14 read 0. Prints each register read. Interrupts
 * stay disabled. Guest-only (device registers). */
#include "reg_guest.h"

#define ALL_ENABLED 0x0FEDCBA9u

static u32 s_gp0[2] = { 0xE1000005u, 0xE1000006u };
static u32 s_spu[16];
static u32 s_ot[4];

static void wait(int n)
{
    for (u32 spin = 0; CHCR(n) & DMA_BUSY; spin++)
        if (spin == 1000000u) {
            line("stuck", CHCR(n));
            guest_exit(2);
        }
}

int main(void)
{
    DPCR = ALL_ENABLED;

    /* Burst (mode 0) on channel 2: bit 24 alone leaves it waiting, bit 28 starts it. */
    MADR(2) = (u32)(unsigned long)&s_gp0[0];
    BCR(2) = 1;
    CHCR(2) = 0x01000001u;
    line("burst untriggered", CHCR(2));
    line("burst madr moved", MADR(2) - ((u32)(unsigned long)&s_gp0[0] & 0xFFFFFFu));
    CHCR(2) = 0x11000001u;
    wait(2);
    line("burst triggered", CHCR(2));
    line("burst madr moved", MADR(2) - ((u32)(unsigned long)&s_gp0[0] & 0xFFFFFFu));

    /* Block mode needs no trigger; a trigger written with it is cleared at the start. */
    MADR(4) = (u32)(unsigned long)s_spu;
    BCR(4) = 0x00010010u;
    CHCR(4) = 0x11000201u;
    line("block started", CHCR(4));
    wait(4);
    line("block done", CHCR(4));

    /* Channel 6 keeps bits 24, 28 and 30 and reads bit 1 set, disabled or idle. */
    DPCR = ALL_ENABLED & ~(1u << 27);
    CHCR(6) = 0xFFFFFFFFu;
    line("otc all ones", CHCR(6));
    CHCR(6) = 0;
    line("otc zero", CHCR(6));
    DPCR = ALL_ENABLED;
    for (int i = 0; i < 4; i++)
        s_ot[i] = 0xDEADBEEFu;
    MADR(6) = (u32)(unsigned long)&s_ot[3];
    BCR(6) = 4;
    CHCR(6) = DMA_BUSY;
    line("otc untriggered", CHCR(6));
    line("ot untouched", s_ot[3]);
    CHCR(6) = 0x11000000u; /* no step bit written: it counts down all the same */
    wait(6);
    line("otc done", CHCR(6));
    u32 links = 0;
    for (int i = 1; i < 4; i++)
        links |= s_ot[i] ^ ((u32)(unsigned long)&s_ot[i - 1] & 0xFFFFFFu);
    line("ot links", links);
    line("ot end", s_ot[0]);

    /* MADR keeps 24 bits, BCR all of them. */
    MADR(5) = 0xFFFFFFFFu;
    line("madr", MADR(5));
    MADR(5) = 0x80123454u;
    line("madr kseg0", MADR(5));
    BCR(5) = 0xFFFFFFFFu;
    line("bcr", BCR(5));

    /* DICR: bits 0-5 and 16-23 stored, 6-14 read 0; no flag, so the master flag stays 0. */
    DICR = 0x00FF7FFFu;
    line("dicr", DICR);
    DICR = 0;
    line("dicr cleared", DICR);
    return 0;
}
