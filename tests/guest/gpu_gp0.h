/* GP0 helper of the GPU test programs: the GPU ports, and one stream of GP0 words sent
 * three ways (the CPU port, DMA channel 2 as a linked list, DMA channel 2 in block mode),
 * plus VRAM-to-CPU reads through GPUREAD or DMA, and a wait for the vblank flag in I_STAT
 * (interrupts left disabled). The host build has no GPU: its ports
 * are stubs, so the program still compiles and runs there. */
#ifndef GPU_GP0_H
#define GPU_GP0_H

#include "lib/guest.h"

enum { WAY_CPU, WAY_LIST, WAY_BLOCK };

#ifdef GUEST_TARGET
#define GPU_REG(a) (*(volatile u32*)(a))
#define GP0 GPU_REG(0x1F801810u)
#define GP1 GPU_REG(0x1F801814u)
#define GPUREAD GPU_REG(0x1F801810u)
#define GPUSTAT GPU_REG(0x1F801814u)
#define D2_MADR GPU_REG(0x1F8010A0u)
#define D2_BCR GPU_REG(0x1F8010A4u)
#define D2_CHCR GPU_REG(0x1F8010A8u)
#define DPCR GPU_REG(0x1F8010F0u)
#else
static u32 s_host_reg;
#define GP0 s_host_reg
#define GP1 s_host_reg
#define GPUREAD s_host_reg
#define GPUSTAT s_host_reg
#define D2_MADR s_host_reg
#define D2_BCR s_host_reg
#define D2_CHCR s_host_reg
#define DPCR s_host_reg
#endif

/* Waits for the vblank flag in I_STAT and acknowledges it; a vblank that never comes
 * fails the program. The host build has no interrupt controller and returns at once. */
static inline void gpu_wait_vblank(void)
{
#ifdef GUEST_TARGET
    volatile u32* i_stat = (volatile u32*)0x1F801070u;
    for (u32 spin = 0; !(*i_stat & 1); spin++)
        if (spin == 10000000u) {
            guest_puts("no vblank\n");
            guest_exit(2);
        }
    *i_stat = ~1u;
#endif
}

static inline u32 gpu_addr24(const void* p) { return (u32)(unsigned long)p & 0xFFFFFFu; }

static inline void gpu_dma2(const void* madr, u32 bcr, u32 chcr)
{
    D2_MADR = (u32)(unsigned long)madr;
    D2_BCR = bcr;
    D2_CHCR = chcr;
#ifdef GUEST_TARGET
    /* A transfer that never ends fails the program instead of hanging it. */
    for (u32 spin = 0; D2_CHCR & 0x01000000u; spin++)
        if (spin == 10000000u) {
            guest_puts("dma timeout\n");
            guest_exit(2);
        }
#endif
}

/* Linked-list nodes: packets of 1 to 7 words in turn, so commands straddle nodes, with an
 * empty node second. */
static inline void gpu_build_list(u32* list, const u32* words, u32 n)
{
    u32 at = 0, k = 0, size = 1;
    for (u32 node = 0;; node++) {
        u32 take = node == 1 ? 0 : (n - k < size ? n - k : size);
        for (u32 j = 0; j < take; j++)
            list[at + 1 + j] = words[k + j];
        k += take;
        list[at] = take << 24 | 0xFFFFFFu;
        if (k == n && node >= 1)
            return;
        u32 next = at + 1 + take;
        list[at] = take << 24 | gpu_addr24(&list[next]);
        at = next;
        if (take)
            size = size % 7 + 1;
    }
}

static inline void gpu_send(const u32* words, u32 n, int way, u32* list)
{
    if (way == WAY_CPU) {
        for (u32 k = 0; k < n; k++)
            GP0 = words[k];
        return;
    }
    DPCR |= 0x800u; /* channel 2 enabled */
    GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
    if (way == WAY_LIST) {
        gpu_build_list(list, words, n);
        gpu_dma2(list, 0, 0x01000401u);
    } else {
        u32 bs = (n % 8 == 0) ? 8 : (n % 4 == 0) ? 4 : (n % 2 == 0) ? 2 : 1;
        gpu_dma2(words, (n / bs) << 16 | bs, 0x01000201u);
    }
    GP1 = 0x04000000u;
}

/* Reads n words of a pending VRAM-to-CPU transfer: GPUREAD through the CPU, or DMA. */
static inline void gpu_read(u32* out, u32 n, int way)
{
    if (way == WAY_CPU) {
        for (u32 k = 0; k < n; k++)
            out[k] = GPUREAD;
        return;
    }
    DPCR |= 0x800u;
    GP1 = 0x04000003u; /* DMA direction: GPUREAD to CPU */
    gpu_dma2(out, n << 16 | 1, 0x01000200u);
    GP1 = 0x04000000u;
}

#endif
