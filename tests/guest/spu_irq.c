/* Counts SPU interrupts (9) in its own exception handler: the IRQ address is armed (SPUCNT
 * bit 6) and touched by the data port, DMA channel 4, a voice's block fetch, the capture
 * buffers and the reverb, each several times; every arming must give exactly one interrupt,
 * and touches while bit 6 is clear none. Prints one count per source. Guest-only (device
 * registers and the exception vector). */
#include "spu_guest.h"

#define I_STAT REG32(0x1F801070u)
#define I_MASK REG32(0x1F801074u)
#define CTRL 0x1AAu
#define IRQ_ADDR 0x1A4u
#define XFER_ADDR 0x1A6u
#define DATA 0x1A8u

volatile u32 g_spu_irqs;

#ifdef GUEST_TARGET
/* The handler: counts interrupt 9, acknowledges it in I_STAT and returns to EPC. */
__asm__(".set push\n.set noreorder\n.set noat\n"
        ".globl spu_irq_handler\nspu_irq_handler:\n"
        "  lui $k1, 0x1F80\n"
        "  lw $k0, 0x1070($k1)\n"
        "  nop\n"
        "  andi $k0, $k0, 0x200\n"
        "  beqz $k0, 1f\n"
        "  li $k0, ~0x200\n"
        "  sw $k0, 0x1070($k1)\n"
        "  la $k1, g_spu_irqs\n"
        "  lw $k0, 0($k1)\n"
        "  nop\n"
        "  addiu $k0, $k0, 1\n"
        "  sw $k0, 0($k1)\n"
        "1: mfc0 $k0, $14\n"
        "  nop\n"
        "  jr $k0\n"
        "  rfe\n"
        ".set pop\n");
void spu_irq_handler(void);

static void install(void)
{
    u32 h = (u32)(unsigned long)spu_irq_handler;
    volatile u32* v = (volatile u32*)0x80000080u;
    v[0] = 0x3C1A0000u | ((h + 0x8000u) >> 16); /* lui k0, hi */
    v[1] = 0x275A0000u | (h & 0xFFFFu);         /* addiu k0, k0, lo */
    v[2] = 0x03400008u;                         /* jr k0 */
    v[3] = 0;
    I_MASK = 0x200;
    __asm__ volatile("mtc0 %0, $12" : : "r"(0x401u));
}
#else
static void install(void) {}
#endif

static u16 s_quiet[16];
static u32 s_words[16];

static void report(const char* name, u32 before)
{
    guest_puts(name);
    guest_putc(' ');
    guest_put_dec((s32)(g_spu_irqs - before));
    guest_putc('\n');
}

static void arm(u32 unit)
{
    SPU16(IRQ_ADDR) = (u16)unit;
    SPU16(CTRL) = 0x8040;
}

static void disarm(void) { SPU16(CTRL) = 0x8000; }

static void port_touch(u32 unit)
{
    SPU16(XFER_ADDR) = (u16)(unit - 1);
    for (int k = 0; k < 12; k++)
        SPU16(DATA) = 0;
}

int main(void)
{
    install();
    SPU16(0x1A2) = 0xF000; /* reverb work area 0x78000 up, away from the other addresses */
    SPU16(CTRL) = 0x8000;

    u32 n = g_spu_irqs;
    port_touch(0x400);
    port_touch(0x400);
    spu_wait_halves(1);
    report("disarmed", n);

    n = g_spu_irqs;
    arm(0x400);
    port_touch(0x400);
    port_touch(0x400);
    disarm();
    report("port", n);

    n = g_spu_irqs;
    arm(0x500);
    for (int pass = 0; pass < 2; pass++) {
        SPU16(XFER_ADDR) = 0x4FF;
        SPU16(CTRL) = 0x8060; /* DMA write */
        REG32(0x1F8010F0u) |= 0x00080000u;
        REG32(0x1F8010C0u) = (u32)(unsigned long)s_words;
        REG32(0x1F8010C4u) = 0x00010008u;
        REG32(0x1F8010C8u) = 0x01000201u;
        while (REG32(0x1F8010C8u) & 0x01000000u)
            ;
        SPU16(CTRL) = 0x8040;
    }
    disarm();
    report("dma", n);

    /* A silent block at 0x3000 that loops on itself, fetched every 28 frames. */
    SPU16(XFER_ADDR) = 0x600;
    SPU16(DATA) = 0x0700; /* header 0, flags loop start + end + repeat */
    for (int k = 1; k < 8; k++)
        SPU16(DATA) = s_quiet[k];
    SPU16(0x04) = 0x1000;
    SPU16(0x06) = 0x600;
    SPU16(0x08) = 0x000F;
    SPU16(0x0A) = 0x0000;
    n = g_spu_irqs;
    arm(0x600);
    SPU16(0x188) = 1;
    spu_wait_halves(1);
    disarm();
    SPU16(0x18C) = 1;
    report("voice", n);

    n = g_spu_irqs;
    arm(0x80); /* 0x400: the capture buffer of CD right, reached every 512 frames */
    spu_wait_halves(3);
    disarm();
    report("capture", n);

    n = g_spu_irqs;
    SPU16(0x1A2) = 0xF000; /* the reverb restarts at 0x78000 and reaches 0x78080 in 128 frames */
    arm(0xF010);
    spu_wait_halves(2);
    disarm();
    report("reverb", n);
    return 0;
}
