/* Draws a known picture, then keeps working on a RAM table, printing its checksum every 32
 * rounds: the debug server's end-to-end test runs it under a cycle limit with and without
 * clients and compares the output, the pictures and the table's bytes, which the frame
 * history's snapshot windows record (its address is the first line). */
#include "gpu_gp0.h"

static u32 s_table[256];

static void fill(u32 rgb, u32 x, u32 y, u32 w, u32 h)
{
    GP0 = 0x02000000u | rgb;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

int main(void)
{
    fill(0x0000FFu, 0, 0, 320, 240);
    fill(0x00FF00u, 64, 32, 128, 64);
    fill(0xFF8040u, 192, 160, 96, 48);
    fill(0xFFFFFFu, 512, 256, 64, 16);
    GP1 = 0x03000000u;
    GP1 = 0x05000000u;
    GP1 = 0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12;
    GP1 = 0x07000000u | 16u | (16u + 240u) << 10;
    GP1 = 0x08000001u;
    guest_puts("table ");
    guest_put_hex((u32)(unsigned long)s_table);
    guest_puts("\n");
    u32 x = 1;
    for (u32 round = 1; round <= 1u << 20; round++) {
        for (u32 i = 0; i < 256; i++) {
            x = x * 1103515245u + 12345u;
            s_table[i] ^= x + s_table[(i + 1) & 255];
        }
        if ((round & 31) == 0) {
            u32 sum = 0;
            for (u32 i = 0; i < 256; i++)
                sum = (sum << 1 | sum >> 31) ^ s_table[i];
            guest_put_hex(sum);
            guest_puts("\n");
        }
    }
    return 0;
}
