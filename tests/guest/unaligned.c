/* memcpy with unaligned words: a copy loop over packed 32-bit words at every byte
 * offset (compiled to lwl/lwr and swl/swr pairs), checked byte by byte; prints sums. */
#include "lib/guest.h"

struct __attribute__((packed)) uword {
    u32 v;
};

static u8 s_src[260];
static u8 s_dst[260];

static void copy_words(u8* dst, const u8* src, int words)
{
    for (int i = 0; i < words; i++)
        ((struct uword*)dst)[i].v = ((const struct uword*)src)[i].v;
}

int main(void)
{
    for (int i = 0; i < 260; i++)
        s_src[i] = (u8)(i * 37 + 11);
    u32 sum = 0;
    for (int so = 0; so < 4; so++) {
        for (int d = 0; d < 4; d++) {
            for (int i = 0; i < 260; i++)
                s_dst[i] = 0xEE;
            copy_words(s_dst + d, s_src + so, 60);
            int ok = 1;
            for (int i = 0; i < 240; i++)
                if (s_dst[d + i] != s_src[so + i])
                    ok = 0;
            if (d > 0 && s_dst[d - 1] != 0xEE)
                ok = 0;
            if (s_dst[d + 240] != 0xEE)
                ok = 0;
            u32 w = ((const struct uword*)(s_dst + d + 5))->v;
            sum = sum * 31u + w + (u32)ok;
            guest_putc(ok ? '+' : '-');
        }
    }
    guest_puts("\nsum ");
    guest_put_hex(sum);
    guest_putc('\n');
    return 0;
}
