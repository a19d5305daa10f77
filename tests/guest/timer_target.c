/* Root counter 1 on the horizontal-blank clock (one tick every scanline, so polling sees
 * every value) with reset at target: the values it shows in order, 0 up to and including
 * the target and then 0 again; the reached-target flag, set when the target shows and
 * cleared by the mode read; and, with the target interrupt on, the value it holds when
 * interrupt 5 appears in I_STAT and the ticks from one interrupt to the next (the target
 * plus one). Interrupts stay disabled; the program polls. Guest-only (device registers). */
#include "reg_guest.h"

#define T1_VALUE REG(0x1F801110u)
#define T1_MODE REG(0x1F801114u)
#define T1_TARGET REG(0x1F801118u)

enum { TARGET = 3, HBLANK_CLOCK = 0x100, RESET_AT_TARGET = 0x08, IRQ_AT_TARGET = 0x10, REPEAT = 0x40 };

static void fail(const char* what)
{
    guest_puts(what);
    guest_putc('\n');
    guest_exit(2);
}

/* Waits for the counter to move on from last; returns the new value. */
static u32 next_value(u32 last)
{
    for (u32 spin = 0; spin < 1000000u; spin++) {
        const u32 v = T1_VALUE;
        if (v != last)
            return v;
    }
    fail("counter stopped");
    return 0;
}

/* Waits, within two periods, for the counter to show want. */
static u32 wait_value(u32 last, u32 want)
{
    for (int i = 0; i < 2 * (TARGET + 1); i++)
        if ((last = next_value(last)) == want)
            return last;
    fail("value never shown");
    return 0;
}

static u32 wait_irq5(void)
{
    for (u32 spin = 0; spin < 1000000u; spin++)
        if (I_STAT & 0x20u) {
            const u32 v = T1_VALUE;
            I_STAT = ~0x20u;
            return v;
        }
    fail("no interrupt 5");
    return 0;
}

int main(void)
{
    T1_TARGET = TARGET;
    T1_MODE = HBLANK_CLOCK | RESET_AT_TARGET;
    u32 v = T1_VALUE, seq = 0;
    for (int i = 0; i < 8; i++) {
        v = next_value(v);
        seq = seq << 4 | (v & 15);
    }
    line("values", seq);

    v = wait_value(v, 1);
    (void)T1_MODE; /* clears the flags */
    v = wait_value(v, 2);
    line("reached before", T1_MODE >> 11 & 1);
    v = wait_value(v, TARGET);
    line("reached at target", T1_MODE >> 11 & 1);
    line("reached again", T1_MODE >> 11 & 1);

    I_STAT = ~0x20u;
    T1_MODE = HBLANK_CLOCK | RESET_AT_TARGET | IRQ_AT_TARGET | REPEAT;
    line("irq at", wait_irq5());
    u32 ticks = 0;
    v = T1_VALUE;
    while (!(I_STAT & 0x20u)) {
        const u32 now = T1_VALUE;
        ticks += now != v;
        v = now;
    }
    ticks += T1_VALUE != v; /* the tick to the target, when the flag was seen first */
    line("irq period", ticks);
    line("irq at", wait_irq5());
    T1_MODE = 0;
    return 0;
}
