/* A long deterministic run for the save-state, rewind and self-check tests: 1,200 rounds that
 * each churn RAM and the scratchpad, fill a rectangle in VRAM through GP0 and read root
 * counter 2, then stop at a checkpoint, BIOS call A(40h) with the round number, where the
 * test counts a frame and lets the polls save, load or replay. What it prints depends on
 * all it read. The host build has no devices and prints only the churn. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define T2_COUNT GPU_REG(0x1F801120u)
#define T2_MODE GPU_REG(0x1F801124u)
#define SCRATCH ((volatile u32*)0x1F800000u)
void checkpoint(u32 round);
__asm__(".set push\n.set noreorder\n.globl checkpoint\ncheckpoint:\n"
        "  li $t2, 0xA0\n  jr $t2\n  li $t1, 0x40\n.set pop\n");
#else
static u32 s_scratch[256];
#define SCRATCH s_scratch
static void checkpoint(u32 round) { (void)round; }
#endif

static u32 s_data[2048];

int main(void)
{
    u32 seed = 777, sum = 0, seen = 0;
#ifdef GUEST_TARGET
    GP1 = 0x03000000u; /* display on */
    GP0 = 0xE3000000u;
    GP0 = 0xE4000000u | 511u << 10 | 1023u;
    T2_MODE = 0x0200u; /* counter 2: system clock / 8 */
#endif
    for (u32 round = 1; round <= 1200; round++) {
        for (int i = 0; i < 128; i++) {
            seed = seed * 1103515245u + 12345u;
            s_data[(seed >> 8) & 2047] ^= seed;
            SCRATCH[(seed >> 20) & 255] += seed >> 3;
        }
#ifdef GUEST_TARGET
        GP0 = 0x02000000u | (seed & 0xFFFFFFu);
        GP0 = (round * 8 % 480) << 16 | (round * 24 % 960);
        GP0 = 16u << 16 | 32u;
        seen = seen * 3u + T2_COUNT;
#endif
        checkpoint(round);
    }
    for (int i = 0; i < 2048; i++)
        sum = sum * 31u + s_data[i];
    for (int i = 0; i < 256; i++)
        sum ^= SCRATCH[i] << (i & 7);
    guest_puts("sum ");
    guest_put_hex(sum);
    guest_putc('\n');
#ifdef GUEST_TARGET
    guest_puts("seen ");
    guest_put_hex(seen);
    guest_putc('\n');
#else
    (void)seen;
#endif
    return 0;
}
