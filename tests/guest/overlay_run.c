/* Overlays copied into RAM and called there: A three times, B copied over it five times,
 * then A copied back forty times; prints each phase's sum. The host build calls the same C
 * directly. */
#include "lib/guest.h"

#ifdef GUEST_TARGET
#include "overlay_blobs.h"

#define OVERLAY_BASE 0x80100000u
typedef int (*overlay_fn)(int, int);

static void load(const unsigned int* words, u32 count)
{
    volatile unsigned int* dst = (volatile unsigned int*)OVERLAY_BASE;
    for (u32 i = 0; i < count; i++)
        dst[i] = words[i];
}
#define LOAD_A() load(k_ovl_a, sizeof k_ovl_a / 4)
#define LOAD_B() load(k_ovl_b, sizeof k_ovl_b / 4)
#define CALL(a, b) ((overlay_fn)OVERLAY_BASE)(a, b)
#else
#include "overlay/ovl_a.c"
#include "overlay/ovl_b.c"

static int s_b;
#define LOAD_A() (s_b = 0)
#define LOAD_B() (s_b = 1)
#define CALL(a, b) (s_b ? ovl_b_main(a, b) : ovl_a_main(a, b))
#endif

static void phase(const char* name, int calls, int b)
{
    u32 sum = 0;
    for (int i = 0; i < calls; i++)
        sum = sum * 31 + (u32)CALL(i, b);
    guest_puts(name);
    guest_put_hex(sum);
    guest_putc('\n');
}

int main(void)
{
    LOAD_A();
    phase("a ", 3, 7);
    LOAD_B();
    phase("b ", 5, 9);
    LOAD_A();
    phase("a again ", 40, 11);
    return 0;
}
