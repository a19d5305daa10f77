/* Plays the XA test disc's audio file through the CD-ROM drive into the SPU: each of the
 * four channels alone (Setmode 0xC8 with Setfilter 1, n), a pause of silence after each,
 * then all of them with auto pause until the end-of-file sector's INT4. Prints the
 * interrupts it sees. Guest-only (device registers); booted from the XA disc. */
#include "cd_guest.h"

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
    cd_audio_to_spu();
    const u32 music = cd_find_root("MUSIC.XA", 8);
    for (u8 ch = 0; ch < 4; ch++) {
        cd_xa_play(music, ch);
        /* The first data sector after the file, or the end-of-file sector of channel 3. */
        const int t = cd_wait_answer();
        guest_puts("channel ");
        guest_putc('0' + ch);
        guest_putc('\n');
        print("end", t);
        /* The queued audio plays out (the stream reads on through the padding file), then a
         * Pause empties the CD input and silence follows. */
        cd_wait_vblanks(40);
        cd_pause();
        cd_wait_vblanks(15);
    }
    static const u8 autopause = 0xC2;
    cd_cmd(0x0E, &autopause, 1);
    cd_setloc(music);
    cd_cmd(0x06, 0, 0);
    print("eof", cd_wait_answer());
    print("getstat", cd_cmd(0x01, 0, 0));
    cd_wait_vblanks(10);
    guest_exit(0);
    return 0;
}
