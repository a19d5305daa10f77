/* What the guest programs that show a movie frame share (movie24_show, rb_movie): one colour
 * macroblock decoded by the MDEC as players decode one (six blocks of a DC value and the end
 * code, no tables loaded, 24-bit output) and its 192 output words read through the data
 * register. Guest-only. */
#ifndef MDEC_GUEST_H
#define MDEC_GUEST_H

#include "gpu_gp0.h"

#define MDEC_DATA GPU_REG(0x1F801820u)
#define MDEC_CTRL GPU_REG(0x1F801824u)

/* 0, or 2 when the output never becomes readable. */
static inline int mdec_decode_flat_macroblock(void)
{
    MDEC_CTRL = 0x80000000u;
    MDEC_DATA = 0x30000006u; /* decode, 24-bit output, six parameter words */
    for (int b = 0; b < 6; b++)
        MDEC_DATA = 0xFE000400u; /* DC 0 at scale 1, then the end of the block */
    for (int w = 0; w < 192; w++) {
        for (u32 spins = 0; MDEC_CTRL & 0x80000000u; spins++) /* data-out FIFO empty */
            if (spins == 100000u)
                return 2;
        (void)MDEC_DATA;
    }
    return 0;
}

#endif
