/* The program two peers of a match run (netplay_pads.c, and netplay_pads_long.c for the longer
 * rollback match): every vblank it reads both pads through SIO0's registers and, from the first
 * frame on which pad 1 holds Select (the marker), folds the two button words into a checksum
 * kept in RAM, printing it every 60 folded frames; after NETPLAY_PADS_FRAMES (and 60 more
 * frames, so a peer that ends first has let the other print its last checksum too) it prints
 * "netplay_pads done". The host build reads one line of two hexadecimal button words per frame
 * from standard input instead (the pads the match should deliver). */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#include "sio_pad_guest.h"

static void read_pads(u32* a, u32* b)
{
    *a = read_pad(0);
    *b = read_pad(1);
}
#else
#include <stdio.h>

static void read_pads(u32* a, u32* b)
{
    if (scanf("%x %x", a, b) != 2)
        guest_exit(4);
}
#endif

/* In RAM, where the frames fold it. */
u32 g_pad_sum = 0x811C9DC5u;

int main(void)
{
#ifdef GUEST_TARGET
    SIO_MODE = 0x000D;
    SIO_BAUD = 0x0088;
#endif
    u32 folded = 0;
    while (folded < NETPLAY_PADS_FRAMES + 60) {
        gpu_wait_vblank();
        u32 a, b;
        read_pads(&a, &b);
        if (!folded && (a & 1))
            continue;
        folded++;
        g_pad_sum = (g_pad_sum ^ (a & 0xFFFF) ^ (b & 0xFFFF) << 16) * 16777619u + folded;
        if (folded % 60 == 0 && folded <= NETPLAY_PADS_FRAMES) {
            guest_puts("netplay_pads ");
            guest_put_dec((s32)folded);
            guest_putc(' ');
            guest_put_hex(g_pad_sum);
            guest_putc('\n');
        }
    }
    guest_puts("netplay_pads done\n");
    return 0;
}
