/* Counts frames by polling the vblank flag in I_STAT (interrupts stay disabled): three in
 * NTSC, then three after GP1(08) switches the video mode to PAL. The host build has no
 * interrupt controller and only prints. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define I_STAT GPU_REG(0x1F801070u)
#endif

static void frames(int n)
{
#ifdef GUEST_TARGET
    for (int i = 0; i < n; i++) {
        for (u32 spin = 0; !(I_STAT & 1); spin++)
            if (spin == 10000000u) {
                guest_puts("no vblank\n");
                guest_exit(2);
            }
        I_STAT = ~1u;
    }
#endif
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
