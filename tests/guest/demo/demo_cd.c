/* The demo's CD-ROM driver: commands through the drive's registers, polled (its interrupt
 * line stays masked), files of the root folder found by its own ISO 9660 walk and read by
 * DMA channel 3, and the XA track started with its filter and auto pause, whose later
 * answers the frame loop takes. */
#include "demo.h"

#define CD(n) REG8(0x1F801800u + (n))

static u8 s_resp[16];
static u8 s_dir[2048];

static int flag(void)
{
    CD(0) = 1;
    const int t = CD(3) & 7;
    CD(0) = 0;
    return t;
}

static void take_answer(void)
{
    int n = 0;
    while (CD(0) & 0x20)
        s_resp[n++ & 15] = CD(1);
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(0) = 0;
    I_STAT = ~4u;
}

static int wait_answer(void)
{
    int t;
    for (u32 spin = 0; !(t = flag()); spin++)
        if (spin == 20000000u)
            demo_fail("cd: no answer");
    take_answer();
    return t;
}

static int cmd(u8 c, const u8* p, int n)
{
    CD(0) = 0;
    for (int i = 0; i < n; i++)
        CD(2) = p[i];
    CD(1) = c;
    return wait_answer();
}

static u8 bcd(u32 v) { return (u8)((v / 10) * 16 + v % 10); }

static void seek_to(u32 lba, u8 mode)
{
    const u32 n = lba + 150;
    const u8 loc[3] = {bcd(n / 4500), bcd(n / 75 % 60), bcd(n % 75)};
    cmd(0x0E, &mode, 1);
    cmd(0x02, loc, 3);
}

/* Pause: done at its second answer (sectors still coming are answered first). */
static void pause_drive(void)
{
    CD(0) = 0;
    CD(1) = 0x09;
    while (wait_answer() != 2)
        ;
}

static void read_sectors(u32 lba, u8* dst, u32 count)
{
    seek_to(lba, 0x80);
    cmd(0x06, 0, 0);
    DPCR |= 0x8000u;
    for (u32 k = 0; k < count; k++) {
        for (u32 spin = 0; flag() != 1; spin++)
            if (spin == 20000000u)
                demo_fail("cd: no sector");
        CD(3) = 0x80; /* the sector into the data FIFO */
        MADR(DMA_CDROM) = (u32)(unsigned long)(dst + 2048 * k);
        BCR(DMA_CDROM) = 512;
        CHCR(DMA_CDROM) = 0x11000000u;
        dma_wait(DMA_CDROM);
        CD(3) = 0;
        take_answer();
    }
    pause_drive();
}

static u32 le32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

void cd_find(const char* name, CdFile* out)
{
    int len = 0;
    while (name[len])
        len++;
    read_sectors(16, s_dir, 1);
    read_sectors(le32(s_dir + 158), s_dir, 1);
    for (u32 p = 0; p < 2048 && s_dir[p]; p += s_dir[p]) {
        int same = s_dir[p + 32] >= len && (s_dir[p + 32] == len || s_dir[p + 33 + len] == ';');
        for (int i = 0; same && i < len; i++)
            same = s_dir[p + 33 + i] == name[i];
        if (same) {
            out->lba = le32(s_dir + p + 2);
            out->size = le32(s_dir + p + 10);
            return;
        }
    }
    guest_puts(name);
    demo_fail(": not on the disc");
}

void cd_read(const CdFile* f, void* dst) { read_sectors(f->lba, (u8*)dst, (f->size + 2047) / 2048); }

void cd_xa_start(const CdFile* f)
{
    static const u8 filter[2] = {1, 0};
    cmd(0x0D, filter, 2);
    seek_to(f->lba, 0xCA); /* double speed, XA-ADPCM, filter, auto pause */
    cmd(0x06, 0, 0);
}

/* Once a frame: an answer of the streaming drive (the end-of-file pause) is taken. */
void cd_poll(void)
{
    if (flag())
        take_answer();
}
