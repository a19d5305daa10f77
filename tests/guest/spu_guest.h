/* What the SPU guest test programs share: device register access and a wait measured in
 * the SPU's own output frames. Guest-only. */
#ifndef SPU_GUEST_H
#define SPU_GUEST_H

#include "lib/guest.h"

#define REG32(a) (*(volatile u32*)(unsigned long)(a))
#define SPU16(off) (*(volatile u16*)(unsigned long)(0x1F801C00u + (off)))

/* Waits for n changes of SPUSTAT bit 11, which changes every 256 output frames (each read
 * catches the SPU up). */
static inline void spu_wait_halves(u32 n)
{
    u32 last = SPU16(0x1AE) & 0x800;
    while (n) {
        const u32 now = SPU16(0x1AE) & 0x800;
        if (now != last) {
            last = now;
            n--;
        }
    }
}

#endif
