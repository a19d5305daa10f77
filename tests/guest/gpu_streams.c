/* Sends one GP0 stream per primitive family (state commands, polygons, lines and polylines,
 * rectangles, fills, VRAM copies, CPU-to-VRAM and VRAM-to-CPU transfers) through the CPU
 * port, a DMA linked list and a DMA block transfer. Before each it resets the GPU, opens the
 * drawing area and prints "FAMILY WAY", and "end" after it, so a test can cut the renderer
 * calls into sections; VRAM reads print the words they got. */
#include "gpu_gp0.h"

#define V(x, y) ((u32)((y) & 0x7FF) << 16 | (u32)((x) & 0x7FF))
#define T(u, v, upper) ((u32)(upper) << 16 | (u32)(v) << 8 | (u32)(u))
#define CLUT(x, y) ((u32)(y) << 6 | (u32)(x) / 16)
#define TPAGE 293u /* page 5, semi mode 1, 15-bit */

static const u32 k_state[] = {
    0xE1000000u | 0xFFF, 0xE2012345u, 0xE3000000u | 600 << 10 | 7, 0xE4000000u | 700 << 10 | 900,
    0xE50007FFu, 0xE6000003u, 0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | 511 << 10 | 1023,
    0xE5000000u, 0xE6000000u,
};

static const u32 k_polygons[] = {
    0x200000FFu, V(0, 0), V(10, 0), V(0, 10),                                 /* flat tri */
    0x280000FFu, V(0, 0), V(10, 0), V(0, 10), V(10, 10),                      /* flat quad */
    0x300000FFu, V(0, 0), 0x0000FF00u, V(10, 0), 0x00FF0000u, V(0, 10),       /* gouraud tri */
    0x380000FFu, V(0, 0), 0x00FF00u, V(10, 0), 0xFF0000u, V(0, 10), 0x0000FFu, V(10, 10),
    0x24808080u, V(0, 0), T(1, 2, CLUT(32, 5)), V(10, 0), T(3, 4, TPAGE), V(0, 10), T(5, 6, 0),
    0x2C808080u, V(5, 0), T(0, 0, 0), V(20, 5), T(16, 0, TPAGE), V(0, 15), T(0, 16, 0), V(15, 20),
    T(16, 16, 0),                                                             /* rotated quad */
    0x35112233u, V(0, 0), T(1, 2, CLUT(16, 1)), 0x445566u, V(10, 0), T(3, 4, TPAGE), 0x778899u,
    V(0, 10), T(5, 6, 0),                                                     /* shaded, raw */
    0xE5000000u | (u32)(-3 & 0x7FF) << 11 | 5, 0x200000FFu, V(0, 0), V(10, 0), V(0, 10),
    0xE5000000u, 0x200000FFu, V(0, 0), V(1024, 0), V(0, 10),                  /* too wide */
};

static const u32 k_lines[] = {
    0x400000FFu, V(0, 0), V(100, 50),
    0x500000FFu, V(0, 0), 0x00FF00u, V(100, 50),
    0x400000FFu, V(0, 0), V(1024, 0),                                         /* too long */
    0x480000FFu, V(-1000, 0), V(100, 0), V(100, 50), 0x50005000u,
    0x580000FFu, V(0, 0), 0x00FF00u, V(10, 0), 0xFF0000u, V(10, 10), 0x55555555u,
};

static const u32 k_rects[] = {
    0x600000FFu, V(1, 2), 8u << 16 | 16,   /* variable */
    0x680000FFu, V(3, 4),                  /* dot */
    0x700000FFu, V(5, 6),                  /* 8 x 8 */
    0x780000FFu, V(-5, -5),                /* 16 x 16 */
    0xE1000000u | TPAGE,
    0x64808080u, V(10, 20), T(3, 4, CLUT(48, 7)), 8u << 16 | 16,
    0x6C808080u, V(3, 4), T(8, 9, CLUT(16, 1)),
    0x74808080u, V(3, 4), T(8, 9, CLUT(0, 1)),
    0x7D808080u, V(30, 40), T(0, 16, CLUT(32, 2)),
    0x600000FFu, V(0, 0), 600u << 16 | 0x400, /* clamped */
};

static const u32 k_fills[] = {
    0x020000FFu, 7u << 16 | 5, 2u << 16 | 1,
    0x0200FF00u, V(1008, 500), 16u << 16 | 32,
    0xE5000000u | 100, 0x02FF0000u, 0, 1u << 16 | 1023,
};

static const u32 k_copies[] = {
    0x80000000u, V(0, 0), V(100, 200), 8u << 16 | 16,
    0x80000000u, V(1020, 508), V(2, 3), 8u << 16 | 8,
    0x80000000u, 1u << 16 | 2, 3u << 16 | 4, 0,
};

/* Five pixels across the right edge (an odd count: the last upper half is dropped), then
 * four of them read back. */
static const u32 k_transfers[] = {
    0xA0000000u, V(1022, 100), 1u << 16 | 5, 0x00020001u, 0x00040003u, 0xDEAD0005u,
    0xC0000000u, V(1022, 100), 1u << 16 | 4,
};

struct Family {
    const char* name;
    const u32* words;
    u32 count;
    u32 read_words;
};

static const struct Family k_families[] = {
    {"state", k_state, sizeof k_state / 4, 0},
    {"polygons", k_polygons, sizeof k_polygons / 4, 0},
    {"lines", k_lines, sizeof k_lines / 4, 0},
    {"rects", k_rects, sizeof k_rects / 4, 0},
    {"fills", k_fills, sizeof k_fills / 4, 0},
    {"copies", k_copies, sizeof k_copies / 4, 0},
    {"transfers", k_transfers, sizeof k_transfers / 4, 2},
};

static const char* const k_ways[] = {"cpu", "list", "block"};

static u32 s_list[256];
static u32 s_read[4];

static const u32 k_open[] = {0xE3000000u, 0xE4000000u | 511 << 10 | 1023};

int main(void)
{
    for (u32 f = 0; f < sizeof k_families / sizeof k_families[0]; f++)
        for (int way = WAY_CPU; way <= WAY_BLOCK; way++) {
            const struct Family* fam = &k_families[f];
            GP1 = 0;
            gpu_send(k_open, 2, WAY_CPU, s_list);
            guest_puts(fam->name);
            guest_putc(' ');
            guest_puts(k_ways[way]);
            guest_putc('\n');
            gpu_send(fam->words, fam->count, way, s_list);
            if (fam->read_words) {
                guest_puts("ready ");
                guest_put_hex(GPUSTAT >> 27 & 1);
                gpu_read(s_read, fam->read_words, way);
                guest_puts(" read");
                for (u32 k = 0; k < fam->read_words; k++) {
                    guest_putc(' ');
                    guest_put_hex(s_read[k]);
                }
                guest_puts(" then ");
                guest_put_hex(GPUSTAT >> 27 & 1);
                guest_putc('\n');
            }
            guest_puts("end\n");
        }
    return 0;
}
