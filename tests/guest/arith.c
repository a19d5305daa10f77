/* Integer arithmetic: multiply, divide and remainder (signed and unsigned, including
 * negative operands), shifts, wrap-around and 64-bit products, mixed in a CPU-bound
 * loop; prints the results. The benchmark runs the same program. */
#include "lib/guest.h"

static u32 mix(u32 x, u32 y)
{
    x ^= y << 7;
    x += (x >> 3) * 0x9E3779B9u;
    x ^= (s32)x >> 11;
    return x * 2654435761u + y;
}

static s32 sdiv_sum(int n)
{
    u32 acc = 0; /* wraps: signed overflow would be undefined on the host */
    for (int i = 1; i <= n; i++) {
        s32 a = (i * 7919) ^ -(i & 3);
        s32 b = (i % 13) - 6;
        if (b == 0)
            b = 7;
        acc += (u32)(a / b + a % b);
    }
    return (s32)acc;
}

static u32 udiv_sum(int n)
{
    u32 acc = 0;
    for (u32 i = 1; i <= (u32)n; i++) {
        u32 a = i * 2246822519u;
        u32 b = (i & 255) + 1;
        acc += a / b ^ a % b;
    }
    return acc;
}

static u32 wide_products(int n)
{
    unsigned long long acc = 0;
    for (int i = 0; i < n; i++) {
        long long a = (long long)(s32)(i * 40503u) * (s32)(0x7FFF0000u - i);
        unsigned long long b = (unsigned long long)(u32)(i * 2654435761u) * 0xFFFFFFF1u;
        acc += (unsigned long long)a ^ b;
    }
    return (u32)acc ^ (u32)(acc >> 32);
}

int main(void)
{
    u32 h = 1;
    for (int round = 0; round < 40; round++)
        for (u32 i = 0; i < 1000; i++)
            h = mix(h, i + (u32)round);
    guest_puts("mix ");
    guest_put_hex(h);
    guest_puts("\nsdiv ");
    guest_put_dec(sdiv_sum(3000));
    guest_puts("\nudiv ");
    guest_put_hex(udiv_sum(3000));
    guest_puts("\nwide ");
    guest_put_hex(wide_products(2000));
    volatile s32 m = 0x7FFFFFFF;
    guest_puts("\nwrap ");
    guest_put_dec((s32)((u32)m + 1u));
    guest_putc(' ');
    guest_put_dec(-m - 1);
    guest_putc('\n');
    return 0;
}
