/* Plays the XA test disc's audio file through the CD-ROM drive into the SPU: each of the
 * four channels alone (Setmode 0xC8 with Setfilter 1, n), a pause of silence after each,
 * then all of them with auto pause until the end-of-file sector's INT4. Prints the
 * interrupts it sees. Guest-only (device registers); booted from the XA disc. */
#include "cd_guest.h"

#define SPU16(a) (*(volatile u16*)(0x1F801C00u + (a)))
#define I_STAT (*(volatile u32*)0x1F801070u)

static u8 s_dir[2048];

/* One sector into s_dir by the data FIFO. */
static void read_one(u32 lba)
{
    static const u8 mode = 0x80;
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
    while (cd_wait_answer() != 1)
        ;
    CD(3) = 0x80;
    for (int i = 0; i < 2048; i++)
        s_dir[i] = CD(2);
    CD(3) = 0;
    cd_cmd(0x09, 0, 0);
    cd_wait_answer();
}

/* The first sector of a file in the root folder. */
static u32 find_root(const char* name, int len)
{
    read_one(16);
    read_one(cd_le32(s_dir + 158));
    for (u32 p = 0; p < 2048 && s_dir[p]; p += s_dir[p]) {
        int same = s_dir[p + 32] >= len;
        for (int i = 0; same && i < len; i++)
            same = s_dir[p + 33 + i] == name[i];
        if (same)
            return cd_le32(s_dir + p + 2);
    }
    return 0;
}

/* Guest time passes: n vblanks (interrupt 0 is flagged whatever its mask). */
static void wait_frames(int n)
{
    for (int i = 0; i < n; i++) {
        I_STAT = ~1u;
        while (!(I_STAT & 1))
            ;
    }
}

static void print(const char* what, int t)
{
    static const char digits[] = "0123456789abcdef";
    guest_puts(what);
    guest_putc(' ');
    guest_putc('0' + t);
    for (int i = 0; i < cd_nresp; i++) {
        guest_putc(' ');
        guest_putc(digits[cd_resp[i] >> 4]);
        guest_putc(digits[cd_resp[i] & 15]);
    }
    guest_putc('\n');
}

int main(void)
{
    SPU16(0x180) = 0x3FFF; /* main volume */
    SPU16(0x182) = 0x3FFF;
    SPU16(0x1B0) = 0x7FFF; /* CD audio volume */
    SPU16(0x1B2) = 0x7FFF;
    SPU16(0x1AA) = 0xC001; /* SPU on, unmuted, CD audio on */

    const u32 music = find_root("MUSIC.XA", 8);
    for (u8 ch = 0; ch < 4; ch++) {
        const u8 filter[2] = {1, ch}, mode = 0xC8;
        cd_cmd(0x0D, filter, 2);
        cd_cmd(0x0E, &mode, 1);
        cd_setloc(music);
        cd_cmd(0x06, 0, 0);
        /* The first data sector after the file, or the end-of-file sector of channel 3. */
        const int t = cd_wait_answer();
        guest_puts("channel ");
        guest_putc('0' + ch);
        guest_putc('\n');
        print("end", t);
        /* The queued audio plays out (the stream reads on through the padding file), then a
         * Pause empties the CD input and silence follows. */
        wait_frames(40);
        cd_pause();
        wait_frames(15);
    }
    static const u8 autopause = 0xC2;
    cd_cmd(0x0E, &autopause, 1);
    cd_setloc(music);
    cd_cmd(0x06, 0, 0);
    print("eof", cd_wait_answer());
    print("getstat", cd_cmd(0x01, 0, 0));
    wait_frames(10);
    guest_exit(0);
    return 0;
}
