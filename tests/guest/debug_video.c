/* The guest of the debug server's video test: draws a known scene (fills and a shaded
 * triangle) on a 320 x 240 display and spins until a client stores a word in s_flag; then it
 * widens the display range to 704 pixels in the 640-pixel mode, sets s_state to 1 and spins
 * until the client stores 2, and ends (so that psx-run writes its exit pictures). */
#include "gpu_gp0.h"

static volatile u32 s_flag, s_state;

static void fill(u32 bgr, u32 x, u32 y, u32 w, u32 h)
{
    GP0 = 0x02000000u | bgr;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

int main(void)
{
    GP0 = 0xE3000000u;                      /* drawing area from (0, 0) */
    GP0 = 0xE4000000u | 511u << 10 | 1023u; /* to (1023, 511) */
    GP0 = 0xE5000000u;                      /* no offset */
    fill(0x203040u, 0, 0, 640, 256);
    fill(0x0000FFu, 16, 16, 96, 48);
    fill(0x00FF00u, 200, 24, 80, 120);
    fill(0xFF8000u, 520, 100, 100, 60);
    GP0 = 0x300000FFu; /* a shaded triangle: red, green, blue corners */
    GP0 = 200u << 16 | 40u;
    GP0 = 0x0000FF00u;
    GP0 = 60u << 16 | 300u;
    GP0 = 0x00FF0000u;
    GP0 = 230u << 16 | 310u;
    GP1 = 0x03000000u;
    GP1 = 0x05000000u;
    GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    GP1 = 0x08000001u;
    while (!s_flag) {
    }
    GP1 = 0x06000000u | 0x260u | (0x260u + 704u * 4u) << 12;
    GP1 = 0x08000003u;
    s_state = 1;
    while (s_flag != 2) {
    }
    return 0;
}
