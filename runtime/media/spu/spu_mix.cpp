// The mixer and its clock: spu_catch_up renders every 768-cycle frame due on the guest
// clock in blocks of up to 2,048 frames, each frame in the console's order (main volume,
// voices, CD audio, capture buffers, noise, reverb at half rate, output), and appends them
// to the output ring the host drains. Also owns the CD audio input ring the CD-ROM drive
// fills. Called by every SPU entry point, the CD-ROM drive and the host's audio pumps.
#include <cstring>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_internal.h"
#include "runtime/media/spu/spu_output.h"
#include "runtime/media/spu/spu_shadow.h"

int g_spu_cd_restored;

namespace {

// Clock.
u64 s_clock;       // guest cycle at which the last produced frame ended
// Cleared by a reset or a re-anchoring, so that guest time from before it is not rendered as a
// burst of frames.
u8 s_clock_valid;  // 0: the next catch-up anchors the clock
u32 s_clock_carry; // cycles of the current frame already elapsed, for the re-anchoring
// Set while blocks render. A catch-up entered from inside rendering then returns before it can
// touch the half-built block.
u8 s_catching_up;

// CD audio input.
s16 s_cd_ring[SPU_CD_RING_FRAMES * 2];
// Frames [0, s_cd_ring_written) may be non-zero: the ring's writes reach no further since the
// last reset, so a reset clears only those (the ring is reset at start-up and by CD commands).
static u32 s_cd_ring_written;
// Positions count frames of two samples. The write position equals the read position plus the
// count, modulo the ring size, and every change to the ring must keep that true.
u32 s_cd_read_pos, s_cd_write_pos, s_cd_frame_count;
u64 s_cd_push_frames, s_cd_overflow_frames, s_cd_underflow_frames;

// Output.
s16 s_out[SPU_OUT_RING_FRAMES * 2];
// Only the oldest frame's position and the count are kept; the write position is worked out as
// (head + count) modulo the ring size.
u32 s_out_head, s_out_count;
u64 s_out_drops;
SpuOutputGate s_output_suppressed;

// The block being rendered, and the guest voices' dry sum (audio tap 3).
s16 s_block[SPU_BLOCK_FRAMES * 2];
s16 s_voice_sum[SPU_BLOCK_FRAMES * 2];

inline s32 clamp16(s32 v) { return v < -0x8000 ? -0x8000 : v > 0x7FFF ? 0x7FFF : v; }

inline void capture_write(u32 addr, s32 v)
{
    // The interrupt check comes before the store. The sample then goes to sound RAM low byte
    // first.
    spu_irq_check(addr, 2);
    g_spu.spu_ram[addr] = (u8)v;
    g_spu.spu_ram[addr + 1] = (u8)(v >> 8);
}

inline s16 out_sample(s32 s, s32 main)
{
    // The sum is clamped before the main volume applies, so the product fits in 32 bits. With both
    // factors at -0x8000 it is 0x40000000, which would shift to 0x8000 and wrap negative, hence
    // the cap at 0x7FFF. An ordinary case: 0x4000 * 0x4000 >> 15 = 0x2000.
    const s32 p = clamp16(s) * main;
    return p > 0x3FFF7FFF ? 0x7FFF : (s16)(p >> 15);
}

void render_block(u32 n, bool keep)
{
    // Control, CD volume, reverb and noise masks are read once per block. This holds because
    // register accesses catch up first, so a new value applies only to frames after the write.
    const u32 ctrl = g_spu.spu_regs[SPU_R_CTRL];
    const u32 nvoices = g_spu.private_enabled ? SPU_ALL_VOICES : SPU_GUEST_VOICES;
    bool any_on = false;
    for (u32 v = 0; v < nvoices; v++)
        any_on |= g_spu.voices[v].on != 0;
    const s32 cd_vol_l = spu_reg_s16(SPU_R_CD_VOL_L), cd_vol_r = spu_reg_s16(SPU_R_CD_VOL_R);
    const u32 reverb_mask = g_spu.spu_regs[SPU_R_EON_LO] | (u32)g_spu.spu_regs[SPU_R_EON_HI] << 16;
    const u32 noise_mask = g_spu.spu_regs[SPU_R_NON_LO] | (u32)g_spu.spu_regs[SPU_R_NON_HI] << 16;
    const bool shadow = spu_shadow_enabled();
    SpuShadowTap* taps = shadow ? spu_shadow_tap_begin() : nullptr;
    const bool cd_on = ctrl & SPU_CTRL_CD_ENABLE;
    const bool cd_reverb = cd_on && (ctrl & SPU_CTRL_CD_REVERB);
    u32 block_peak = 0;

    // A disabled SPU renders silence for the whole block (ctrl is read once above).
    const bool silent = !(ctrl & SPU_CTRL_ENABLE) && !taps;
    // In this state only the output advances: the CD ring keeps its frames, and the sweeps,
    // capture position, noise and reverb stand still.
    if (silent) {
        std::memset(s_block, 0, sizeof(s16) * 2 * n);
        std::memset(s_voice_sum, 0, sizeof(s16) * 2 * n);
    }
    for (u32 f = 0; !silent && f < n; f++) {
        s16* out = &s_block[2 * f];
        s16* vsum = &s_voice_sum[2 * f];
        // Reached only while shadow taps are being collected, since otherwise the block was
        // silenced above. Each frame still needs its tap entry closed.
        if (!(ctrl & SPU_CTRL_ENABLE)) {
            out[0] = out[1] = vsum[0] = vsum[1] = 0;
            if (taps)
                spu_shadow_tap_frame_end(f, 0, 0, 0, 0, 0);
            continue;
        }
        // The volumes are taken before the sweeps step, so a frame is heard at the level the
        // previous frame left.
        const s32 main_l = spu_volume_now(g_spu.spu_regs[SPU_R_MAIN_L], g_spu.sweep_main_env[0]);
        const s32 main_r = spu_volume_now(g_spu.spu_regs[SPU_R_MAIN_R], g_spu.sweep_main_env[1]);
        sweep_env_step(&g_spu.sweep_main_env[0], g_spu.spu_regs[SPU_R_MAIN_L]);
        sweep_env_step(&g_spu.sweep_main_env[1], g_spu.spu_regs[SPU_R_MAIN_R]);

        // The sums start at zero, which is what the rest of the frame uses when no voice is on.
        SpuVoiceSums vs{};
        if (any_on)
            spu_voices_frame(nvoices, noise_mask, reverb_mask, &vs, taps ? taps[f].voices : nullptr);
        s32 dry_l = vs.dry_l, dry_r = vs.dry_r, rev_l = vs.rev_l, rev_r = vs.rev_r;
        const s32 e1 = vs.e1, e3 = vs.e3, guest_l = vs.guest_l, guest_r = vs.guest_r;
        // This clamp serves the voice tap only. The mix goes on with the unclamped dry sums.
        vsum[0] = (s16)clamp16(guest_l);
        vsum[1] = (s16)clamp16(guest_r);

        s32 cd_l = 0, cd_r = 0;
        // A frame is consumed even when SPUCNT mutes the CD input, so the ring keeps pace with the
        // drive and unmuting does not play old audio.
        if (s_cd_frame_count > 0) {
            cd_l = s_cd_ring[2 * s_cd_read_pos];
            cd_r = s_cd_ring[2 * s_cd_read_pos + 1];
            s_cd_read_pos = s_cd_read_pos + 1 == SPU_CD_RING_FRAMES ? 0 : s_cd_read_pos + 1;
            s_cd_frame_count--;
        } else if (cd_on && s_cd_push_frames) {
            // Counted only after something has been pushed since the last reset, so a drive that
            // has not played yet does not register as starved.
            s_cd_underflow_frames++;
        }
        // Volumes are fractions of 0x8000: a sample of 1000 at volume 0x4000 gives 500.
        const s32 cd_term_l = cd_vol_l * cd_l >> 15, cd_term_r = cd_vol_r * cd_r >> 15;
        if (cd_reverb) {
            rev_l += cd_term_l;
            rev_r += cd_term_r;
        }

        // Four 1 KiB buffers fill the first 4 KiB of sound RAM: CD left, CD right, voice 1 and
        // voice 3. The CD samples go in before the CD volume applies. The offset moves by one
        // 16-bit sample and wraps from 0x3FE to 0, so each buffer holds the last 512.
        const u32 cp = g_spu.capture_pos;
        capture_write(cp, cd_l);
        capture_write(0x400 + cp, cd_r);
        capture_write(0x800 + cp, e1);
        capture_write(0xC00 + cp, e3);
        g_spu.capture_pos = (cp + 2) & 0x3FF;

        spu_noise_step(ctrl);

        s32 rout_l, rout_r;
        // Reverb runs once per two frames. The first frame of a pair holds its input and repeats
        // the latest result; the second feeds in the average of both inputs and outputs the
        // midpoint of the old and new results. Inputs of 10 and 30 enter as 20; if the result
        // moves from 100 to 300, the second frame outputs 200 and the next frame 300.
        if (g_spu.rev_phase == 0) {
            g_spu.rev_in_hold_l = rev_l;
            g_spu.rev_in_hold_r = rev_r;
            rout_l = g_spu.rev_out_l;
            rout_r = g_spu.rev_out_r;
            g_spu.rev_phase = 1;
        } else {
            // Saved before reverb_step, because the midpoint below needs the result from before
            // the step as well as the one after it.
            const s32 old_l = g_spu.rev_out_l, old_r = g_spu.rev_out_r;
            reverb_step(clamp16((rev_l + g_spu.rev_in_hold_l) >> 1), clamp16((rev_r + g_spu.rev_in_hold_r) >> 1),
                        (ctrl & SPU_CTRL_REVERB_ENABLE) != 0);
            rout_l = (old_l + g_spu.rev_out_l) >> 1;
            rout_r = (old_r + g_spu.rev_out_r) >> 1;
            g_spu.rev_phase = 0;
        }

        s32 wet_l = rout_l, wet_r = rout_r; // what the shadow mix adds to its voices
        if (cd_on) {
            wet_l += cd_term_l;
            wet_r += cd_term_r;
        }
        if (taps)
            spu_shadow_tap_frame_end(f, main_l, main_r, 1, wet_l, wet_r);
        const s32 s_l = wet_l + dry_l, s_r = wet_r + dry_r;
        out[0] = out_sample(s_l, main_l);
        out[1] = out_sample(s_r, main_r);
        if (out[0] || out[1])
            g_spu.nonzero_frames++;
        // The negation happens in int, so -32768 gives a peak of 32768 rather than overflowing 16
        // bits.
        const u32 m0 = out[0] < 0 ? (u32)-out[0] : (u32)out[0], m1 = out[1] < 0 ? (u32)-out[1] : (u32)out[1];
        block_peak = m0 > block_peak ? m0 : block_peak;
        block_peak = m1 > block_peak ? m1 : block_peak;
    }

    g_spu.render_frames += n;
    g_spu.last_peak = block_peak;
    if (block_peak > g_spu.peak)
        g_spu.peak = block_peak;
    // Runs after the statistics and before the trace and the output ring, so the peaks describe
    // the console mix, while those two take whatever s_block holds after this call.
    if (shadow)
        spu_shadow_process(s_block, n);
    if (silent) {
        audio_trace_silence(AUDIO_TAP_SPU_OUT, (s32)n);
        audio_trace_silence(AUDIO_TAP_VOICES, (s32)n);
    } else {
        audio_trace_pcm(AUDIO_TAP_SPU_OUT, s_block, (s32)n);
        audio_trace_pcm(AUDIO_TAP_VOICES, s_voice_sum, (s32)n);
    }
    // A suppressed block has still advanced the SPU's state, statistics and traces. Only the
    // host's ring goes without it.
    if (!keep)
        return;
    for (u32 f = 0; f < n; f++) {
        // A full ring gives up its oldest frame, so the host falls behind by at most 16,384
        // frames.
        if (s_out_count == SPU_OUT_RING_FRAMES) {
            s_out_head = (s_out_head + 1) % SPU_OUT_RING_FRAMES;
            s_out_count--;
            s_out_drops++;
        }
        const u32 at = (s_out_head + s_out_count) % SPU_OUT_RING_FRAMES;
        s_out[2 * at] = s_block[2 * f];
        s_out[2 * at + 1] = s_block[2 * f + 1];
        s_out_count++;
    }
}

} // namespace

