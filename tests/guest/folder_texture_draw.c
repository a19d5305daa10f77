/* Draws two 4-bit textures every frame for the folder-layout pack tests. Texture A, 64 x 64
 * texels (16 x 64 VRAM pixels at x 640, every palette index used), palette A at (0, 480) with
 * no transparent colour, is drawn opaque as a 64 x 64 sprite at (32, 32). Texture B, 32 x 16
 * texels (8 x 16 pixels at x 704, indexes 3 to 9 only), palette B at (16, 480) whose entry 3 is
 * colour 0 and entries 4 and 5 carry the semi-transparency bit, is drawn semi-transparent at
 * (0, 300), off the shown picture. 120 frames, one per vblank. folder_texture_scene.py makes
 * the same words. The host build has no GPU and only prints. */
#include "gpu_gp0.h"

#define V(x, y) ((u32)(y) << 16 | (u32)(x))

enum { FRAMES = 120 };

static u32 a_word(u32 i) { return (i * 0x1357u + (i >> 4) * 0x0F0Fu) & 0xFFFFu; }
static u32 a_clut(u32 i) { return (0x0421u * (i + 1) + 0x1000u * (i & 3)) & 0x7FFFu; }
static u32 b_word(u32 i)
{
    u32 w = 0;
    for (u32 t = 0; t < 4; t++)
        w |= (3 + (i * 4 + t + i / 8) % 7) << (4 * t);
    return w;
}
static u32 b_clut(u32 i) { return i == 3 ? 0 : i == 4 ? 0x8000u : i == 5 ? 0x801Fu : (0x0C63u * i) & 0x7FFFu; }

static void upload(u32 x, u32 y, u32 w, u32 h, u32 (*word)(u32))
{
    GP0 = 0xA0000000u;
    GP0 = V(x, y);
    GP0 = h << 16 | w;
    for (u32 i = 0; i < w * h; i += 2)
        GP0 = word(i) | word(i + 1) << 16;
}

int main(void)
{
    upload(640, 0, 16, 64, a_word);
    upload(0, 480, 16, 1, a_clut);
    upload(704, 0, 8, 16, b_word);
    upload(16, 480, 16, 1, b_clut);
    GP0 = 0xE3000000u; /* draw area 0,0 - 1023,511 */
    GP0 = 0xE4000000u | 511u << 10 | 1023u;
    GP0 = 0xE5000000u;
    GP0 = 0xE6000000u;
    for (int frame = 0; frame < FRAMES; frame++) {
        GP0 = 0x02402010u, GP0 = V(0, 0), GP0 = V(320, 240); /* background */
        GP0 = 0xE100000Au;                                   /* 4-bit page at x 640 */
        GP0 = 0x65808080u, GP0 = V(32, 32), GP0 = 480u << 22, GP0 = V(64, 64);
        GP0 = 0xE100000Bu; /* 4-bit page at x 704 */
        GP0 = 0x67808080u, GP0 = V(0, 300), GP0 = (480u << 6 | 1u) << 16, GP0 = V(32, 16);
        gpu_wait_vblank();
    }
    guest_puts("textures drawn\n");
    return 0;
}
