// The SPU's snapshot sections (see spu_snapshot.h). A state section is parsed and checked
// whole into a staging copy before anything is applied, so a refused section leaves the
// SPU untouched. Called by the machine snapshot, rollback and the self-check.
#include "runtime/media/spu/spu_snapshot.h"

#include <cstring>
#include <new>
#include <vector>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_output.h"

namespace {

// A section holds 512 bytes of registers, the guest voices, 64 bytes of globals, then the private
// records if present. The asserts tie these offsets to the two older sizes; the current sizes add
// a final u32 with the clock phase.
constexpr u32 GLOBALS_AT = 512 + SPU_GUEST_VOICES * SPU_SNAPSHOT_VOICE_BYTES;
constexpr u32 PRIVATE_AT = GLOBALS_AT + 64;
// Eight register words, one mode byte and a voice.
constexpr u32 PRIVATE_RECORD = 16 + 1 + SPU_SNAPSHOT_VOICE_BYTES;
static_assert(PRIVATE_AT == SPU_SNAPSHOT_OLD_BYTES);
static_assert(PRIVATE_AT + SPU_GUEST_VOICES * PRIVATE_RECORD == SPU_SNAPSHOT_OLD_PRIVATE_BYTES);

// Writes little-endian on any host: 0x1234 becomes 34 12. It has no end pointer, so the caller
// must provide the full size beforehand.
struct Writer {
    u8* p;
    void u8_(u32 v) { *p++ = (u8)v; }
    void u16_(u32 v) { u8_(v), u8_(v >> 8); }
    void u32_(u32 v) { u16_(v), u16_(v >> 16); }
};

// Mirrors Writer and likewise relies on the length having been checked before the first read.
struct Reader {
    const u8* p;
    u8 u8_() { return *p++; }
    u16 u16_() { const u16 v = (u16)(p[0] | p[1] << 8); p += 2; return v; }
    // The low half is read in a statement of its own, because the operands of | have no fixed
    // evaluation order and each read moves p.
    u32 u32_() { const u32 v = u16_(); return v | (u32)u16_() << 16; }
};

// The order and widths here are the stored format. read_voice must take the same fields in the
// same order, or everything after the mismatch shifts.
void write_voice(Writer& w, const SpuVoice& vc, const SpuSweep* sw)
{
    w.u32_(vc.on);
    w.u32_(vc.cur_addr);
    w.u32_(vc.loop_addr);
    w.u32_(vc.bank);
    w.u32_(vc.next_bank);
    for (u32 k = 0; k < 28; k++) // decoded samples, then the history
        w.u16_((u16)vc.window[SPU_HISTORY + k]);
    for (u32 k = 0; k < SPU_HISTORY; k++)
        w.u16_((u16)vc.window[k]);
    w.u32_((u32)vc.sample_index);
    w.u32_(vc.pitch_counter);
    w.u16_((u16)vc.adpcm_hist[0]);
    w.u16_((u16)vc.adpcm_hist[1]);
    w.u8_(vc.block_flags);
    w.u16_((u16)vc.env_level);
    w.u32_((u32)vc.env_counter);
    w.u8_(vc.env_phase);
    for (int side = 0; side < 2; side++) {
        w.u16_((u16)sw[side].level);
        w.u32_((u32)sw[side].counter);
    }
}

// Fills vc and sw before it validates them, so callers pass temporary copies and apply them only
// on true.
bool read_voice(Reader& r, SpuVoice& vc, SpuSweep* sw)
{
    vc.on = r.u32_();
    vc.cur_addr = r.u32_();
    vc.loop_addr = r.u32_();
    vc.bank = r.u32_();
    vc.next_bank = r.u32_();
    for (u32 k = 0; k < 28; k++)
        vc.window[SPU_HISTORY + k] = (s16)r.u16_();
    for (u32 k = 0; k < SPU_HISTORY; k++)
        vc.window[k] = (s16)r.u16_();
    vc.sample_index = (s32)r.u32_();
    vc.pitch_counter = r.u32_();
    vc.adpcm_hist[0] = (s16)r.u16_();
    vc.adpcm_hist[1] = (s16)r.u16_();
    vc.block_flags = r.u8_();
    vc.env_level = (s16)r.u16_();
    vc.env_counter = (s32)r.u32_();
    vc.env_phase = r.u8_();
    for (int side = 0; side < 2; side++) {
        sw[side].level = (s16)r.u16_();
        sw[side].counter = (s32)r.u32_();
    }
    // The bank numbers must name existing slots. A sample_index of 28 is accepted: it is one past
    // the last of the 28 decoded samples.
    return vc.bank < SPU_BANK_SLOTS && vc.next_bank < SPU_BANK_SLOTS && vc.sample_index >= 0 &&
           vc.sample_index <= 28 && vc.env_phase <= SPU_ENV_RELEASE;
}

// Everything a state section restores, parsed before any of it is applied.
struct Staged {
    u16 regs[256];
    // Guest voices come first; private voice p sits at SPU_GUEST_VOICES + p, here and in g_spu.
    SpuVoice voices[SPU_ALL_VOICES];
    SpuSweep sweeps[SPU_ALL_VOICES][2];
    SpuVoiceRegs private_regs[SPU_GUEST_VOICES];
    u8 private_modes[SPU_GUEST_VOICES];
    u32 transfer_addr, key_on_count, endx_latch, kon_latch, koff_latch;
    u8 irq_flag;
    u16 noise_lfsr;
    s32 noise_timer;
    u32 rev_cur;
    u8 rev_phase;
    s32 rev_in_hold_l, rev_in_hold_r, rev_out_l, rev_out_r;
    u32 capture_pos;
    SpuSweep main[2];
};

// Returns false at the first value out of range, leaving st partly filled; the caller then
// discards it. The closing clock phase is not read here.
bool parse(const u8* data, u32 size, Staged& st)
{
    Reader r{data};
    for (u16& w : st.regs)
        w = r.u16_();
    for (u32 v = 0; v < SPU_GUEST_VOICES; v++)
        if (!read_voice(r, st.voices[v], st.sweeps[v]))
            return false;
    st.transfer_addr = r.u32_();
    st.key_on_count = r.u32_();
    st.endx_latch = r.u32_();
    st.kon_latch = r.u32_();
    st.koff_latch = r.u32_();
    st.irq_flag = r.u8_();
    st.noise_lfsr = r.u16_();
    st.noise_timer = (s32)r.u32_();
    st.rev_cur = r.u32_();
    st.rev_phase = r.u8_();
    st.rev_in_hold_l = (s32)r.u32_();
    st.rev_in_hold_r = (s32)r.u32_();
    st.rev_out_l = (s32)r.u32_();
    st.rev_out_r = (s32)r.u32_();
    st.capture_pos = r.u32_();
    for (SpuSweep& m : st.main) {
        m.level = (s16)r.u16_();
        m.counter = (s32)r.u32_();
    }
    // The capture position addresses SPU RAM directly.
    if (st.capture_pos & ~0x3FEu)
        return false;
    // Both sizes without private voices are smaller than this one, so the length alone tells
    // whether private records follow.
    if (size < SPU_SNAPSHOT_OLD_PRIVATE_BYTES)
        return true;
    for (u32 p = 0; p < SPU_GUEST_VOICES; p++) {
        for (u16& w : st.private_regs[p].w)
            w = r.u16_();
        st.private_modes[p] = r.u8_();
        if (st.private_modes[p] > 3 || !read_voice(r, st.voices[SPU_GUEST_VOICES + p], st.sweeps[SPU_GUEST_VOICES + p]))
            return false;
    }
    return true;
}

// Kept between digest calls so that its memory is reused.
std::vector<u8> s_digest_buf;

} // namespace

