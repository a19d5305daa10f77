// Sample banks and private voices (see spu_banks.h): the bank slots with their owned
// copies, the binding of a bank to a guest voice's next key-on, and the private voices'
// start, release and volume. The voice engine reads banks through spu_bank_block.
#include "runtime/media/spu/spu_banks.h"

#include <cstdlib>
#include <cstring>

#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_internal.h"

// Frees each slot's owned copy and zeroes the slot, so a second reset frees only null pointers and
// the slot can be registered again. The epoch is not moved here.
void spu_banks_reset(void)
{
    for (SpuBank& b : g_spu.sample_banks) {
        std::free(b.bytes);
        b = SpuBank{};
    }
}

const u8* spu_bank_block(u32 bank, u32 addr)
{
    if (bank == 0 || bank >= SPU_BANK_SLOTS)
        return nullptr;
    const SpuBank& b = g_spu.sample_banks[bank];
    // Once bytes is set, length is a multiple of 16 and at least 16, so the subtraction cannot
    // wrap. A 32-byte bank accepts addr up to 16, the last place where a whole block still fits.
    if (!b.bytes || b.length - 16 < addr)
        return nullptr;
    return b.bytes + addr;
}

int spu_register_sample_bank(u32 index, const void* bytes, u32 length)
{
    if (length % 16 || index == 0 || index >= SPU_BANK_SLOTS || !bytes || length == 0 || length > SPU_RAM_BYTES)
        return 0;
    SpuBank& b = g_spu.sample_banks[index];
    // A filled slot is never replaced before a reset, so the pointers spu_bank_block hands out
    // stay valid until then.
    if (b.bytes)
        return b.length == length && std::memcmp(b.bytes, bytes, length) == 0;
    u8* copy = (u8*)std::malloc(length);
    if (!copy)
        return 0;
    std::memcpy(copy, bytes, length);
    b.bytes = copy;
    b.length = length;
    return 1;
}

u32 spu_sample_bank_epoch(void) { return g_spu.sample_bank_epoch; }

int spu_bind_next_voice_bank(u32 voice, u32 bank)
{
    if (voice >= SPU_GUEST_VOICES || bank >= SPU_BANK_SLOTS || (bank && !g_spu.sample_banks[bank].bytes))
        return 0;
    // Only next_bank changes, so a sound already playing keeps its current bank.
    g_spu.voices[voice].next_bank = bank;
    return 1;
}

static void apply_private_volume(u32 p)
{
    SpuSweep* sw = g_spu.sweep_voice_env[SPU_GUEST_VOICES + p];
    spu_volume_written(sw[0], g_spu.private_regs[p].w[SPU_V_VOL_L]);
    spu_volume_written(sw[1], g_spu.private_regs[p].w[SPU_V_VOL_R]);
}

int spu_private_voice_play(u32 voice, u32 bank, const u16* regs, u32 mode)
{
    if (bank == 0 || bank >= SPU_BANK_SLOTS || voice >= SPU_GUEST_VOICES || mode > 3 || !regs ||
        !g_spu.sample_banks[bank].bytes)
        return 0;
    // Frames already due are mixed with the old voice state before it is overwritten.
    spu_catch_up();
    g_spu.private_enabled = 1;
    g_spu.private_modes[voice] = (u8)mode;
    std::memcpy(g_spu.private_regs[voice].w, regs, sizeof g_spu.private_regs[voice].w);
    const u32 v = SPU_GUEST_VOICES + voice;
    SpuVoice& vc = g_spu.voices[v];
    // Clears from cur_addr to the end of the struct, which includes bank, the decoder history and
    // the envelope (phase 0 is attack). The fields set below must therefore come after it.
    std::memset(&vc.cur_addr, 0, sizeof vc - offsetof(SpuVoice, cur_addr));
    vc.bank = bank;
    vc.on = 1;
    // The register counts 8-byte units, and dropping bit 0 aligns the address to a 16-byte block:
    // 0x0003 becomes 2 * 8 = 16.
    vc.cur_addr = (u32)(regs[SPU_V_START] & 0xFFFE) * 8;
    vc.loop_addr = (u32)(regs[SPU_V_REPEAT] & 0xFFFE) * 8;
    // 28 marks the block as used up, so no stale window sample counts as pending.
    vc.sample_index = 28;
    apply_private_volume(voice);
    g_spu.key_on_count++;
    spu_event_record(SPU_EVENT_KEYON, v, vc.cur_addr);
    return 1;
}

void spu_private_voice_stop(u32 mask)
{
    spu_catch_up();
    for (u32 p = 0; p < SPU_GUEST_VOICES; p++)
        if (mask & (1u << p))
            spu_key_off(SPU_GUEST_VOICES + p);
}

int spu_private_voice_volume(u32 voice, u16 left, u16 right)
{
    if (voice >= SPU_GUEST_VOICES)
        return 0;
    spu_catch_up();
    g_spu.private_regs[voice].w[SPU_V_VOL_L] = left;
    g_spu.private_regs[voice].w[SPU_V_VOL_R] = right;
    apply_private_volume(voice);
    return 1;
}

u32 spu_private_voice_active(void)
{
    // There is no catch-up here, so the mask shows the voices as of the last rendered frame.
    u32 m = 0;
    for (u32 p = 0; p < SPU_GUEST_VOICES; p++)
        m |= (g_spu.voices[SPU_GUEST_VOICES + p].on ? 1u : 0u) << p;
    return m;
}
