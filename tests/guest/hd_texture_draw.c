/* Draws one 4-bit texture every frame for the texture-replacement tests: the 64 x 64-texel
 * texture (16 x 64 VRAM pixels at x 640) and its 16-colour palette (at 0, 480) are uploaded
 * once through the CPU port; then, for 240 frames, a background fill and the texture as a raw
 * 64 x 64 sprite at (32, 32), one frame per vblank, into the 320 x 240 picture the display
 * shows (a screenshot's subject). hd_texture_pack.py makes the same words.
 * The host build has no GPU and only prints. */
#include "gpu_gp0.h"

#define V(x, y) ((u32)(y) << 16 | (u32)(x))

enum { FRAMES = 240 };

static u32 texel_word(u32 i) { return (i * 0x1357u + (i >> 4) * 0x0F0Fu) & 0xFFFFu; }
static u32 clut_word(u32 i) { return (0x0421u * (i + 1) + 0x1000u * (i & 3)) & 0x7FFFu; }

int main(void)
{
    GP0 = 0xA0000000u;
    GP0 = V(640, 0);
    GP0 = 64u << 16 | 16u;
    for (u32 i = 0; i < 16 * 64; i += 2)
        GP0 = texel_word(i) | texel_word(i + 1) << 16;
    GP0 = 0xA0000000u;
    GP0 = V(0, 480);
    GP0 = 1u << 16 | 16u;
    for (u32 i = 0; i < 16; i += 2)
        GP0 = clut_word(i) | clut_word(i + 1) << 16;
    GP0 = 0xE3000000u; /* draw area 0,0 - 1023,511 */
    GP0 = 0xE4000000u | 511u << 10 | 1023u;
    GP0 = 0xE5000000u;
    GP0 = 0xE6000000u;
    GP1 = 0x03000000u; /* display on: 320 x 240 at (0, 0), NTSC */
    GP1 = 0x05000000u;
    GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    GP1 = 0x08000001u;
    for (int frame = 0; frame < FRAMES; frame++) {
        GP0 = 0x02402010u, GP0 = V(0, 0), GP0 = V(320, 240); /* background */
        GP0 = 0xE100000Au;                                   /* 4-bit page at x 640 */
        GP0 = 0x65808080u, GP0 = V(32, 32), GP0 = 480u << 22, GP0 = V(64, 64);
        gpu_wait_vblank();
    }
    guest_puts("texture drawn\n");
    return 0;
}
