/* Drives the CD-ROM drive through its registers (polled, interrupts off) and prints what it
 * answers: the command set with first and second responses, a queued command that replaces
 * another, a cancelled second response, bad parameters and a read past the disc's end; then
 * files found by its own ISO 9660 walk, read by the data FIFO and by DMA channel 3 in normal
 * and whole-sector mode, each printed with its size and CRC-32. Exits with status 3.
 * Guest-only (device registers); booted from the test discs by the project BIOS. */
#include "guest_crc32.h"

#define CD(n) (*(volatile u8*)(0x1F801800u + (n)))
#define REG(a) (*(volatile u32*)(a))
#define DPCR REG(0x1F8010F0u)
#define MADR3 REG(0x1F8010B0u)
#define BCR3 REG(0x1F8010B4u)
#define CHCR3 REG(0x1F8010B8u)
#define I_STAT REG(0x1F801070u)

static u8 s_resp[16];
static int s_nresp;
static u8 s_sector[2352];
static u8 s_dir[2048];
static u8 s_file[61440];

static void put_byte(u32 v)
{
    static const char digits[] = "0123456789abcdef";
    guest_putc(digits[(v >> 4) & 15]);
    guest_putc(digits[v & 15]);
}

static int flag(void)
{
    CD(0) = 1;
    const int t = CD(3) & 7;
    CD(0) = 0;
    return t;
}

static void ack(void)
{
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(0) = 0;
    I_STAT = ~4u;
}

/* Waits for an interrupt type (at most limit polls; 0 when none came), takes the response
 * and acknowledges it. */
static int wait_answer(u32 limit)
{
    int t = 0;
    for (u32 i = 0; i < limit && !(t = flag()); i++)
        ;
    s_nresp = 0;
    while (CD(0) & 0x20)
        s_resp[s_nresp++ & 15] = CD(1);
    if (t)
        ack();
    return t;
}

static void print_answer(const char* name, int t)
{
    guest_puts(name);
    guest_putc(' ');
    guest_putc('0' + t);
    for (int i = 0; i < s_nresp && i < 16; i++) {
        guest_putc(' ');
        put_byte(s_resp[i]);
    }
    guest_putc('\n');
}

static void send(u8 cmd, const u8* p, int n)
{
    CD(0) = 0;
    for (int i = 0; i < n; i++)
        CD(2) = p[i];
    CD(1) = cmd;
}

static int cmd(const char* name, u8 c, const u8* p, int n)
{
    send(c, p, n);
    const int t = wait_answer(~0u);
    print_answer(name, t);
    return t;
}

static void second(const char* name) { print_answer(name, wait_answer(~0u)); }

static u8 bcd(u32 v) { return (u8)((v / 10) * 16 + v % 10); }

static void setloc(u32 lba)
{
    const u32 n = lba + 150;
    const u8 p[3] = {bcd(n / 4500), bcd(n / 75 % 60), bcd(n % 75)};
    send(0x02, p, 3);
    wait_answer(~0u);
}

static u32 le32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

/* Reads count sectors from lba: mode 0x80 by the FIFO, or by DMA channel 3 (with 0xA0 the
 * whole sectors, of which the user data is kept: after the header, and after the subheader
 * too in a Mode 2 sector). */
enum { BY_FIFO, BY_DMA, BY_DMA_WHOLE };
static void read_sectors(u32 lba, u8* dst, u32 count, int how)
{
    const u8 mode = how == BY_DMA_WHOLE ? 0xA0 : 0x80;
    send(0x0E, &mode, 1);
    wait_answer(~0u);
    setloc(lba);
    send(0x06, 0, 0);
    wait_answer(~0u);
    for (u32 k = 0; k < count; k++) {
        while (flag() != 1)
            ;
        CD(3) = 0x80;
        if (how == BY_FIFO) {
            for (int i = 0; i < 2048; i++)
                dst[i] = CD(2);
        } else {
            MADR3 = (u32)(unsigned long)s_sector;
            BCR3 = 0; /* the sector's own word count */
            CHCR3 = 0x11000000u;
            while (CHCR3 & 0x01000000u)
                ;
            const int at = how != BY_DMA_WHOLE ? 0 : s_sector[3] == 1 ? 4 : 12;
            for (int i = 0; i < 2048; i++)
                dst[i] = s_sector[at + i];
        }
        CD(3) = 0x00;
        dst += 2048;
        wait_answer(~0u);
    }
    send(0x09, 0, 0);
    wait_answer(~0u);
    wait_answer(~0u);
}

