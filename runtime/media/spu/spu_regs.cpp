// The SPU's registers and RAM transfers: power-on, register reads and writes with their
// side effects (key on and off, volumes, addresses, the data port, acknowledge), DMA
// channel 4 words and the interrupt on access to the IRQ address. Called by the bus, DMA
// and start-up; owns g_spu, the state every SPU file shares.
#include <cstring>

#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_shadow.h"
#include "platform/plat_zero.h"

// Reads, writes and DMA words catch the SPU up before they touch this state, so audio due before
// the access is rendered from the old values.
SpuState g_spu;

void spu_init(void)
{
    // The epoch steps past 0 on wrap-around: 0xFFFFFFFF is followed by 1.
    g_spu.sample_bank_epoch = g_spu.sample_bank_epoch == 0xFFFFFFFFu ? 1 : g_spu.sample_bank_epoch + 1;
    spu_banks_reset();
    // The clear below wipes the whole struct, so the epoch is carried across it in a local.
    const u32 epoch = g_spu.sample_bank_epoch;
    plat_zero_block(&g_spu, sizeof g_spu); // mostly sound RAM, untouched until a transfer
    g_spu.sample_bank_epoch = epoch;
    spu_diag_reset();
    spu_cd_audio_reset();
    spu_mix_reset();
    spu_shadow_reset();
}

// Compares in units of 8 bytes, the unit of the IRQ address register. Four bytes from 0x1006 end
// at 0x1009 and so cover units 0x200 and 0x201; either register value matches. len must be at
// least 1, because the last byte is addr + len - 1.
void spu_irq_match(u32 addr, u32 len)
{
    const u32 want = g_spu.spu_regs[SPU_R_IRQ_ADDR];
    const u32 first = addr >> 3, last = (addr + len - 1) >> 3;
    if (want < first || want > last)
        return;
    g_spu.irq_flag = 1;
    psx_irq_raise(9, want << 3);
    spu_event_record(SPU_EVENT_IRQ, 0xFF, want << 3);
}

// The current volume a read shows: the sweep level in sweep mode, else the register x 2.
static u32 current_volume(u32 reg_index, const SpuSweep& sweep)
{
    // The cast keeps a negative volume to 16 bits: -2 reads as 0xFFFE, not 0xFFFFFFFE.
    return (u16)spu_volume_now(g_spu.spu_regs[reg_index], sweep);
}

u32 spu_read(u32 addr)
{
    spu_catch_up();
    // Odd addresses round down to their register. An address below the base wraps to a huge
    // unsigned offset, so the single range test rejects both sides.
    const u32 off = (addr & 0xFFFFFFFEu) - 0x1F801C00u;
    if (off >= 0x260) // outside 0x1F801C00-0x1F801E5F
        return 0;
    if (off >= 0x200) { // current volumes of guest voices
        // Four bytes per voice, left then right: offset 0x206 is voice 1, right side.
        const u32 v = (off - 0x200) >> 2, side = (off >> 1) & 1;
        return current_volume(8 * v + side, g_spu.sweep_voice_env[v][side]);
    }
    const u32 i = off >> 1;
    if (i < 8 * SPU_GUEST_VOICES) {
        const u32 v = i >> 3, word = i & 7;
        // Bit 15 selects sweep mode, where a read shows the moving level; a fixed volume reads
        // back as written.
        if (word <= SPU_V_VOL_R && (g_spu.spu_regs[i] & 0x8000))
            return (u16)g_spu.sweep_voice_env[v][word].level;
        if (word == SPU_V_ENV)
            return (u16)g_spu.voices[v].env_level;
        return g_spu.spu_regs[i];
    }
    switch (i) {
    case SPU_R_MAIN_L:
    case SPU_R_MAIN_R:
        return (g_spu.spu_regs[i] & 0x8000) ? (u16)g_spu.sweep_main_env[i - SPU_R_MAIN_L].level : g_spu.spu_regs[i];
    case SPU_R_MAIN_CUR_L:
    case SPU_R_MAIN_CUR_R:
        return current_volume(SPU_R_MAIN_L + (i - SPU_R_MAIN_CUR_L), g_spu.sweep_main_env[i - SPU_R_MAIN_CUR_L]);
    case SPU_R_STAT: {
        const u32 ctrl = g_spu.spu_regs[SPU_R_CTRL];
        // Bits 0-5 mirror the control register, bit 6 is the IRQ flag, bit 7 repeats control bit
        // 5, and bit 11 is set while capture_pos is 0x200 or more, the second half of its range.
        return (ctrl & 0x3F) | (u32)g_spu.irq_flag << 6 | (ctrl & 0x20) << 2 | ((g_spu.capture_pos & 0x200) << 2);
    }
    case SPU_R_ENDX_LO:
        return g_spu.endx_latch & 0xFFFF;
    case SPU_R_ENDX_HI:
        return g_spu.endx_latch >> 16;
    default:
        return g_spu.spu_regs[i];
    }
}

