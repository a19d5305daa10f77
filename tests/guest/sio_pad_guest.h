/* A pad read through SIO0's registers by a poll selection, as the pad-reading guest test
 * programs do once a frame. Guest-only. */
#ifndef SIO_PAD_GUEST_H
#define SIO_PAD_GUEST_H

#include "sio_guest.h"

/* One byte of a selection: its reply, the acknowledge pulse awaited and cleared. */
static inline u8 pad_byte(u16 ctrl, u8 out)
{
    SIO_DATA = out;
    for (u32 spins = 0; !(SIO_STAT & 2); spins++)
        if (spins == 100000u)
            return 0xFF;
    const u8 in = SIO_DATA;
    for (u32 spins = 0; !(I_STAT & 0x80) && spins < 2000u; spins++)
        ;
    I_STAT = ~0x80u;
    SIO_CTRL = ctrl | 0x10;
    return in;
}

/* The button word (active low) of the pad on port 0 or 1. */
static inline u32 read_pad(u32 port)
{
    const u16 ctrl = 0x1003 | (port ? 0x2000 : 0);
    SIO_CTRL = ctrl;
    pad_byte(ctrl, 0x01);
    pad_byte(ctrl, 0x42);
    pad_byte(ctrl, 0x00);
    const u32 lo = pad_byte(ctrl, 0x00);
    const u32 hi = pad_byte(ctrl, 0x00);
    SIO_CTRL = 0;
    return hi << 8 | lo;
}

#endif