// The size depends on private_enabled, so a buffer must be measured and written under the same
// setting.
u32 spu_snapshot_bytes(void) { return g_spu.private_enabled ? SPU_SNAPSHOT_PRIVATE_BYTES : SPU_SNAPSHOT_BYTES; }

int spu_snapshot_len_ok(u32 size)
{
    // With or without private voices, each with or without the clock phase.
    return size == SPU_SNAPSHOT_OLD_BYTES || size == SPU_SNAPSHOT_BYTES || size == SPU_SNAPSHOT_OLD_PRIVATE_BYTES ||
           size == SPU_SNAPSHOT_PRIVATE_BYTES;
}

// v must be below SPU_ALL_VOICES, and out must hold SPU_SNAPSHOT_VOICE_BYTES.
void spu_w_voice(u8* out, u32 v)
{
    Writer w{out};
    write_voice(w, g_spu.voices[v], g_spu.sweep_voice_env[v]);
}

int spu_r_voice(const u8* in, u32 v)
{
    Reader r{in};
    SpuVoice vc;
    SpuSweep sw[2];
    // The index is tested before anything is read, and a refused voice leaves g_spu as it was.
    if (v >= SPU_ALL_VOICES || !read_voice(r, vc, sw))
        return 0;
    g_spu.voices[v] = vc;
    g_spu.sweep_voice_env[v][0] = sw[0];
    g_spu.sweep_voice_env[v][1] = sw[1];
    return 1;
}

