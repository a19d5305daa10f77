/* Plays the XA test disc's audio file through the CD-ROM drive into the SPU: each of the
 * four channels alone (Setmode 0xC8 with Setfilter 1, n), a pause of silence after each,
 * then all of them with auto pause until the end-of-file sector's INT4. Prints the
 * interrupts it sees. Guest-only (device registers); booted from the XA disc. */
#include "lib/guest.h"

#define CD(n) (*(volatile u8*)(0x1F801800u + (n)))
#define SPU16(a) (*(volatile u16*)(0x1F801C00u + (a)))
#define I_STAT (*(volatile u32*)0x1F801070u)

static u8 s_resp[16];
static int s_nresp;
static u8 s_dir[2048];

static int flag(void)
{
    CD(0) = 1;
    const int t = CD(3) & 7;
    CD(0) = 0;
    return t;
}

static int wait_answer(void)
{
    int t;
    while (!(t = flag()))
        ;
    s_nresp = 0;
    while (CD(0) & 0x20)
        s_resp[s_nresp++ & 15] = CD(1);
    CD(0) = 1;
    CD(3) = 0x1F;
    CD(0) = 0;
    I_STAT = ~4u;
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

/* Pause, past the data sectors' interrupts still coming: done at its INT2. */
static void pause_drive(void)
{
    CD(0) = 0;
    CD(1) = 0x09;
    while (wait_answer() != 2)
        ;
}

static u8 bcd(u32 v) { return (u8)((v / 10) * 16 + v % 10); }

static void setloc(u32 lba)
{
    const u32 n = lba + 150;
    const u8 p[3] = {bcd(n / 4500), bcd(n / 75 % 60), bcd(n % 75)};
    cmd(0x02, p, 3);
}

static u32 le32(const u8* p) { return p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

/* One sector into s_dir by the data FIFO. */
static void read_one(u32 lba)
{
    static const u8 mode = 0x80;
    cmd(0x0E, &mode, 1);
    setloc(lba);
    cmd(0x06, 0, 0);
    while (wait_answer() != 1)
        ;
    CD(3) = 0x80;
    for (int i = 0; i < 2048; i++)
        s_dir[i] = CD(2);
    CD(3) = 0;
    cmd(0x09, 0, 0);
    wait_answer();
}

/* The first sector of a file in the root folder. */
static u32 find_root(const char* name, int len)
{
    read_one(16);
    read_one(le32(s_dir + 158));
    for (u32 p = 0; p < 2048 && s_dir[p]; p += s_dir[p]) {
        int same = s_dir[p + 32] >= len;
        for (int i = 0; same && i < len; i++)
            same = s_dir[p + 33 + i] == name[i];
        if (same)
            return le32(s_dir + p + 2);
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
    for (int i = 0; i < s_nresp; i++) {
        guest_putc(' ');
        guest_putc(digits[s_resp[i] >> 4]);
        guest_putc(digits[s_resp[i] & 15]);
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
        cmd(0x0D, filter, 2);
        cmd(0x0E, &mode, 1);
        setloc(music);
        cmd(0x06, 0, 0);
        /* The first data sector after the file, or the end-of-file sector of channel 3. */
        const int t = wait_answer();
        guest_puts("channel ");
        guest_putc('0' + ch);
        guest_putc('\n');
        print("end", t);
        /* The queued audio plays out (the stream reads on through the padding file), then a
         * Pause empties the CD input and silence follows. */
        wait_frames(40);
        pause_drive();
        wait_frames(15);
    }
    static const u8 autopause = 0xC2;
    cmd(0x0E, &autopause, 1);
    setloc(music);
    cmd(0x06, 0, 0);
    print("eof", wait_answer());
    print("getstat", cmd(0x01, 0, 0));
    wait_frames(10);
    guest_exit(0);
    return 0;
}