void spu_mix_reset(void)
{
    // With the anchor invalid and no carry, the next catch-up starts at the current cycle and
    // renders nothing. The CD ring is not touched here.
    s_clock = 0;
    s_clock_valid = 0;
    s_clock_carry = 0;
    s_catching_up = 0;
    spu_output_flush();
    s_out_drops = 0;
}

void spu_catch_up(void)
{
    const u64 now = psx_get_cycle_count();
    if (!s_clock_valid) {
        // The anchor is set back by the carry so that a partly elapsed frame continues: at cycle
        // 10,000 with a carry of 500 the clock becomes 9,500 and the next frame is due at 10,268.
        // A carry larger than the cycle count is dropped, as the subtraction would wrap.
        const u32 carry = now < s_clock_carry ? 0 : s_clock_carry;
        s_clock = now - carry;
        s_clock_carry = 0;
        s_clock_valid = 1;
    }
    // If the guest clock went backwards, follow it without rendering. The unsigned difference
    // below would otherwise wrap into an enormous number of frames.
    if (now < s_clock) {
        s_clock = now;
        return;
    }
    const u64 elapsed = now - s_clock;
    if (elapsed < SPU_FRAME_CYCLES || s_catching_up)
        return;
    u64 frames = elapsed / SPU_FRAME_CYCLES;
    // Only whole frames are consumed and the rest stays for next time: 2,000 elapsed cycles give 2
    // frames, move the clock by 1,536 and leave 464.
    s_clock += frames * SPU_FRAME_CYCLES;
    s_catching_up = 1;
    // The gate is asked once, so all blocks of one catch-up are kept or discarded together.
    const bool keep = !s_output_suppressed || s_output_suppressed() == 0;
    while (frames) {
        // A long gap is split to fit s_block: 5,000 frames render as 2,048, 2,048 and 904.
        const u32 n = frames < SPU_BLOCK_FRAMES ? (u32)frames : SPU_BLOCK_FRAMES;
        render_block(n, keep);
        frames -= n;
    }
    s_catching_up = 0;
}

