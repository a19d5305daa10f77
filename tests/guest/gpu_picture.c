/* Draws a known picture with GP0 fills and shows it: the development runner's
 * --screenshot and --vram pictures of this run are checked pixel for pixel.
 * gpu_picture24.c builds the same program with a 24-bit display. */
#include "gpu_gp0.h"

#ifndef PICTURE_DEPTH24
#define PICTURE_DEPTH24 0
#endif

static void fill(u32 rgb, u32 x, u32 y, u32 w, u32 h)
{
    GP0 = 0x02000000u | rgb;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

int main(void)
{
    fill(0x0000FFu, 0, 0, 320, 240);     /* red background */
    fill(0x00FF00u, 64, 32, 128, 64);    /* green block */
    fill(0xFF8040u, 192, 160, 96, 48);   /* mixed colour block */
    fill(0xFFFFFFu, 512, 256, 64, 16);   /* off-screen, only in the VRAM picture */
    GP1 = 0x03000000u;                   /* display on */
    GP1 = 0x05000000u;                   /* display area at (0, 0) */
    GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    GP1 = 0x08000001u | (PICTURE_DEPTH24 ? 0x10u : 0u); /* 320 wide, NTSC */
    guest_puts("picture drawn\n");
    return 0;
}