void spu_snapshot_write(u8* out)
{
    // Catching up first makes the registers, voices and clock phase describe the same moment.
    spu_catch_up();
    Writer w{out};
    for (u16 reg : g_spu.spu_regs)
        w.u16_(reg);
    for (u32 v = 0; v < SPU_GUEST_VOICES; v++)
        write_voice(w, g_spu.voices[v], g_spu.sweep_voice_env[v]);
    w.u32_(g_spu.transfer_addr);
    w.u32_(g_spu.key_on_count);
    w.u32_(g_spu.endx_latch);
    w.u32_(g_spu.kon_latch);
    w.u32_(g_spu.koff_latch);
    w.u8_(g_spu.irq_flag);
    w.u16_(g_spu.noise_lfsr);
    w.u32_((u32)g_spu.noise_timer);
    w.u32_(g_spu.rev_cur);
    w.u8_(g_spu.rev_phase);
    w.u32_((u32)g_spu.rev_in_hold_l);
    w.u32_((u32)g_spu.rev_in_hold_r);
    w.u32_((u32)g_spu.rev_out_l);
    w.u32_((u32)g_spu.rev_out_r);
    w.u32_(g_spu.capture_pos);
    for (const SpuSweep& m : g_spu.sweep_main_env) {
        w.u16_((u16)m.level);
        w.u32_((u32)m.counter);
    }
    if (g_spu.private_enabled)
        for (u32 p = 0; p < SPU_GUEST_VOICES; p++) {
            for (u16 reg : g_spu.private_regs[p].w)
                w.u16_(reg);
            w.u8_(g_spu.private_modes[p]);
            write_voice(w, g_spu.voices[SPU_GUEST_VOICES + p], g_spu.sweep_voice_env[SPU_GUEST_VOICES + p]);
        }
    // Written last in both layouts, so a reader finds it in the final four bytes whether or not
    // private records precede it.
    w.u32_(spu_clock_phase());
}

