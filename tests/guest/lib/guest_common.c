/* Formatting helpers of the test-program library, shared by guest and host builds,
 * plus the few C library routines the compiler may call on the guest. */
#include "guest.h"

void guest_puts(const char* s)
{
    while (*s)
        guest_putc(*s++);
}

void guest_put_hex(u32 v)
{
    for (int i = 7; i >= 0; i--)
        guest_putc("0123456789abcdef"[(v >> (i * 4)) & 15]);
}

void guest_put_dec(s32 v)
{
    char buf[12];
    int n = 0;
    u32 m = v < 0 ? 0u - (u32)v : (u32)v;
    do {
        buf[n++] = (char)('0' + m % 10);
        m /= 10;
    } while (m);
    if (v < 0)
        guest_putc('-');
    while (n)
        guest_putc(buf[--n]);
}

#ifdef GUEST_TARGET
typedef __SIZE_TYPE__ size_t;
void* memcpy(void* d, const void* s, size_t n)
{
    u8* dp = d;
    const u8* sp = s;
    while (n--)
        *dp++ = *sp++;
    return d;
}
void* memset(void* d, int c, size_t n)
{
    u8* dp = d;
    while (n--)
        *dp++ = (u8)c;
    return d;
}
#endif
