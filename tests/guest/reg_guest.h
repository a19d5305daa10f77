/* What the register test programs share: 32-bit device registers, the DMA controller's,
 * and the "NAME VALUE" line each reading is printed as. Guest-only. */
#ifndef REG_GUEST_H
#define REG_GUEST_H

#include "lib/guest.h"

#define REG(a) (*(volatile u32*)(a))
#define I_STAT REG(0x1F801070u)
#define MADR(n) REG(0x1F801080u + 16u * (n))
#define BCR(n) REG(0x1F801084u + 16u * (n))
#define CHCR(n) REG(0x1F801088u + 16u * (n))
#define DPCR REG(0x1F8010F0u)
#define DICR REG(0x1F8010F4u)
#define DMA_BUSY 0x01000000u

static inline void line(const char* name, u32 v)
{
    guest_puts(name);
    guest_putc(' ');
    guest_put_hex(v);
    guest_putc('\n');
}

#endif
