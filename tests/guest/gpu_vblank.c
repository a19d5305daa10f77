/* Counts frames by polling the vblank flag in I_STAT (interrupts stay disabled): three in
 * NTSC, then three after GP1(08) switches the video mode to PAL. The host build has no
 * interrupt controller and only prints. */
#include "gpu_gp0.h"

static void frames(int n)
{
    for (int i = 0; i < n; i++)
        gpu_wait_vblank();
    guest_put_dec(n);
    guest_puts(" frames\n");
}

int main(void)
{
    GP1 = 0x08000000u;
    frames(3);
    GP1 = 0x08000008u;
    frames(3);
    return 0;
}
