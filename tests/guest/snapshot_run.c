/* A machine kept busy for the snapshot tests: forty rounds that each churn RAM and the
 * scratchpad, draw into VRAM through the GP0 port and DMA channel 2 (block and linked list),
 * read root counter 2, run the GTE's leading-count unit and, every eighth round, wait for
 * a vblank in I_STAT; each round ends in a checkpoint, BIOS call A(40h) with the round
 * number, at which the test may snapshot or restore the machine. What it prints depends on
 * everything it read, so a restored machine that went astray prints something else. The
 * host build has no devices: its checkpoints do nothing and it prints only the churn. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define T2_COUNT GPU_REG(0x1F801120u)
#define T2_MODE GPU_REG(0x1F801124u)
#define T2_TARGET GPU_REG(0x1F801128u)
#define SCRATCH ((volatile u32*)0x1F800000u)
void checkpoint(u32 round);
__asm__(".set push\n.set noreorder\n.globl checkpoint\ncheckpoint:\n"
        "  li $t2, 0xA0\n  jr $t2\n  li $t1, 0x40\n.set pop\n");
#else
static u32 s_scratch[256];
#define SCRATCH s_scratch
static void checkpoint(u32 round) { (void)round; }
#endif

static u32 s_data[4096];
static u32 s_words[64];
#ifdef GUEST_TARGET
static u32 s_list[256];
#endif

static u32 device_reads(u32 seed)
{
    u32 v = 0;
#ifdef GUEST_TARGET
    v = T2_COUNT;
    __asm__ volatile("mtc2 %1, $30\n nop\n nop\n mfc2 %0, $31\n nop" : "=r"(v) : "r"(seed ^ v));
    v ^= T2_COUNT << 8;
#endif
    (void)seed;
    return v;
}

int main(void)
{
    u32 seed = 12345, sum = 0, seen = 0;
#ifdef GUEST_TARGET
    u32 sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    __asm__ volatile("mtc0 %0, $12\n nop" : : "r"(sr | 0x40000000u)); /* coprocessor 2 usable */
    GP1 = 0x03000000u;                  /* display on */
    GP0 = 0xE3000000u;                  /* draw area from (0, 0) */
    GP0 = 0xE4000000u | 511u << 10 | 1023u;
    T2_MODE = 0x0208u;                  /* counter 2: system clock / 8, reset at target */
    T2_TARGET = 0x4000u;
#endif
    for (u32 round = 1; round <= 40; round++) {
        for (int i = 0; i < 512; i++) {
            seed = seed * 1103515245u + 12345u;
            s_data[(seed >> 8) & 4095] ^= seed;
            SCRATCH[(seed >> 20) & 255] += seed >> 3;
        }
        /* Two filled rectangles and a flat triangle, by turns through each way of sending. */
        u32 n = 0;
        s_words[n++] = 0x02000000u | (seed & 0xFFFFFFu);
        s_words[n++] = (round * 8 % 480) << 16 | (round * 24 % 960);
        s_words[n++] = 16u << 16 | 32u;
        s_words[n++] = 0x20000000u | ((seed >> 4) & 0xFFFFFFu);
        s_words[n++] = (round * 5 % 400) << 16 | (round * 17 % 900);
        s_words[n++] = (round * 5 % 400 + 30) << 16 | (round * 17 % 900 + 8);
        s_words[n++] = (round * 5 % 400 + 12) << 16 | (round * 17 % 900 + 40);
        s_words[n++] = 0x02000000u | ((seed >> 8) & 0xFFFFFFu);
        s_words[n++] = (round * 3 % 500) << 16 | (round * 40 % 1000);
        s_words[n++] = 8u << 16 | 16u;
#ifdef GUEST_TARGET
        gpu_send(s_words, n, (int)(round % 3), s_list);
#endif
        seen ^= device_reads(seed) + round;
        if (round % 8 == 0)
            gpu_wait_vblank();
        checkpoint(round);
        guest_putc('a' + (int)(round % 26));
    }
    for (int i = 0; i < 4096; i++)
        sum = sum * 31u + s_data[i];
    for (int i = 0; i < 256; i++)
        sum ^= SCRATCH[i] << (i & 7);
    guest_puts("\nsum ");
    guest_put_hex(sum);
    guest_putc('\n');
#ifdef GUEST_TARGET
    guest_puts("seen ");
    guest_put_hex(seen);
    guest_putc('\n');
#endif
    return 0;
}
