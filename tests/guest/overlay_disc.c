/* Overlays read from the disc by CD-ROM DMA to 0x80100000 and called there: OVL_A.BIN
 * (found in the root folder) three times, then OVL_B.BIN over it five times; prints each
 * phase's sum as overlay_run does. The folder sectors go to a buffer far from any code, so
 * only the overlays' transfers land on executed pages. Guest-only (device registers). */
#include "cd_guest.h"

#define REG(a) (*(volatile u32*)(a))
#define DPCR REG(0x1F8010F0u)

#define OVERLAY_BASE 0x80100000u
#define SCRATCH 0x80180000u
typedef int (*overlay_fn)(int, int);

static void read_sectors(u32 lba, u32 count, u32 dst) { cd_read_sectors(lba, count, dst, 0); }

/* The first sector and the size of a file of the root folder, 0 when it is missing. */
static u32 find_file(const char* name, u32* size)
{
    const u8* s = (const u8*)(unsigned long)SCRATCH;
    read_sectors(16, 1, SCRATCH);
    read_sectors(cd_le32(s + 158), 1, SCRATCH);
    for (u32 p = 0; p < 2048 && s[p]; p += s[p]) {
        u32 n = 0;
        while (name[n] && n < s[p + 32] && s[p + 33 + n] == (u8)name[n])
            n++;
        if (!name[n] && (n == s[p + 32] || s[p + 33 + n] == ';')) {
            *size = cd_le32(s + p + 10);
            return cd_le32(s + p + 2);
        }
    }
    return 0;
}

static void load(const char* name)
{
    u32 size = 0;
    const u32 lba = find_file(name, &size);
    if (!lba) {
        guest_puts("missing ");
        guest_puts(name);
        guest_putc('\n');
        guest_exit(1);
    }
    read_sectors(lba, (size + 2047) / 2048, OVERLAY_BASE);
}

static void phase(const char* name, int calls, int b)
{
    u32 sum = 0;
    for (int i = 0; i < calls; i++)
        sum = sum * 31 + (u32)((overlay_fn)(unsigned long)OVERLAY_BASE)(i, b);
    guest_puts(name);
    guest_put_hex(sum);
    guest_putc('\n');
}

int main(void)
{
    DPCR |= 0x8000u;
    load("OVL_A.BIN");
    phase("a ", 3, 7);
    load("OVL_B.BIN");
    phase("b ", 5, 9);
    return 0;
}
