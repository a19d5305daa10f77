/* A movie frame as players show one: the display switched to 24-bit, then one colour
 * macroblock decoded by the MDEC (six blocks of a DC value and the end code, no tables
 * loaded) and its 192 output words read through the data register. Exits 0, or 2 when the
 * output never becomes readable. The host build has no MDEC and only exits. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#define MDEC_DATA GPU_REG(0x1F801820u)
#define MDEC_CTRL GPU_REG(0x1F801824u)

int main(void)
{
    GP1 = 0x08000011u; /* 320 wide, 24-bit */
    GP1 = 0x03000000u; /* display on */
    MDEC_CTRL = 0x80000000u;
    MDEC_DATA = 0x30000006u; /* decode, 24-bit output, six parameter words */
    for (int b = 0; b < 6; b++)
        MDEC_DATA = 0xFE000400u; /* DC 0 at scale 1, then the end of the block */
    for (int w = 0; w < 192; w++) {
        for (u32 spins = 0; MDEC_CTRL & 0x80000000u; spins++) /* data-out FIFO empty */
            if (spins == 100000u)
                guest_exit(2);
        (void)MDEC_DATA;
    }
    return 0;
}
#else
int main(void) { return 0; }
#endif
