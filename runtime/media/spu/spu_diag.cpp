// The SPU event ring and the state records of spu_diag.h. Events are a few stores into a ring
// of 1,048,576 entries mapped when first reached; readers copy out what has not been overwritten.
#include "runtime/media/spu/spu_diag.h"

#include <cstring>

#include "host/host_shell.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_ring.h"

namespace {

constexpr u32 EVENT_RING = 1u << 20;

constinit PlatZeroArray<SpuEvent, EVENT_RING> s_events;
// Both the number of events since the last reset and the next event's seq. An event lives in slot
// seq % EVENT_RING, so seq 1,048,576 overwrites slot 0.
u64 s_event_seq;

u32 active_mask(void)
{
    u32 m = 0;
    for (u32 v = 0; v < SPU_GUEST_VOICES; v++)
        m |= (g_spu.voices[v].on ? 1u : 0u) << v;
    return m;
}

} // namespace

const char* spu_event_kind_name(u8 kind)
{
    static const char* const k_names[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    // The names are indexed by kind value, so their order must follow the enum. Kind 0 is unused
    // and also gives "?".
    return kind <= SPU_EVENT_IRQ ? k_names[kind] : "?";
}

void spu_event_record(u8 kind, u32 voice, u32 address)
{
    SpuEvent& e = s_events[s_event_seq % EVENT_RING];
    // The slot may hold an older event. Clearing it keeps that event's register words out of an
    // interrupt record, which skips the block below.
    e = SpuEvent{};
    e.seq = s_event_seq++;
    e.host_frame = (u32)s_frame_count;
    e.kind = kind;
    e.voice = (u8)voice;
    e.address = address;
    // An interrupt passes 0xFF as its voice, for which spu_voice_regs would index far outside
    // private_regs.
    if (voice < SPU_ALL_VOICES) {
        const u16* r = spu_voice_regs(voice);
        e.pitch = r[SPU_V_PITCH];
        e.adsr1 = r[SPU_V_ADSR1];
        e.adsr2 = r[SPU_V_ADSR2];
        e.vol_l = r[SPU_V_VOL_L];
        e.vol_r = r[SPU_V_VOL_R];
    }
}

void spu_diag_reset(void) { s_event_seq = 0; }
// Only the count goes back to 0. Old entries stay in memory, but readers are given the count and
// new events overwrite from slot 0.
void spu_event_reset(void) { s_event_seq = 0; }
u64 spu_event_total(void) { return s_event_seq; }

u32 spu_event_get(SpuEvent* out, u32 max) { return spu_ring_newest(out, max, s_events, s_event_seq); }

void spu_debug_info(SpuDebugInfo* out)
{
    if (!out)
        return;
    // Clearing the whole record also zeroes its padding bytes. No catch-up runs here, so the
    // values are those of the last rendered frame.
    std::memset(out, 0, sizeof *out);
    out->ctrl = g_spu.spu_regs[SPU_R_CTRL];
    out->active_mask = active_mask();
    // spu_volume_now doubles a fixed volume, and halving brings it back to register scale: 0x3FFF
    // becomes 0x7FFE, then 0x3FFF again. In sweep mode this is half the current level.
    out->main_l = (s16)(spu_volume_now(g_spu.spu_regs[SPU_R_MAIN_L], g_spu.sweep_main_env[0]) / 2);
    out->main_r = (s16)(spu_volume_now(g_spu.spu_regs[SPU_R_MAIN_R], g_spu.sweep_main_env[1]) / 2);
    out->cd_l = spu_reg_s16(SPU_R_CD_VOL_L);
    out->cd_r = spu_reg_s16(SPU_R_CD_VOL_R);
    out->key_on_count = g_spu.key_on_count;
    out->render_frames = g_spu.render_frames;
    out->nonzero_frames = g_spu.nonzero_frames;
    out->last_peak = g_spu.last_peak;
    out->peak = g_spu.peak;
    out->cd_frames = spu_cd_ring_count();
    spu_cd_counters(&out->cd_push_frames, &out->cd_overflow_frames, &out->cd_underflow_frames);
}

void spu_get_voice_state(u32 voice, SpuVoiceState* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    // Tested after the clearing, so a bad voice number still leaves a defined, all-zero record.
    if (voice >= SPU_GUEST_VOICES)
        return;
    const SpuVoice& vc = g_spu.voices[voice];
    const u16* r = spu_voice_regs(voice);
    out->active = vc.on;
    out->vol_l = r[SPU_V_VOL_L];
    out->vol_r = r[SPU_V_VOL_R];
    out->pitch = r[SPU_V_PITCH];
    out->start = r[SPU_V_START];
    out->adsr_lo = r[SPU_V_ADSR1];
    out->adsr_hi = r[SPU_V_ADSR2];
    out->repeat = r[SPU_V_REPEAT];
    out->cur_addr = vc.cur_addr;
    out->loop_addr = vc.loop_addr;
    out->flags = vc.block_flags;
    out->sample_idx = (u8)vc.sample_index;
    out->phase = (u16)vc.pitch_counter;
    out->env = (u16)vc.env_level;
    out->env_phase = vc.env_phase;
    // vol_l and vol_r above are the raw register words; these two are the levels in effect, which
    // differ from them in sweep mode.
    out->vol_cur_l = spu_volume_now(r[SPU_V_VOL_L], g_spu.sweep_voice_env[voice][0]);
    out->vol_cur_r = spu_volume_now(r[SPU_V_VOL_R], g_spu.sweep_voice_env[voice][1]);
}

void spu_get_global_state(SpuGlobalState* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    const u16* r = g_spu.spu_regs;
    out->ctrl = r[SPU_R_CTRL];
    out->main_l = r[SPU_R_MAIN_L];
    out->main_r = r[SPU_R_MAIN_R];
    // The latches are 32 bits wide, but only the low 24 stand for guest voices.
    out->kon = g_spu.kon_latch & 0xFFFFFF;
    out->koff = g_spu.koff_latch & 0xFFFFFF;
    // Each voice mask spans two 16-bit registers: the low word holds voices 0-15, the high word
    // voices 16 and up.
    out->pmon = r[SPU_R_PMON_LO] | (u32)r[SPU_R_PMON_HI] << 16;
    out->non = r[SPU_R_NON_LO] | (u32)r[SPU_R_NON_HI] << 16;
    out->eon = r[SPU_R_EON_LO] | (u32)r[SPU_R_EON_HI] << 16;
    out->endx = g_spu.endx_latch & 0xFFFFFF;
    out->active_mask = active_mask();
    out->irq_flag = g_spu.irq_flag;
    out->reverb_on = (r[SPU_R_CTRL] & SPU_CTRL_REVERB_ENABLE) ? 1 : 0;
    // Address registers count 8-byte units, so 0x0200 means byte address 0x1000.
    out->irq_addr = (u32)r[SPU_R_IRQ_ADDR] * 8;
    out->reverb_mbase = (u32)r[SPU_R_REV_BASE] * 8;
    out->reverb_cur = g_spu.rev_cur;
    out->capture_pos = g_spu.capture_pos;
    out->noise_lfsr = g_spu.noise_lfsr;
    for (u32 v = 0; v < SPU_GUEST_VOICES; v++) {
        // Bit 15 of a volume word selects sweep mode. Each voice has eight words, so voice 2's
        // left volume is word 16 and its flag lands in bit 2 of the mask.
        out->sweep_l_mask |= ((r[8 * v + SPU_V_VOL_L] >> 15) & 1u) << v;
        out->sweep_r_mask |= ((r[8 * v + SPU_V_VOL_R] >> 15) & 1u) << v;
    }
    // Bit 0 is set when the left main volume sweeps, bit 1 when the right one does.
    out->sweep_main = (r[SPU_R_MAIN_L] >> 15) | (r[SPU_R_MAIN_R] >> 15) << 1;
}

u32 spu_ram_peek(u32 address, void* buffer, u32 length)
{
    if (!buffer || address > SPU_RAM_MASK)
        return 0;
    // The address test above keeps this subtraction from wrapping. A request for 64 bytes at
    // 0x7FFF0 is cut to the 16 that remain.
    const u32 n = length < SPU_RAM_BYTES - address ? length : SPU_RAM_BYTES - address;
    std::memcpy(buffer, &g_spu.spu_ram[address], n);
    return n;
}