// Returns 1 when applied and 0 when refused. Sound RAM is not in this section and keeps its
// contents.
int spu_snapshot_read(const u8* data, u32 size)
{
    if (!data || !spu_snapshot_len_ok(size))
        return 0;
    // A failed allocation refuses the section instead of throwing, still before any change to
    // g_spu.
    Staged* st = new (std::nothrow) Staged{};
    if (!st)
        return 0;
    if (!parse(data, size, *st)) {
        delete st;
        return 0;
    }
    const bool with_private = size >= SPU_SNAPSHOT_OLD_PRIVATE_BYTES;
    const u32 nvoices = with_private ? SPU_ALL_VOICES : SPU_GUEST_VOICES;
    g_spu.private_enabled = with_private;
    std::memcpy(g_spu.spu_regs, st->regs, sizeof st->regs);
    // Goes over all voices even for a section without private ones, so that private voices from
    // before the restore are cleared rather than left playing.
    for (u32 v = 0; v < SPU_ALL_VOICES; v++) {
        g_spu.voices[v] = v < nvoices ? st->voices[v] : SpuVoice{};
        g_spu.sweep_voice_env[v][0] = v < nvoices ? st->sweeps[v][0] : SpuSweep{};
        g_spu.sweep_voice_env[v][1] = v < nvoices ? st->sweeps[v][1] : SpuSweep{};
    }
    for (u32 p = 0; p < SPU_GUEST_VOICES; p++) {
        g_spu.private_regs[p] = with_private ? st->private_regs[p] : SpuVoiceRegs{};
        g_spu.private_modes[p] = with_private ? st->private_modes[p] : 0;
    }
    g_spu.transfer_addr = st->transfer_addr;
    g_spu.key_on_count = st->key_on_count;
    g_spu.endx_latch = st->endx_latch;
    g_spu.kon_latch = st->kon_latch;
    g_spu.koff_latch = st->koff_latch;
    g_spu.irq_flag = st->irq_flag;
    g_spu.noise_lfsr = st->noise_lfsr;
    g_spu.noise_timer = st->noise_timer;
    g_spu.rev_cur = st->rev_cur;
    g_spu.rev_phase = st->rev_phase;
    g_spu.rev_in_hold_l = st->rev_in_hold_l;
    g_spu.rev_in_hold_r = st->rev_in_hold_r;
    g_spu.rev_out_l = st->rev_out_l;
    g_spu.rev_out_r = st->rev_out_r;
    g_spu.capture_pos = st->capture_pos;
    g_spu.sweep_main_env[0] = st->main[0];
    g_spu.sweep_main_env[1] = st->main[1];
    delete st;
    // The older sizes carry no clock phase and restart at the beginning of a frame.
    u32 carry = 0;
    if (size == SPU_SNAPSHOT_BYTES || size == SPU_SNAPSHOT_PRIVATE_BYTES) {
        Reader r{data + size - 4};
        // The remainder keeps the carry below one frame whatever the section holds.
        carry = r.u32_() % SPU_FRAME_CYCLES;
    }
    spu_clock_reanchor(carry);
    // Drops frames still queued from the state just replaced.
    spu_output_flush();
    return 1;
}

// A u32 frame count, then two s16 per frame: 10 frames take 44 bytes.
u32 spu_cd_snapshot_bytes(void) { return 4 + 4 * spu_cd_ring_count(); }

void spu_cd_snapshot_write(u8* out)
{
    const u32 n = spu_cd_ring_count();
    std::vector<s16> frames((size_t)n * 2);
    spu_cd_ring_copy(frames.data());
    Writer w{out};
    w.u32_(n);
    for (s16 s : frames)
        w.u16_((u16)s);
}

int spu_cd_snapshot_read(const u8* data, u32 size)
{
    if (!data || size < 4)
        return 0;
    Reader r{data};
    const u32 n = r.u32_();
    // The bound on n comes first because 4 * n can wrap in 32 bits: 0x40000000 would give a size
    // of 4 and match a section without any frames.
    if (n > SPU_CD_RING_FRAMES || size != 4 + 4 * n)
        return 0;
    std::vector<s16> frames((size_t)n * 2);
    for (s16& s : frames)
        s = (s16)r.u16_();
    spu_cd_ring_write(frames.data(), n);
    // Reached only after the ring was written; a refused section changes neither the ring nor this
    // flag.
    g_spu_cd_restored = 1;
    return 1;
}

// Digests three parts separately, so a mismatch shows where two states differ: the registers, the
// guest voices, or the globals with the private records and clock phase. Taking a digest also
// catches the SPU up, through spu_snapshot_write.
void spu_snapshot_part_digests(u32 out[3])
{
    const u32 size = spu_snapshot_bytes();
    try {
        s_digest_buf.resize(size);
    } catch (const std::bad_alloc&) {
        // Without memory for the buffer all three digests are 0 and the SPU is not caught up.
        out[0] = out[1] = out[2] = 0;
        return;
    }
    spu_snapshot_write(s_digest_buf.data());
    const u8* b = s_digest_buf.data();
    // Part k runs from cuts[k] up to cuts[k + 1]; the last one ends at size and so grows when
    // private voices are on.
    const u32 cuts[4] = {0, 512, GLOBALS_AT, size};
    for (int k = 0; k < 3; k++)
        out[k] = ~crc32_update(0xFFFFFFFFu, b + cuts[k], cuts[k + 1] - cuts[k]);
}
