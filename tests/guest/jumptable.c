/* A dense switch (compiled to a jump table and an indirect jump inside the function)
 * and calls through a table of function pointers; prints the results. */
#include "lib/guest.h"

static u32 opcode(u32 op, u32 a, u32 b)
{
    switch (op) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a ^ b;
    case 4: return a | (b << 3);
    case 5: return a & ~b;
    case 6: return (a >> 2) + b;
    case 7: return a * 3 + b * 5;
    case 8: return b - a;
    case 9: return a << (b & 7);
    default: return a;
    }
}

static u32 f_add(u32 v) { return v + 17; }
static u32 f_mul(u32 v) { return v * 3; }
static u32 f_rot(u32 v) { return (v << 5) | (v >> 27); }
static u32 (*const s_fns[3])(u32) = {f_add, f_mul, f_rot};

int main(void)
{
    u32 acc = 5;
    for (u32 i = 0; i < 400; i++)
        acc = opcode(i % 12, acc, i);
    guest_puts("switch ");
    guest_put_hex(acc);
    u32 v = 1;
    for (u32 i = 0; i < 300; i++)
        v = s_fns[(v ^ i) % 3](v);
    guest_puts("\ncalls ");
    guest_put_hex(v);
    guest_putc('\n');
    return 0;
}
