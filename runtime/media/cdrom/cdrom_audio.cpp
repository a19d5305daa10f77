// The CD-ROM drive's sound: XA-ADPCM sectors decoded (four-bit sound units with the XA
// filter table), resampled to 44,100 Hz per sector and mixed through the CD audio volumes
// into the SPU's CD input; CD audio tracks played one 588-frame sector per 1/75 second of
// guest time with report interrupts and the end-of-track data end. The sector reader and
// the device step call it.
#include <cstring>

#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu_cd_input.h"

namespace {

constexpr s32 k_out_rate = 44100;
constexpr s32 k_max_out_frames = 9408;
constexpr s32 k_cdda_frames = 588;
constexpr s32 k_k0[4] = {0, 60, 115, 98};
constexpr s32 k_k1[4] = {0, 0, -52, -55};

s16 clamp16(s32 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One sound unit of 28 samples into every step-th s16 of out.
void decode_unit(const u8* group, int k, s32 hist[2], s16* out, int step)
{
    const u8 param = group[4 + k];
    const int range = param & 0x0F, filter = (param >> 4) & 3;
    const int shift = 12 - range < 0 ? 0 : 12 - range;
    const s32 k0 = k_k0[filter], k1 = k_k1[filter];
    s32 s1 = hist[0], s2 = hist[1];
    for (int i = 0; i < 28; i++) {
        const u8 b = group[16 + 4 * i + k / 2];
        const s32 nibble = s32(s8(u8((k & 1) ? (b & 0xF0) : (b << 4)))) >> 4;
        const s32 s = clamp16((nibble << shift) + ((s1 * k0 + s2 * k1 + 32) >> 6));
        s2 = s1;
        s1 = s;
        out[i * step] = s16(s);
    }
    hist[0] = s1;
    hist[1] = s2;
}

// A stereo group's left unit k and right unit k + 1 into interleaved frames: the two filter
// chains are independent, so they run side by side.
void decode_unit_pair(const u8* group, int k, s32 hist_l[2], s32 hist_r[2], s16* out)
{
    const u8 pl = group[4 + k], pr = group[5 + k];
    const int shl = 12 - (pl & 0x0F) < 0 ? 0 : 12 - (pl & 0x0F);
    const int shr = 12 - (pr & 0x0F) < 0 ? 0 : 12 - (pr & 0x0F);
    const s32 l0 = k_k0[(pl >> 4) & 3], l1 = k_k1[(pl >> 4) & 3];
    const s32 r0 = k_k0[(pr >> 4) & 3], r1 = k_k1[(pr >> 4) & 3];
    s32 a1 = hist_l[0], a2 = hist_l[1], b1 = hist_r[0], b2 = hist_r[1];
    for (int i = 0; i < 28; i++) {
        const u8 b = group[16 + 4 * i + k / 2]; // k is even: low nibble left, high right
        const s32 nl = s32(s8(u8(b << 4))) >> 4, nr = s32(s8(u8(b & 0xF0))) >> 4;
        const s32 l = clamp16((nl << shl) + ((a1 * l0 + a2 * l1 + 32) >> 6));
        const s32 r = clamp16((nr << shr) + ((b1 * r0 + b2 * r1 + 32) >> 6));
        a2 = a1;
        a1 = l;
        b2 = b1;
        b1 = r;
        out[2 * i] = s16(l);
        out[2 * i + 1] = s16(r);
    }
    hist_l[0] = a1;
    hist_l[1] = a2;
    hist_r[0] = b1;
    hist_r[1] = b2;
}

} // namespace

// Runs of 64 or more frames silent in both channels become audio events. Such a run holds a
// whole aligned block of 32 frames, so only every 32nd frame is looked at until one is silent;
// the run around it is then measured both ways.
void cd_note_silence(const s16* frames, s32 count, s32 lba, u32 tag)
{
    auto silent = [frames](s32 i) { return frames[2 * i] == 0 && frames[2 * i + 1] == 0; };
    s32 from = 0; // frames before this belong to runs already measured
    for (s32 b = 0; b < count; b += 32) {
        if (b < from || !silent(b))
            continue;
        s32 first = b, end = b + 1;
        while (first > from && silent(first - 1))
            first--;
        while (end < count && silent(end))
            end++;
        const s32 run = end - first;
        if (run >= 64)
            audio_trace_event(9, lba, (u32(run > 0x3FFF ? 0x3FFF : run) | ((u32(first) << 14) & 0x0FFFC000u)) + tag);
        from = end;
    }
}

s32 cd_xa_decode(const u8* raw, int stereo, s32 hist_l[2], s32 hist_r[2], s16* out)
{
    s32 frames = 0;
    for (int g = 0; g < 18; g++) {
        const u8* group = raw + 24 + 128 * g;
        if (stereo) {
            for (int j = 0; j < 4; j++) {
                decode_unit_pair(group, 2 * j, hist_l, hist_r, out + 2 * frames);
                frames += 28;
            }
        } else {
            for (int k = 0; k < 8; k++) {
                s16* o = out + 2 * frames;
                decode_unit(group, k, hist_l, o, 2);
                for (int i = 0; i < 28; i++)
                    o[2 * i + 1] = o[2 * i];
                frames += 28;
            }
        }
    }
    if (!stereo) {
        hist_r[0] = hist_l[0];
        hist_r[1] = hist_l[1];
    }
    return frames;
}

// Both XA rates are multiples of 6,300 = 44,100 / 7, so every phase is too and the step
// (b - a) x phase / 44,100 is exactly (b - a) x (phase / 6,300) / 7, truncated alike, in 32 bits.
// Seven outputs bring the phase back to 0, so the steps repeat with a period of seven.
namespace {

struct XaPeriod {
    s32 offset[7], sevenths[7], advance;
};

constexpr XaPeriod xa_period(s32 rate)
{
    XaPeriod p{};
    for (s32 j = 0, ph = 0, at = 0; j < 7; j++) {
        p.offset[j] = at;
        p.sevenths[j] = ph / 6300;
        ph += rate;
        at += ph / k_out_rate;
        ph %= k_out_rate;
    }
    p.advance = 7 * rate / k_out_rate;
    return p;
}

// Whole periods at one rate, their steps known when compiled; each output reads its input
// and the next one, both inside the input. Returns the outputs written; *i is moved on.
template <s32 Rate>
s32 xa_resample_periods(const s16* in, s32 n, s32* i, s16* out)
{
    constexpr XaPeriod p = xa_period(Rate);
    s32 o = 0, at = *i;
    for (; o + 7 <= k_max_out_frames && at + p.offset[6] + 1 < n; o += 7, at += p.advance) {
#pragma GCC unroll 7
        for (int j = 0; j < 7; j++) {
            const s16* a = in + 2 * (at + p.offset[j]);
            out[2 * (o + j)] = s16(a[0] + (a[2] - a[0]) * p.sevenths[j] / 7);
            out[2 * (o + j) + 1] = s16(a[1] + (a[3] - a[1]) * p.sevenths[j] / 7);
        }
    }
    *i = at;
    return o;
}

} // namespace

s32 cd_xa_resample(const s16* in, s32 n, s32 rate, s16* out)
{
    s32 phase = 0, i = 0, o = 0;
    if (rate == 37800)
        o = xa_resample_periods<37800>(in, n, &i, out);
    else if (rate == 18900)
        o = xa_resample_periods<18900>(in, n, &i, out);
    while (o < k_max_out_frames && i < n) {
        const s16* a = in + 2 * i;
        const s16* b = i + 1 < n ? a + 2 : a;
        const s32 sevenths = phase / 6300;
        for (int c = 0; c < 2; c++)
            out[2 * o + c] = s16(a[c] + (b[c] - a[c]) * sevenths / 7);
        o++;
        phase += rate;
        if (phase >= k_out_rate) {
            i += phase / k_out_rate;
            phase %= k_out_rate;
        }
    }
    return o;
}

void cd_apply_volumes(s16* frames, s32 count)
{
    const u8* v = g_cd.cd_decode_vol;
    if (v[0] == 0x80 && v[1] == 0 && v[2] == 0 && v[3] == 0x80)
        return;
    for (s32 i = 0; i < count; i++) {
        const s32 l = frames[2 * i], r = frames[2 * i + 1];
        frames[2 * i] = clamp16(((v[0] * l) >> 7) + ((v[2] * r) >> 7));
        frames[2 * i + 1] = clamp16(((v[1] * l) >> 7) + ((v[3] * r) >> 7));
    }
}

void cd_play_xa_sector(const u8* raw, s32 lba)
{
    const u8 file = raw[16], channel = raw[17], coding = raw[19];
    if (!g_cd.xa_stream_active || file != g_cd.xa_stream_file || channel != g_cd.xa_stream_channel
        || coding != g_cd.xa_stream_coding) {
        g_cd.xa_hist_l[0] = g_cd.xa_hist_l[1] = g_cd.xa_hist_r[0] = g_cd.xa_hist_r[1] = 0;
        g_cd.xa_stream_file = file;
        g_cd.xa_stream_channel = channel;
        g_cd.xa_stream_coding = coding;
        g_cd.xa_stream_active = 1;
    }
    static s16 decoded[2 * 4032];
    static s16 out[2 * k_max_out_frames];
    const s32 n = cd_xa_decode(raw, coding & 1, g_cd.xa_hist_l, g_cd.xa_hist_r, decoded);
    cd_note_silence(decoded, n, lba, 0);
    const s32 count = cd_xa_resample(decoded, n, ((coding >> 2) & 3) ? 18900 : 37800, out);
    cd_note_silence(out, count, lba, 0x10000000u);
    cd_apply_volumes(out, count);
    spu_cd_audio_push(out, count);
    trace_cdrom('A', 0, (u32(count / 32) & 0xFF) | u32(coding) << 8 | u32(channel) << 16 | u32(file) << 24, 0);
}

// ---- CD audio ----------------------------------------------------------------------------

static void report(const s16* frames)
{
    const s32 n = g_cd.cdda_lba + 150 < 0 ? 0 : g_cd.cdda_lba + 150;
    const s32 f = n % 75;
    if (f % 10 || g_cd.irq_flag)
        return;
    const s32 start = s32(iso_cdda_track_start_lba(g_cd.iso_handle, g_cd.cdda_track));
    u8 r[8];
    r[0] = g_cd.stat_reg;
    r[1] = cd_bcd(u32(g_cd.cdda_track));
    r[2] = g_cd.cdda_lba >= start ? 1 : 0;
    if ((f / 10) & 1) {
        const s32 d = g_cd.cdda_lba >= start ? g_cd.cdda_lba - start : start - g_cd.cdda_lba;
        r[3] = cd_bcd(u32(d / 4500));
        r[4] = u8(cd_bcd(u32(d / 75 % 60)) | 0x80);
        r[5] = cd_bcd(u32(d % 75));
    } else {
        r[3] = cd_bcd(u32(n / 4500));
        r[4] = cd_bcd(u32(n / 75 % 60));
        r[5] = u8((f / 10) << 4);
    }
    s32 peak = 0;
    for (s32 i = 0; i < k_cdda_frames; i++) {
        const s32 v = frames[2 * i] < 0 ? -s32(frames[2 * i]) : frames[2 * i];
        peak = v > peak ? v : peak;
    }
    if (peak > 0x7FFF)
        peak = 0x7FFF;
    r[6] = u8(peak);
    r[7] = u8(peak >> 8);
    cd_respond(r, 8, CD_INT_DATA_READY);
}

// Past the track's end: on into the next audio track, or the end of play.
static void end_check(void)
{
    const IsoHandle h = g_cd.iso_handle;
    const s32 t = g_cd.cdda_track, count = iso_cdda_track_count(h);
    const u32 bound = (t > 0 && t < count) ? iso_cdda_track_pregap_lba(h, t + 1) : iso_cdda_sector_count(h);
    if (bound && g_cd.cdda_lba >= 0 && u32(g_cd.cdda_lba) < bound)
        return;
    if (!(g_cd.mode_reg & CD_MODE_AUTO_PAUSE) && t < count && iso_cdda_track_is_audio(h, t + 1)) {
        g_cd.cdda_track = t + 1;
        return;
    }
    g_cd.cdda_playing = 0;
    g_cd.cdda_track = 0;
    g_cd.cdda_delay = 0;
    g_cd.stat_reg &= 0x7F;
    g_cd.cdda_data_end_pending = 1;
    deliver_cdda_data_end();
}

void cd_cdda_step(u32 elapsed)
{
    g_cd.cdda_delay -= s32(elapsed);
    if (g_cd.cdda_delay > 0)
        return;
    static u8 sector[CD_RAW_SECTOR];
    static s16 frames[2 * k_cdda_frames];
    for (int played = 0; played < 16 && g_cd.cdda_playing && g_cd.cdda_delay < 1; played++) {
        if (g_cd.cdda_lba < 0 || !iso_read_cdda_sector(g_cd.iso_handle, u32(g_cd.cdda_lba), sector, CD_RAW_SECTOR))
            std::memset(sector, 0, sizeof sector);
        std::memcpy(frames, sector, sizeof frames);
        if (g_cd.mode_reg & CD_MODE_REPORT)
            report(frames);
        if (g_cd.cd_muted)
            std::memset(frames, 0, sizeof frames);
        cd_apply_volumes(frames, k_cdda_frames);
        spu_cd_audio_push(frames, k_cdda_frames);
        g_cd.cdda_sectors_played++;
        trace_cdrom('d', 0, u32(g_cd.cdda_lba), u32(g_cd.cdda_track));
        g_cd.cdda_delay += s32(CD_PERIOD_SINGLE);
        g_cd.cdda_lba++;
        end_check();
    }
    if (g_cd.cdda_playing && g_cd.cdda_delay < 1)
        g_cd.cdda_delay = s32(CD_PERIOD_SINGLE);
}

void deliver_cdda_data_end(void)
{
    if (g_cd.cdda_data_end_pending && !g_cd.irq_flag) {
        g_cd.cdda_data_end_pending = 0;
        cd_respond_stat(CD_INT_DATA_END);
    }
}
