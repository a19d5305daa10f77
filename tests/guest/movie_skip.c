/* A game's movie player as the host's automatic movie skip meets it: each movie frame feeds
 * the MDEC one decode, waits for the vblank and polls the pad on port 0 through SIO0; the
 * movie ends when START is pressed or when its frame count reaches the movie's entry in a
 * table of totals (u16 at 0x80100100, the movie's number a byte at 0x80100010). Then the
 * game goes on for the frames the test asks for (word at 0x80100000) without decoding.
 * Writes at 0x80180000 the movie frames played and how the movie ended (1 START, 2 total).
 * Guest-only (device registers): the host build does nothing. */
#include "gpu_gp0.h"

#ifndef GUEST_TARGET
int main(void) { return 0; }
#else

#include "sio_guest.h"

#define MDEC_DATA REG32(0x1F801820u)
#define MDEC_CTRL REG32(0x1F801824u)

#define AFTER_FRAMES (*(volatile u32*)0x80100000u)
#define MOVIE_ID (*(volatile u8*)0x80100010u)
#define TOTALS ((volatile u16*)0x80100100u)
#define RESULTS ((volatile u32*)0x80180000u)

/* One byte of a selection; waits for the pad's acknowledge (interrupt 7) a short while. */
static u8 pad_byte(u8 b)
{
    I_STAT = ~0x80u;
    SIO_DATA = b;
    for (u32 spin = 0; !(SIO_STAT & 2); spin++)
        if (spin == 100000u) {
            guest_puts("no reply\n");
            guest_exit(3);
        }
    const u8 r = SIO_DATA;
    for (u32 spin = 0; !(I_STAT & 0x80u) && spin < 2000u; spin++)
        ;
    SIO_CTRL = 0x1013;
    return r;
}

/* The buttons of port 0's digital pad (bit clear = pressed). */
static u16 pad_buttons(void)
{
    SIO_CTRL = 0x1003;
    pad_byte(0x01);
    pad_byte(0x42);
    pad_byte(0x00);
    const u16 lo = pad_byte(0x00);
    const u16 hi = pad_byte(0x00);
    SIO_CTRL = 0;
    return (u16)(lo | hi << 8);
}

/* One decode command with a single word of input: enough for the decode count to move. */
static void decode_one(void)
{
    MDEC_CTRL = 0x80000000u;
    MDEC_CTRL = 0;
    MDEC_DATA = 0x30000001u;
    MDEC_DATA = 0xFE00FE00u;
}

int main(void)
{
    SIO_MODE = 0x000D;
    SIO_BAUD = 0x0088;
    u32 frame = 0, ended = 0;
    while (!ended) {
        if (frame >= TOTALS[MOVIE_ID]) {
            ended = 2;
            break;
        }
        decode_one();
        gpu_wait_vblank();
        if (!(pad_buttons() & 0x0008u))
            ended = 1;
        else
            frame++;
    }
    RESULTS[0] = frame;
    RESULTS[1] = ended;
    for (u32 i = 0; i < AFTER_FRAMES; i++)
        gpu_wait_vblank();
    return 0;
}
#endif
