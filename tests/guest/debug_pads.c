/* Reads the first pad through SIO0 once a vblank and prints "pads F WORD" (F counts vblanks
 * from the start, the word in hexadecimal) whenever the word changes, for the debug server's
 * input test, until it is stopped. Guest-only: the host build does nothing. */
#include "gpu_gp0.h"

#ifndef GUEST_TARGET
int main(void) { return 0; }
#else

#include "sio_pad_guest.h"


int main(void)
{
    SIO_MODE = 0x000D;
    SIO_BAUD = 0x0088;
    guest_puts("debug_pads ready\n");
    u32 last = 0xFFFFFFFFu;
    for (u32 f = 1;; f++) {
        gpu_wait_vblank();
        const u32 pad = read_pad(0);
        if (pad != last) {
            guest_puts("pads ");
            guest_put_dec((s32)f);
            guest_putc(' ');
            guest_put_hex(pad);
            guest_putc('\n');
            last = pad;
        }
    }
    return 0;
}
#endif
