/* The game executable's start as the localisation tests need it: its file table at
 * 0x800F0E18 (row 0 at 0 until the program sets it to 28, the other rows as the test left
 * them), its entry function at 0x800DAE8C called once, and then the file of row 64 read
 * with the CD-ROM drive from the sector and size that row holds. Row 64's first word is
 * noted after two vblanks, after the entry and after two vblanks more with row 0 at 28, at
 * 0x80100000; the file's bytes go to 0x80120000 (into its first 64 sectors over and over
 * when the word at 0x8010001C is not 0, for files larger than RAM). A row address at
 * 0x80100018 reads that 12-byte row instead, its size counted in units of the word at
 * 0x80100014 (a stream row's 2,336) when that is not 0. Guest-only (device registers). */
#include "cd_guest.h"

#define REG(a) (*(volatile u32*)(unsigned long)(a))
#define ROW(i, k) REG(0x800F0E18u + 12u * (i) + 4u * (k))
#define NOTE(k) REG(0x80100000u + 4u * (k))
#define DPCR REG(0x1F8010F0u)
#define ENTRY 0x800DAE8Cu
#define DATA 0x80120000u
#define RING REG(0x8010001Cu)
#define ROW_AT REG(0x80100018u)
#define UNIT REG(0x80100014u)

static void wait_vblanks(int n)
{
    for (int i = 0; i < n; i++) {
        REG(0x1F801070u) = ~1u;
        for (u32 spin = 0; !(REG(0x1F801070u) & 1); spin++)
            if (spin == 10000000u) {
                guest_puts("no vblank\n");
                guest_exit(2);
            }
    }
}

int main(void)
{
    const u32 row = ROW_AT ? ROW_AT : 0x800F0E18u + 12u * 64u;
    const u32 unit = UNIT ? UNIT : 2048u;
    DPCR |= 0x8000u;
    wait_vblanks(2);
    NOTE(0) = REG(row);
    REG(ENTRY) = 0x03E00008u; /* jr ra */
    REG(ENTRY + 4) = 0;
    ((void (*)(void))(unsigned long)ENTRY)();
    NOTE(1) = REG(row);
    ROW(0, 0) = 28;
    wait_vblanks(2);
    NOTE(2) = REG(row);
    NOTE(3) = REG(row + 4);
    NOTE(4) = REG(row + 8);
    cd_read_sectors(NOTE(2), (NOTE(3) + unit - 1) / unit, DATA, RING ? 64 : 0);
    guest_puts("read\n");
    return 0;
}
