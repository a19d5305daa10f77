/* What the guest programs that drive the CD-ROM drive polled share (xa_play, rb_movie, the
 * demo): the interrupt flag, answers taken into cd_resp and acknowledged, commands with
 * parameters, Setloc from an LBA, a Pause that waits for its second answer, whole sectors read
 * by CD-ROM DMA (overlay_disc, velk_files) and the first sector of a root-folder file found
 * through the data FIFO. Guest-only. */
#ifndef CD_GUEST_H
#define CD_GUEST_H

#include "lib/guest.h"

#define CD(n) (*(volatile u8*)(0x1F801800u + (n)))

static u8 cd_resp[16];
static int cd_nresp;

static inline int cd_flag(void)
{
    CD(0) = 1;
    const int t = CD(3) & 7;
    CD(0) = 0;
    return t;
}

/* The response bytes into cd_resp (their count in cd_nresp), then the acknowledge. */
static inline void cd_take_answer(void)
{
    cd_nresp = 0;
    while (CD(0) & 0x20)
        cd_resp[cd_nresp++ & 15] = CD(1);
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(0) = 0;
    *(volatile u32*)0x1F801070u = ~4u; /* I_STAT */
}

static inline int cd_wait_answer(void)
{
    int t;
    while (!(t = cd_flag()))
        ;
    cd_take_answer();
    return t;
}

static inline int cd_cmd(u8 c, const u8* p, int n)
{
    CD(0) = 0;
    for (int i = 0; i < n; i++)
        CD(2) = p[i];
    CD(1) = c;
    return cd_wait_answer();
}

/* Pause, past the data sectors' interrupts still coming: done at its INT2. */
static inline void cd_pause(void)
{
    CD(0) = 0;
    CD(1) = 0x09;
    while (cd_wait_answer() != 2)
        ;
}

static inline u8 cd_bcd(u32 v) { return (u8)((v / 10) * 16 + v % 10); }

static inline void cd_setloc(u32 lba)
{
    const u32 n = lba + 150;
    const u8 p[3] = {cd_bcd(n / 4500), cd_bcd(n / 75 % 60), cd_bcd(n % 75)};
    cd_cmd(0x02, p, 3);
}

/* count 2,048-byte sectors from lba, each by its own DMA: sector i to dst + 2,048 x i, or
 * with ring not 0 to dst + 2,048 x (i mod ring). */
static inline void cd_read_sectors(u32 lba, u32 count, u32 dst, u32 ring)
{
    const u8 mode = 0x80;
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
    for (u32 i = 0; i < count; i++) {
        while (cd_flag() != 1)
            ;
        CD(0) = 0;
        CD(3) = 0x80;
        *(volatile u32*)0x1F8010B0u = dst + (ring ? i % ring : i) * 2048; /* MADR3 */
        *(volatile u32*)0x1F8010B4u = 0; /* BCR3: the sector's own word count */
        *(volatile u32*)0x1F8010B8u = 0x11000000u; /* CHCR3 */
        while (*(volatile u32*)0x1F8010B8u & 0x01000000u)
            ;
        CD(3) = 0x00;
        cd_take_answer();
    }
    cd_pause();
}

static inline u32 cd_le32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

/* One sector into dir by the data FIFO. */
static inline void cd_read_one(u32 lba, u8* dir)
{
    static const u8 mode = 0x80;
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
    while (cd_wait_answer() != 1)
        ;
    CD(3) = 0x80;
    for (int i = 0; i < 2048; i++)
        dir[i] = CD(2);
    CD(3) = 0;
    cd_cmd(0x09, 0, 0);
    cd_wait_answer();
}

/* The first sector of a file in the root folder (0 when it is not there). */
static inline u32 cd_find_root(const char* name, int len)
{
    static u8 dir[2048];
    cd_read_one(16, dir);
    cd_read_one(cd_le32(dir + 158), dir);
    for (u32 p = 0; p < 2048 && dir[p]; p += dir[p]) {
        int same = dir[p + 32] >= len;
        for (int i = 0; same && i < len; i++)
            same = dir[p + 33 + i] == name[i];
        if (same)
            return cd_le32(dir + p + 2);
    }
    return 0;
}

/* Guest time passes: n vblanks (interrupt 0 is flagged whatever its mask). */
static inline void cd_wait_vblanks(int n)
{
    for (int i = 0; i < n; i++) {
        *(volatile u32*)0x1F801070u = ~1u;
        while (!(*(volatile u32*)0x1F801070u & 1))
            ;
    }
}

/* The SPU on and unmuted at full main volume with CD audio in. */
static inline void cd_audio_to_spu(void)
{
    *(volatile u16*)0x1F801D80u = 0x3FFF; /* main volume */
    *(volatile u16*)0x1F801D82u = 0x3FFF;
    *(volatile u16*)0x1F801DB0u = 0x7FFF; /* CD audio volume */
    *(volatile u16*)0x1F801DB2u = 0x7FFF;
    *(volatile u16*)0x1F801DAAu = 0xC001; /* SPU on, unmuted, CD audio on */
}

/* XA channel ch of file 1 streamed from lba (Setfilter, Setmode 0xC8: XA filter, ADPCM,
 * double speed; ReadS). */
static inline void cd_xa_play(u32 lba, u8 ch)
{
    const u8 filter[2] = {1, ch}, mode = 0xC8;
    cd_cmd(0x0D, filter, 2);
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
}

#endif
