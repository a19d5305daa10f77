/* The demo's CD-ROM driver: commands through the drive's registers, polled (its interrupt
 * line stays masked), files of the root folder found by its own ISO 9660 walk and read by
 * DMA channel 3, and the XA track started with its filter and auto pause, whose later
 * answers the frame loop takes. */
#include "cd_guest.h"
#include "demo.h"

static u8 s_dir[2048];

static void read_sectors(u32 lba, u8* dst, u32 count)
{
    static const u8 mode = 0x80; /* double speed */
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
    DPCR |= 0x8000u;
    for (u32 k = 0; k < count; k++) {
        for (u32 spin = 0; cd_flag() != 1; spin++)
            if (spin == 20000000u)
                demo_fail("cd: no sector");
        CD(3) = 0x80; /* the sector into the data FIFO */
        MADR(DMA_CDROM) = (u32)(unsigned long)(dst + 2048 * k);
        BCR(DMA_CDROM) = 512;
        CHCR(DMA_CDROM) = 0x11000000u;
        dma_wait(DMA_CDROM);
        CD(3) = 0;
        cd_take_answer();
    }
    cd_pause();
}

void cd_find(const char* name, CdFile* out)
{
    int len = 0;
    while (name[len])
        len++;
    read_sectors(16, s_dir, 1);
    read_sectors(cd_le32(s_dir + 158), s_dir, 1);
    for (u32 p = 0; p < 2048 && s_dir[p]; p += s_dir[p]) {
        int same = s_dir[p + 32] >= len && (s_dir[p + 32] == len || s_dir[p + 33 + len] == ';');
        for (int i = 0; same && i < len; i++)
            same = s_dir[p + 33 + i] == name[i];
        if (same) {
            out->lba = cd_le32(s_dir + p + 2);
            out->size = cd_le32(s_dir + p + 10);
            return;
        }
    }
    guest_puts(name);
    demo_fail(": not on the disc");
}

void cd_read(const CdFile* f, void* dst) { read_sectors(f->lba, (u8*)dst, (f->size + 2047) / 2048); }

void cd_xa_start(const CdFile* f)
{
    static const u8 filter[2] = {1, 0}, mode = 0xCA; /* double speed, XA-ADPCM, filter, auto pause */
    cd_cmd(0x0D, filter, 2);
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(f->lba);
    cd_cmd(0x06, 0, 0);
}

/* Once a frame: an answer of the streaming drive (the end-of-file pause) is taken. */
void cd_poll(void)
{
    if (cd_flag())
        cd_take_answer();
}
