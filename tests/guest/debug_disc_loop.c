/* Reads the disc's volume descriptor (sector 16) by DMA channel 3 again and again, for a
 * debug client to look at while it runs: any error answer (a lid opened by a disc swap, the
 * drive not ready after it) makes the loop wait a little and start the read over. Prints one
 * line when the descriptor it reads changes. Never exits. Guest-only (device registers). */
#include "cd_guest.h"

#define REG(a) (*(volatile u32*)(a))
#define DPCR REG(0x1F8010F0u)
#define MADR3 REG(0x1F8010B0u)
#define BCR3 REG(0x1F8010B4u)
#define CHCR3 REG(0x1F8010B8u)

static u8 s_sector[2048] __attribute__((aligned(4)));
static u8 s_label[32];

/* The next answer of any type (0 when none came within limit polls). */
static int answer(u32 limit)
{
    for (u32 i = 0; i < limit; i++) {
        const int t = cd_flag();
        if (t) {
            cd_take_answer();
            return t;
        }
    }
    return 0;
}

static int command(u8 c, const u8* p, int n)
{
    CD(0) = 0;
    for (int i = 0; i < n; i++)
        CD(2) = p[i];
    CD(1) = c;
    return answer(1u << 24);
}

static int read_descriptor(void)
{
    const u8 mode = 0x80;
    const u32 n = 16 + 150;
    const u8 loc[3] = {cd_bcd(n / 4500), cd_bcd(n / 75 % 60), cd_bcd(n % 75)};
    if (command(0x0E, &mode, 1) != 3 || command(0x02, loc, 3) != 3 || command(0x06, 0, 0) != 3)
        return 0;
    int t = 0;
    for (u32 i = 0; i < (1u << 24) && !(t = cd_flag()); i++)
        ;
    int ok = 0;
    if (t == 1) {
        CD(0) = 0;
        CD(3) = 0x80;
        MADR3 = (u32)(unsigned long)s_sector;
        BCR3 = 0; /* the sector's own word count */
        CHCR3 = 0x11000000u;
        while (CHCR3 & 0x01000000u)
            ;
        CD(3) = 0x00;
        ok = 1;
    }
    cd_take_answer();
    /* Pause: done at its second answer, or at an error. */
    if (command(0x09, 0, 0) == 3)
        while ((t = answer(1u << 22)) != 0 && t != 2 && t != 5)
            ;
    return ok;
}

int main(void)
{
    DPCR |= 0x8000u;
    for (;;) {
        if (!read_descriptor()) {
            for (volatile int i = 0; i < 20000; i++)
                ;
            continue;
        }
        int same = 1;
        for (int i = 0; i < 32; i++)
            same &= s_label[i] == s_sector[40 + i];
        if (!same) {
            for (int i = 0; i < 32; i++)
                s_label[i] = s_sector[40 + i];
            guest_puts("volume ");
            for (int i = 0; i < 32 && s_label[i] > ' '; i++)
                guest_putc(s_label[i]);
            guest_putc('\n');
        }
    }
}