// Key on or off every voice of the 16 (low) or 8 (high) whose bit is set, in voice order.
static void key_voices(u32 bits, u32 first, void (*key)(u32))
{
    // The second bound drops the high register's bits that lie past the last guest voice.
    for (u32 b = 0; b < 16 && first + b < SPU_GUEST_VOICES; b++)
        if (bits & (1u << b))
            key(first + b);
}

void spu_write(u32 addr, u32 value)
{
    spu_catch_up();
    const u32 off = (addr & 0xFFFFFFFEu) - 0x1F801C00u;
    if (off >= 0x200)
        return;
    const u16 w = (u16)value;
    audio_trace_event(AUDIO_EV_SPU_WRITE, (s32)addr, w);
    const u32 i = off >> 1;
    // Stored before the side effects run, because the IRQ comparison reads its address back from
    // spu_regs.
    g_spu.spu_regs[i] = w;
    if (i < 8 * SPU_GUEST_VOICES) {
        const u32 v = i >> 3, word = i & 7;
        // Units of 8 bytes, then aligned down to a 16-byte block: 0x1235 becomes 0x91A8 and then
        // 0x91A0.
        if (word == SPU_V_REPEAT)
            g_spu.voices[v].loop_addr = ((u32)w * 8) & 0x7FFF0;
        else if (word <= SPU_V_VOL_R)
            spu_volume_written(g_spu.sweep_voice_env[v][word], w);
        return;
    }
    switch (i) {
    case SPU_R_MAIN_L:
    case SPU_R_MAIN_R:
        spu_volume_written(g_spu.sweep_main_env[i - SPU_R_MAIN_L], w);
        break;
    case SPU_R_KON_LO:
    case SPU_R_KON_HI: {
        const u32 shift = (i - SPU_R_KON_LO) * 16;
        // Only the written half of the latch changes. Keying works from w alone, so writing the
        // same bit again keys the voice again.
        g_spu.kon_latch = (g_spu.kon_latch & ~(0xFFFFu << shift)) | (u32)w << shift;
        key_voices(w, shift, spu_key_on);
        break;
    }
    case SPU_R_KOFF_LO:
    case SPU_R_KOFF_HI: {
        const u32 shift = (i - SPU_R_KOFF_LO) * 16;
        g_spu.koff_latch = (g_spu.koff_latch & ~(0xFFFFu << shift)) | (u32)w << shift;
        key_voices(w, shift, spu_key_off);
        break;
    }
    case SPU_R_REV_BASE:
        g_spu.rev_cur = (u32)w * 8;
        break;
    case SPU_R_IRQ_ADDR:
        // A new IRQ address is compared with the waiting transfer address at once, without any
        // data moving.
        spu_irq_check(g_spu.transfer_addr, 2);
        break;
    case SPU_R_TRANSFER_ADDR:
        // Transfers advance only this byte address; the register keeps the value last written.
        g_spu.transfer_addr = (u32)w * 8;
        spu_irq_check(g_spu.transfer_addr, 1);
        break;
    case SPU_R_DATA: {
        const u32 a = g_spu.transfer_addr;
        spu_irq_check(a, 2);
        // A halfword that would run past the end of RAM is not stored, but the address still
        // advances and wraps.
        if (a + 1 <= SPU_RAM_MASK) {
            g_spu.spu_ram[a] = (u8)w;
            g_spu.spu_ram[a + 1] = (u8)(w >> 8);
        }
        g_spu.transfer_addr = (a + 2) & SPU_RAM_MASK;
        break;
    }
    case SPU_R_CTRL:
        // Clearing the enable bit is the acknowledge; writing with it set compares the transfer
        // address again.
        if (!(w & SPU_CTRL_IRQ_ENABLE))
            g_spu.irq_flag = 0;
        else
            spu_irq_check(g_spu.transfer_addr, 2);
        break;
    default:
        break;
    }
}

u32 spu_ctrl_read(void) { return g_spu.spu_regs[SPU_R_CTRL]; }

void spu_dma_write(u32 word)
{
    spu_catch_up();
    const u32 a = g_spu.transfer_addr;
    // The check covers all four bytes and uses the address before it advances.
    spu_irq_check(a, 4);
    if (a + 3 <= SPU_RAM_MASK)
        for (int k = 0; k < 4; k++)
            g_spu.spu_ram[a + k] = (u8)(word >> (8 * k));
    g_spu.transfer_addr = (a + 4) & SPU_RAM_MASK;
}

u32 spu_dma_read(void)
{
    spu_catch_up();
    const u32 a = g_spu.transfer_addr;
    spu_irq_check(a, 4);
    // Stays 0 when the four bytes do not all lie inside RAM.
    u32 word = 0;
    if (a + 3 <= SPU_RAM_MASK)
        for (int k = 0; k < 4; k++)
            word |= (u32)g_spu.spu_ram[a + k] << (8 * k);
    g_spu.transfer_addr = (a + 4) & SPU_RAM_MASK;
    return word;
}

// Each DMA word is copied within its own call, so there is nothing to wait for.
int spu_dma_ready(void) { return 1; }

u8* spu_get_ram(void) { return g_spu.spu_ram; }
u8* spu_get_ram_ptr(void) { return g_spu.spu_ram; }
u32 spu_get_ram_bytes(void) { return SPU_RAM_BYTES; }
