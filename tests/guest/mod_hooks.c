/* Guest functions the mod runtime's hook tests attach plugins to: each result is printed,
 * so a hook that skips a body, replaces a result or runs a synthetic function shows in the
 * output; then it waits for two vblanks, for the plugins' vblank callbacks. The host build
 * prints the stock values and makes no synthetic call. */
#include "gpu_gp0.h"

__attribute__((noinline)) u32 hook_add(u32 a, u32 b) { return a + b; }
__attribute__((noinline)) u32 hook_triple(u32 a) { return a * 3; }
__attribute__((noinline)) u32 hook_site(u32 a) { return a ^ 0x55; }
__attribute__((noinline)) u32 hook_helper(u32 a, u32 b, u32 c, u32 d) { return a * 1000 + b * 100 + c * 10 + d; }
/* Called only from plugins, as a long stretch of guest time (n rounds). */
__attribute__((noinline)) u32 hook_spin(u32 n)
{
    u32 s = 1;
    for (u32 i = 0; i < n; i++)
        s = s * 33 + i;
    return s;
}

typedef u32 (*Fn2)(u32, u32);
typedef u32 (*Fn1)(u32);

static void line(const char* name, u32 v)
{
    guest_puts(name);
    guest_put_dec((s32)v);
    guest_putc('\n');
}

int main(void)
{
    line("add ", hook_add(2, 3));
    line("triple ", hook_triple(7));
    line("site ", hook_site(1));
#ifdef __mips__
    /* The same function through KSEG1, and the synthetic function at physical 0x0F000000. */
    line("add1 ", ((Fn2)((u32)hook_add | 0xA0000000u))(4, 5));
    line("synthetic ", ((Fn1)0x8F000000u)(6));
#endif
    line("helper ", hook_helper(1, 2, 3, 4));
    gpu_wait_vblank();
    gpu_wait_vblank();
    guest_puts("vblanks\n");
    return 0;
}
