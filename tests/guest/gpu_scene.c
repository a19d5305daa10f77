/* Draws a GP0 scene the test placed in RAM: the word at 0x800FFFF0 holds the word count,
 * the next one the way to send it (CPU port, DMA linked list or DMA block), and the words
 * start at 0x80100000; the linked list is built at 0x80140000. The host build has no GPU
 * and does nothing. */
#include "gpu_gp0.h"

int main(void)
{
#ifdef GUEST_TARGET
    const volatile u32* desc = (const volatile u32*)0x800FFFF0u;
    gpu_send((const u32*)0x80100000u, desc[0], (int)desc[1], (u32*)0x80140000u);
#endif
    return 0;
}
