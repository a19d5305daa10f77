/* Draws a textured scene through DMA for the renderers' end-to-end comparison: a 15-bit and
 * a 4-bit texture with its palette uploaded by DMA block, then by linked list a background
 * fill, raw and modulated sprites (one semi-transparent), a copy, a flat rectangle, and one
 * gouraud and one textured triangle inside the boxes psx_run_gl_scene.py allows to differ
 * (x 200-279, y 20-99 and x 300-379, y 20-99). The host build has no GPU. */
#include "gpu_gp0.h"

#define V(x, y) ((u32)(y) << 16 | (u32)(x))

static u32 s_words[4096];
static u32 s_list[8192];
static u32 s_n;

static void put(u32 w) { s_words[s_n++] = w; }

static void send(int way)
{
    gpu_send(s_words, s_n, way, s_list);
    s_n = 0;
}

/* An upload of w x h texels made by texel(i). */
static void upload(u32 x, u32 y, u32 w, u32 h, u32 (*texel)(u32))
{
    put(0xA0000000u);
    put(V(x, y));
    put(h << 16 | w);
    for (u32 i = 0; i < w * h; i += 2)
        put(texel(i) | texel(i + 1) << 16);
    send(WAY_BLOCK);
}

static u32 texel15(u32 i)
{
    u32 s = i * 2654435761u;
    u32 p = s >> 17 & 0x7FFFu;
    if (i % 7 == 3)
        return 0;
    return i % 5 == 1 ? p | 0x8000u : p;
}

static u32 texel4(u32 i) { return (i * 3 + (i >> 4) * 5) & 0xFFFFu; }
static u32 clut4(u32 i) { return i == 0 ? 0 : (i * 0x0842u + 0x1000u) | (i == 5 ? 0x8000u : 0); }

int main(void)
{
    upload(448, 0, 32, 32, texel15);
    upload(320, 0, 8, 32, texel4);
    upload(0, 480, 16, 1, clut4);
    put(0xE3000000u);                     /* draw area 0,0 - 1023,511 */
    put(0xE4000000u | 511u << 10 | 1023u);
    put(0xE5000000u);
    put(0x02402010u), put(V(0, 0)), put(V(400, 120));                  /* background */
    put(0xE1000000u | 7u | 2u << 7);                                   /* 15-bit page */
    put(0x65808080u), put(V(10, 10)), put(0), put(V(32, 32));          /* raw sprite */
    put(0x64808080u), put(V(50, 10)), put(0), put(V(32, 32));          /* neutral sprite */
    put(0xE1000000u | 7u | 1u << 5 | 2u << 7);
    put(0x66808080u), put(V(90, 10)), put(0), put(V(32, 32));          /* semi mode 1 */
    put(0xE1000000u | 5u);                                             /* 4-bit page */
    put(0x65808080u), put(V(130, 10)), put(480u << 22), put(V(32, 32)); /* 4-bit sprite, CLUT row 480 */
    put(0x6200FF00u), put(V(10, 60)), put(V(40, 20));                  /* flat rectangle */
    put(0x80000000u), put(V(10, 10)), put(V(10, 80)), put(V(64, 30));  /* copy */
    put(0x300000FFu), put(V(210, 30)), put(0x0000FF00u), put(V(270, 35)), put(0x00FF0000u), put(V(220, 90));
    put(0x24808080u), put(V(310, 30)), put(0), put(V(370, 35)), put((7u | 2u << 7) << 16 | 31u),
        put(V(320, 90)), put(31u << 8);
    send(WAY_LIST);
    guest_puts("scene drawn\n");
    return 0;
}