static int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* The extent and size of path (folders split by /) found from the root. */
static int find(const char* path, u32* lba, u32* size)
{
    read_sectors(16, s_dir, 1, BY_FIFO);
    *lba = le32(s_dir + 158);
    *size = le32(s_dir + 166);
    while (*path) {
        int len = 0;
        while (path[len] && path[len] != '/')
            len++;
        int found = 0;
        for (u32 off = 0; off < *size && !found; off += 2048) {
            read_sectors(*lba + off / 2048, s_dir, 1, BY_FIFO);
            for (u32 p = 0; p < 2048 && s_dir[p] && !found; p += s_dir[p]) {
                const u8* r = s_dir + p;
                int m = 0;
                while (m < r[32] && r[33 + m] != ';')
                    m++;
                if (m == len) {
                    int same = 1;
                    for (int i = 0; i < len; i++)
                        same &= upper(r[33 + i]) == path[i];
                    if (same) {
                        *lba = le32(r + 2);
                        *size = le32(r + 10);
                        found = 1;
                    }
                }
            }
        }
        if (!found)
            return 0;
        path += len;
        if (*path == '/')
            path++;
    }
    return 1;
}

static void read_file(const char* path, int how)
{
    u32 lba, size;
    guest_puts("file ");
    guest_puts(path);
    if (!find(path, &lba, &size) || size > sizeof s_file) {
        guest_puts(" missing\n");
        return;
    }
    read_sectors(lba, s_file, (size + 2047) / 2048, how);
    guest_putc(' ');
    guest_put_hex(size);
    guest_putc(' ');
    guest_put_hex(guest_crc32(0, s_file, size));
    guest_putc('\n');
}

int main(void)
{
    DPCR |= 0x8000u; /* DMA channel 3 on */
    static const u8 test20 = 0x20, zero = 0, one = 1, two = 2, mode80 = 0x80;
    static const u8 filter[2] = {1, 2}, loc16[3] = {0x00, 0x02, 0x16}, far[3] = {0x99, 0x99, 0x99};

    cmd("getstat", 0x01, 0, 0);
    cmd("test20", 0x19, &test20, 1);
    cmd("gettn", 0x13, 0, 0);
    cmd("gettd0", 0x14, &zero, 1);
    cmd("gettd1", 0x14, &one, 1);
    cmd("setmode", 0x0E, &mode80, 1);
    cmd("setfilter", 0x0D, filter, 2);
    cmd("getparam", 0x0F, 0, 0);
    cmd("mute", 0x0B, 0, 0);
    cmd("demute", 0x0C, 0, 0);
    cmd("getid", 0x1A, 0, 0);
    second("getid");

    /* A command written while an answer is outstanding waits; a second one replaces it. */
    send(0x01, 0, 0);
    while (!flag())
        ;
    send(0x0E, &mode80, 1);
    send(0x13, 0, 0);
    guest_puts("queued ");
    put_byte(CD(0) & 0x80);
    guest_putc('\n');
    wait_answer(~0u);
    print_answer("queue", wait_answer(~0u));

    /* A new command cancels a scheduled second response. */
    cmd("getid", 0x1A, 0, 0);
    cmd("getstat", 0x01, 0, 0);
    guest_puts("cancel ");
    put_byte(wait_answer(200000));
    guest_putc('\n');

    cmd("motoron", 0x07, 0, 0);
    cmd("init", 0x0A, 0, 0);
    second("init");
    cmd("setloc", 0x02, loc16, 3);
    cmd("seekl", 0x15, 0, 0);
    second("seekl");
    cmd("getlocp", 0x11, 0, 0);
    cmd("stop", 0x08, 0, 0);
    second("stop");
    cmd("motoron", 0x07, 0, 0);
    second("motoron");
    if (cmd("play", 0x03, &two, 1) == 3) {
        cmd("pause", 0x09, 0, 0);
        second("pause");
    }
    cmd("readtoc", 0x1E, 0, 0);
    second("readtoc");
    cmd("unknown", 0x1F, 0, 0);
    cmd("setloc2", 0x02, loc16, 2);
    cmd("setloc99", 0x02, far, 3);
    cmd("readn", 0x06, 0, 0);
    second("readn");

    read_file("DATA/BIG.BIN", BY_DMA);
    read_file("README.TXT", BY_FIFO);
    read_file("DEEP/ER/NEST.TXT", BY_DMA_WHOLE);
    cmd("getlocl", 0x10, 0, 0);
    guest_exit(3);
    return 3;
}
