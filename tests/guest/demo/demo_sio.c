/* The demo's SIO0 driver, polled: one byte at a time, each after the previous one's reply
 * and acknowledge pulse (interrupt 7 flagged in I_STAT, its line masked). Pad 1 is read with
 * the controller protocol; slot 1's card frames with the card protocol's read and write. */
#include "demo.h"

#define SIO_DATA REG8(0x1F801040u)
#define SIO_STAT REG16(0x1F801044u)
#define SIO_CTRL REG16(0x1F80104Au)

#define CTRL_PORT1 0x1003u /* TX on, select, acknowledge interrupt on; port 1 */
#define ACK_SPINS 4000u

/* Sends n bytes in one selection; the replies into reply. Returns 0 when a device stops
 * acknowledging before the last byte (nothing plugged, or a refused command). */
static int exchange(const u8* bytes, u8* reply, u32 n)
{
    int ok = 1;
    SIO_CTRL = CTRL_PORT1;
    for (u32 i = 0; i < n && ok; i++) {
        SIO_DATA = bytes[i];
        for (u32 spin = 0; !(SIO_STAT & 2); spin++)
            if (spin == 100000u)
                demo_fail("sio: no reply");
        reply[i] = SIO_DATA;
        if (i + 1 == n)
            break;
        u32 spin = 0;
        while (!(I_STAT & 0x80) && spin < ACK_SPINS)
            spin++;
        ok = spin < ACK_SPINS;
        I_STAT = ~0x80u;
        SIO_CTRL = CTRL_PORT1 | 0x10;
    }
    SIO_CTRL = 0;
    return ok;
}

u32 pad_read(void)
{
    static const u8 poll[5] = {0x01, 0x42, 0, 0, 0};
    u8 r[5];
    if (!exchange(poll, r, 5) || r[2] != 0x5A)
        return 0;
    return (u16) ~(r[3] | r[4] << 8);
}

static u8 s_out[140], s_in[140];

int card_read(u32 frame, u8* out)
{
    for (u32 i = 0; i < 140; i++)
        s_out[i] = 0;
    s_out[0] = 0x81;
    s_out[1] = 'R';
    s_out[4] = (u8)(frame >> 8);
    s_out[5] = (u8)frame;
    if (!exchange(s_out, s_in, 140) || s_in[139] != 'G')
        return 0;
    u8 sum = s_in[8] ^ s_in[9];
    for (u32 i = 0; i < 128; i++) {
        out[i] = s_in[10 + i];
        sum ^= out[i];
    }
    return sum == s_in[138];
}

int card_write(u32 frame, const u8* in)
{
    u32 n = 0;
    s_out[n++] = 0x81;
    s_out[n++] = 'W';
    s_out[n++] = 0;
    s_out[n++] = 0;
    s_out[n++] = (u8)(frame >> 8);
    s_out[n++] = (u8)frame;
    u8 sum = (u8)(frame >> 8) ^ (u8)frame;
    for (u32 i = 0; i < 128; i++) {
        s_out[n++] = in[i];
        sum ^= in[i];
    }
    s_out[n++] = sum;
    s_out[n++] = 0;
    s_out[n++] = 0;
    s_out[n++] = 0;
    return exchange(s_out, s_in, n) && s_in[n - 1] == 'G';
}