u32 spu_clock_phase(void)
{
    // No catch-up happens here, so the result is below 768 only when no frame is due.
    const u64 now = psx_get_cycle_count();
    return s_clock_valid && now >= s_clock ? (u32)(now - s_clock) : 0;
}

void spu_clock_reanchor(u32 carry)
{
    // The clock itself is not set until the next catch-up, which uses up the carry.
    s_clock_valid = 0;
    s_clock_carry = carry;
}

// CD audio input.

void spu_cd_audio_reset(void)
{
    // A frame is two 16-bit samples, hence 4 bytes each. The length must be used before the mark
    // is zeroed.
    std::memset(s_cd_ring, 0, (size_t)s_cd_ring_written * 4);
    s_cd_ring_written = 0;
    s_cd_read_pos = s_cd_write_pos = s_cd_frame_count = 0;
    s_cd_push_frames = s_cd_overflow_frames = s_cd_underflow_frames = 0;
}

void spu_cd_audio_push(const s16* frames, s32 count)
{
    // Runs before the argument test, so even an ignored push renders the frames due.
    spu_catch_up();
    if (!frames || count <= 0)
        return;
    audio_trace_pcm(AUDIO_TAP_CD_IN, frames, count);
    s_cd_push_frames += (u32)count;
    u32 n = (u32)count;
    // A push larger than the whole ring keeps only its newest part: of 352,900 frames the first
    // 100 are skipped and counted as overflow.
    if (n > SPU_CD_RING_FRAMES) {
        s_cd_overflow_frames += n - SPU_CD_RING_FRAMES;
        frames += 2 * (n - SPU_CD_RING_FRAMES);
        n = SPU_CD_RING_FRAMES;
    }
    const u32 room = SPU_CD_RING_FRAMES - s_cd_frame_count;
    // Room is made by moving the read position past the oldest frames. With 352,000 queued and
    // 1,000 pushed, room is 800, so 200 are dropped and the ring ends exactly full.
    if (n > room) {
        const u32 excess = n - room;
        s_cd_read_pos = (s_cd_read_pos + excess) % SPU_CD_RING_FRAMES;
        s_cd_frame_count -= excess;
        s_cd_overflow_frames += excess;
    }
    for (u32 done = 0; done < n;) {
        // Each run stops at the end of the array, so a push that wraps is copied in two pieces.
        const u32 run = n - done < SPU_CD_RING_FRAMES - s_cd_write_pos ? n - done : SPU_CD_RING_FRAMES - s_cd_write_pos;
        std::memcpy(&s_cd_ring[2 * s_cd_write_pos], frames + 2 * done, run * 4);
        // Must be raised before the write position wraps, or a later reset would leave old audio
        // beyond the mark.
        if (s_cd_write_pos + run > s_cd_ring_written)
            s_cd_ring_written = s_cd_write_pos + run;
        s_cd_write_pos = (s_cd_write_pos + run) % SPU_CD_RING_FRAMES;
        done += run;
    }
    s_cd_frame_count += n;
    audio_trace_event(AUDIO_EV_CD_PUSH, (s32)(u32)psx_get_cycle_count(), s_cd_frame_count);
}

