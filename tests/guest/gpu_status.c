/* GPUSTAT bits 13 and 15 as a program sees them. Bit 15 (texture disable) follows GP0(E1h)
 * bit 11 and a textured polygon's texture-page bit 11 only while GP1(09h) allows it; without
 * the permission those writes leave bit 15 clear whatever their bit 11 (taking the permission
 * away alone changes nothing until the next such write), and GP1(00h) clears both. Bit 13
 * reads 1 unless GP1(08h) turns interlace on (then it is the field, 0 before the first
 * vblank). Prints GPUSTAT & 0xA000 after each step, and the whole low half once.
 * Guest-only (device registers). */
#include "gpu_gp0.h"

static void step(const char* name, u32 mask)
{
    guest_puts(name);
    guest_putc(' ');
    guest_put_hex(GPUSTAT & mask);
    guest_putc('\n');
}

/* A flat textured triangle whose texture page carries bit 11 as given. */
static void textured_triangle(u32 tpage_bit11)
{
    GP0 = 0x24808080u;
    GP0 = 0x00000000u;                   /* vertex 0 */
    GP0 = 0x00000000u;                   /* CLUT, u0 v0 */
    GP0 = 0x00000010u;                   /* vertex 1 */
    GP0 = tpage_bit11 << 27 | 0x0000000Fu; /* texture page (bits 16-31), u1 v1 */
    GP0 = 0x00100000u;                   /* vertex 2 */
    GP0 = 0x00000F00u;                   /* u2 v2 */
}

/* The steps in order: a word for GP0 or GP1, or a textured triangle with texture-page bit
 * 11 as given; a named step prints GPUSTAT after it. */
enum { TO_GP0, TO_GP1, TRIANGLE };
static const struct {
    u32 kind, word;
    const char* name;
    u32 mask;
} k_steps[] = {
    {TO_GP1, 0x00000000u, "reset"},
    {TO_GP0, 0xE1000800u, "e1 refused"},
    {TRIANGLE, 1, "tpage refused"},
    {TO_GP1, 0x09000001u, 0},
    {TO_GP0, 0xE1000800u, "e1 set"},
    {TO_GP0, 0xE1000000u, "e1 clear"},
    {TRIANGLE, 1, "tpage set"},
    {TRIANGLE, 0, "tpage clear"},
    {TRIANGLE, 1, 0},
    {TO_GP1, 0x09000000u, "permission cleared"},
    {TO_GP0, 0xE10009FFu, "e1 refused again", 0xFFFFu},
    {TO_GP1, 0x09000001u, 0},
    {TO_GP0, 0xE1000800u, 0},
    {TO_GP1, 0x09000000u, 0},
    {TRIANGLE, 1, "tpage refused again"},
    {TO_GP1, 0x09000001u, 0},
    {TO_GP1, 0x00000000u, 0},
    {TO_GP0, 0xE1000800u, "after reset"},
    {TO_GP1, 0x08000020u, "interlaced"},
    {TO_GP1, 0x08000000u, "progressive"},
};

int main(void)
{
    for (unsigned i = 0; i < sizeof k_steps / sizeof k_steps[0]; i++) {
        if (k_steps[i].kind == TRIANGLE)
            textured_triangle(k_steps[i].word);
        else if (k_steps[i].kind == TO_GP1)
            GP1 = k_steps[i].word;
        else
            GP0 = k_steps[i].word;
        if (k_steps[i].name)
            step(k_steps[i].name, k_steps[i].mask ? k_steps[i].mask : 0xA000u);
    }
    return 0;
}
