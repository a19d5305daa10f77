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

/* bytes (a multiple of 4) of ADPCM data to SPU RAM at 0x1000 by DMA channel 4. */
static inline void spu_dma_upload(const void* data, u32 bytes)
{
    SPU16(0x1AA) = 0x0020; /* disabled, DMA write */
    SPU16(0x1A6) = 0x1000 / 8;
    REG32(0x1F8010F0u) |= 0x00080000u;
    REG32(0x1F8010C0u) = (u32)(unsigned long)data;
    REG32(0x1F8010C4u) = (bytes / 4) << 16 | 1u;
    REG32(0x1F8010C8u) = 0x01000201u;
    while (REG32(0x1F8010C8u) & 0x01000000u)
        ;
}

/* Voice 0 keyed on at full volume with the sample at 0x1000 at pitch, the SPU enabled. */
static inline void spu_voice0_play(u16 pitch)
{
    SPU16(0x180) = 0x3FFF;
    SPU16(0x182) = 0x3FFF;
    SPU16(0x000) = 0x3FFF;
    SPU16(0x002) = 0x3FFF;
    SPU16(0x004) = pitch;
    SPU16(0x006) = 0x1000 / 8;
    SPU16(0x008) = 0x000F;
    SPU16(0x00A) = 0x0000;
    SPU16(0x188) = 1;
    SPU16(0x1AA) = 0x8000;
}

#endif