void spu_cd_ring_write(const s16* frames, u32 n)
{
    if (n)
        std::memcpy(s_cd_ring, frames, (size_t)n * 4);
    // The mark only rises here, since audio from before the restore may remain beyond n. The
    // caller must pass at most SPU_CD_RING_FRAMES frames; the counters are left alone.
    if (n > s_cd_ring_written)
        s_cd_ring_written = n;
    s_cd_read_pos = 0;
    // A full ring has its write position back at 0, as an index equal to the size would lie
    // outside the array.
    s_cd_write_pos = n == SPU_CD_RING_FRAMES ? 0 : n;
    s_cd_frame_count = n;
}

u32 spu_cd_ring_count(void) { return s_cd_frame_count; }

void spu_cd_ring_copy(s16* out)
{
    // Walks a private position and consumes nothing. The buffer must hold two samples for each
    // frame spu_cd_ring_count reports.
    for (u32 k = 0, pos = s_cd_read_pos; k < s_cd_frame_count; k++, pos = (pos + 1) % SPU_CD_RING_FRAMES) {
        out[2 * k] = s_cd_ring[2 * pos];
        out[2 * k + 1] = s_cd_ring[2 * pos + 1];
    }
}

void spu_cd_counters(u64* pushed, u64* overflow, u64* underflow)
{
    *pushed = s_cd_push_frames;
    *overflow = s_cd_overflow_frames;
    *underflow = s_cd_underflow_frames;
}

