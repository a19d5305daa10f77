/* GPUSTAT bits 13 and 15 as a program sees them. Bit 15 (texture disable) follows GP0(E1h)
 * bit 11 and a textured polygon's texture-page bit 11 only while GP1(09h) allows it;
 * taking the permission away keeps the bit as it is, and GP1(00h) clears both. Bit 13 reads
 * 1 unless GP1(08h) turns interlace on (then it is the field, 0 before the first vblank).
 * Prints GPUSTAT & 0xA000 after each step. Guest-only (device registers). */
#include "gpu_gp0.h"

static void step(const char* name)
{
    guest_puts(name);
    guest_putc(' ');
    guest_put_hex(GPUSTAT & 0xA000u);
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

int main(void)
{
    GP1 = 0x00000000u;
    step("reset");
    GP0 = 0xE1000800u;
    step("e1 refused");
    textured_triangle(1);
    step("tpage refused");

    GP1 = 0x09000001u;
    GP0 = 0xE1000800u;
    step("e1 set");
    GP0 = 0xE1000000u;
    step("e1 clear");
    textured_triangle(1);
    step("tpage set");
    textured_triangle(0);
    step("tpage clear");

    textured_triangle(1);
    GP1 = 0x09000000u;
    step("permission cleared");
    GP0 = 0xE1000000u;
    step("e1 kept");
    textured_triangle(0);
    step("tpage kept");

    GP1 = 0x09000001u;
    GP1 = 0x00000000u;
    GP0 = 0xE1000800u;
    step("after reset");

    GP1 = 0x08000020u;
    step("interlaced");
    GP1 = 0x08000000u;
    step("progressive");
    return 0;
}
