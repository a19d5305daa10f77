/* The SIO0 and interrupt-status registers as the pad-reading guest test programs drive
 * them. Guest-only. */
#ifndef SIO_GUEST_H
#define SIO_GUEST_H

#include "lib/guest.h"

#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define REG8(a) (*(volatile u8*)(a))
#define SIO_DATA REG8(0x1F801040u)
#define SIO_STAT REG16(0x1F801044u)
#define SIO_MODE REG16(0x1F801048u)
#define SIO_CTRL REG16(0x1F80104Au)
#define SIO_BAUD REG16(0x1F80104Eu)
#define I_STAT REG32(0x1F801070u)

#endif