// Output ring.

void spu_set_output_gate(SpuOutputGate gate) { s_output_suppressed = gate; }

u32 spu_output_available(void) { return s_out_count; }

u32 spu_output_pop(s16* dst, u32 n)
{
    // May return fewer frames than asked for, leaving the rest of dst untouched. It does not catch
    // up, so only frames already rendered are available.
    const u32 m = n < s_out_count ? n : s_out_count;
    for (u32 k = 0; k < m; k++) {
        const u32 at = (s_out_head + k) % SPU_OUT_RING_FRAMES;
        dst[2 * k] = s_out[2 * at];
        dst[2 * k + 1] = s_out[2 * at + 1];
    }
    s_out_head = (s_out_head + m) % SPU_OUT_RING_FRAMES;
    s_out_count -= m;
    return m;
}

void spu_output_drop(u32 n)
{
    // Skips frames as a pop would, without copying. They do not count as overflow drops.
    const u32 m = n < s_out_count ? n : s_out_count;
    s_out_head = (s_out_head + m) % SPU_OUT_RING_FRAMES;
    s_out_count -= m;
}

// The samples stay in memory but can no longer be reached. The overflow count survives a flush,
// which is why spu_mix_reset clears it separately.
void spu_output_flush(void) { s_out_head = s_out_count = 0; }
u64 spu_output_overflow_drops(void) { return s_out_drops; }
