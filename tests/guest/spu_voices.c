/* Plays the SPU's table of cases (spu_script.h, made from tests/media/spu/spu_cases.py):
 * uploads the sample data by DMA channel 4 and by the data port, programs voices and keys
 * them on and off, each step at its frame. Voice 23 is the clock: its linear attack rises
 * by 4 each output frame, so its envelope level says how many frames were mixed since it
 * was keyed on. Interrupts stay disabled, so a step follows the frame boundary it waited
 * for by a few cycles. Run by psx-run --audio; the test compares the WAV with the model.
 * Guest-only (device registers). */
#include "spu_guest.h"
#include "spu_script.h"

#define DMA4_MADR REG32(0x1F8010C0u)
#define DMA4_BCR REG32(0x1F8010C4u)
#define DMA4_CHCR REG32(0x1F8010C8u)
#define DPCR REG32(0x1F8010F0u)

static u32 s_base; /* frames mixed before the clock voice's last key-on */

static u32 frames_now(void) { return s_base + SPU16(16u * SPU_CLOCK_VOICE + 12u) / 4u; }

static void wait_frame(u32 f)
{
    while (frames_now() < f)
        ;
}

static void interrupts_off(void)
{
#ifdef GUEST_TARGET
    u32 sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    sr &= ~1u;
    __asm__ volatile("mtc0 %0, $12" : : "r"(sr));
#endif
}

int main(void)
{
    interrupts_off();
    DPCR |= 0x00080000u; /* channel 4 on */
    for (const u32* s = k_spu_steps;; s += 4) {
        if (s[1])
            wait_frame(s[1]);
        switch (s[0]) {
        case SPU_OP_WRITE:
            SPU16(s[2]) = (u16)s[3];
            break;
        case SPU_OP_DMA:
            DMA4_MADR = (u32)(unsigned long)&k_spu_blob[s[2] / 4];
            DMA4_BCR = s[3] << 16 | 1u;
            DMA4_CHCR = 0x01000201u;
            while (DMA4_CHCR & 0x01000000u)
                ;
            break;
        case SPU_OP_PORT: {
            const u8* p = (const u8*)k_spu_blob + s[2];
            for (u32 k = 0; k < s[3]; k++)
                SPU16(0x1A8u) = (u16)(p[2 * k] | p[2 * k + 1] << 8);
            break;
        }
        case SPU_OP_CLOCK:
            SPU16(0x18Au) = 1u << (SPU_CLOCK_VOICE - 16);
            s_base = s[1];
            break;
        default:
            guest_puts("spu cases played\n");
            return 0;
        }
    }
}
