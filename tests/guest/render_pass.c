/* Guest functions the render-pass tests run inside passes: one that changes RAM, the
 * scratchpad, the GPU's drawing state and device registers the pass routes or drops, one
 * that reads the CD-ROM, one that never returns, and two that draw through GP0 (a flat
 * rectangle over the whole drawing area, a fill). Guest-only bodies; main does nothing. */
#include "lib/guest.h"

#ifdef __mips__
#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define REG8(a) (*(volatile u8*)(a))

volatile u32 rp_counter = 5;

__attribute__((noinline)) u32 rp_touch(u32 seed)
{
    rp_counter = rp_counter * 3 + seed;
    REG32(0x1F800010u) = seed ^ 0x5A5A5A5Au; /* scratchpad */
    REG8(0x1F800200u) = (u8)seed;
    REG32(0x1F801810u) = 0xE1000605u;        /* GP0 draw mode */
    REG32(0x1F801810u) = 0xE3000000u | (seed & 0x3FFu); /* GP0 draw area top left */
    REG32(0x1F801810u) = 0xE5000000u | (seed & 0x7FFu); /* GP0 draw offset */
    REG32(0x1F801814u) = 0x10000007u;        /* GP1 get info: passes */
    REG32(0x1F801814u) = 0x08000001u;        /* GP1 display mode: dropped */
    REG16(0x1F801C00u) = (u16)seed;          /* SPU voice 0 volume: dropped */
    REG8(0x1F801800u) = 1;                   /* CD-ROM index: dropped */
    REG16(0x1F801104u) = 0x0100;             /* timer 0 mode: dropped */
    REG32(0x1F801080u) = 0x00001000u;        /* DMA channel 0 address: dropped */
    REG32(0x1F8010A0u) = 0x00002000u | (seed & 0xFC); /* DMA channel 2 address: passes */
    REG32(0x1F801074u) = 0x0000000Du;        /* I_MASK: passes */
    return rp_counter;
}

__attribute__((noinline)) u32 rp_cd_read(void)
{
    rp_counter += 1;
    return REG8(0x1F801800u);
}

/* Positions and sizes as GP0 packs them: y << 16 | x. */
__attribute__((noinline)) void rp_rect(u32 xy, u32 wh, u32 colour)
{
    REG32(0x1F801810u) = 0xE1000400u;                       /* draw mode: drawing to the display */
    REG32(0x1F801810u) = 0xE3000000u;                       /* draw area top left 0, 0 */
    REG32(0x1F801810u) = 0xE4000000u | (511u << 10) | 1023u; /* bottom right 1023, 511 */
    REG32(0x1F801810u) = 0xE5000000u;                       /* no offset */
    REG32(0x1F801810u) = 0xE6000000u;                       /* no mask bits */
    REG32(0x1F801810u) = 0x60000000u | (colour & 0xFFFFFFu);
    REG32(0x1F801810u) = xy;
    REG32(0x1F801810u) = wh;
}

__attribute__((noinline)) void rp_fill(u32 xy, u32 wh, u32 colour)
{
    REG32(0x1F801810u) = 0x02000000u | (colour & 0xFFFFFFu);
    REG32(0x1F801810u) = xy;
    REG32(0x1F801810u) = wh;
}

__attribute__((noinline)) void rp_spin(void)
{
    for (;;)
        rp_counter++;
}
#endif

int main(void) { return 0; }
