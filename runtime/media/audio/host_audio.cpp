// The host audio output (host_audio.h): start-up, the pump, the device callback and the
// statistics. The buffer is touched only under the device's lock: the callback runs inside
// it, and the main thread takes it around every push and every read of the buffer's figures.
#include "runtime/media/audio/host_audio.h"

#include <cmath>
#include <cstring>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl_audio.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/audio/rab.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_output.h"

// Moves the SPU's finished stereo frames to the host device by one of two routes. Normally each
// pump pushes them into a rate-adaptive buffer that the device callback drains; in legacy mode
// they go straight to SDL's queue. A pump first checks the route, then lets the SPU catch up,
// takes at most one buffer of frames, applies the gains and delivers. A sink pump consumes and
// counts frames without playing them. Start-up has to open the device and prepare the buffer
// before playback resumes, and shutdown closes the device before freeing that buffer.
enum : u32 {
    PUMP_FRAMES = 2048,
    LEGACY_RATE = 44100,
    LEGACY_QUEUE_CAP = 35280, // bytes: 200 ms at 44,100 Hz
};

static RabState s_drc;
static int s_drc_ready;
static u32 sdl_audio_device;
static s16 sdl_audio_buf[2 * PUMP_FRAMES];
// Set by the first legacy delivery, so the empty queue before it does not count as an underrun.
static int s_had_audio;
// The buffer's underrun total at the last check; pumps report only the increase since then.
static u64 s_prev_underruns;
static int s_audio_inited;
u64 g_legacy_underruns;
u32 g_audio_host_rate;

bool audio_legacy_mode(void) { return psx_switch_on("CORVANE_AUDIO_LEGACY") != 0; }

// Plays silence until the buffer is initialised, because rab_pull needs a ready state.
void sdl_drc_callback(void*, u8* buf, int len)
{
    if (!s_drc_ready) {
        std::memset(buf, 0, (size_t)len);
        return;
    }
    // A frame is two 16-bit samples, 4 bytes: a 4096-byte request is 1024 frames.
    const int frames = len / 4;
    rab_pull(&s_drc, (s16*)buf, frames);
    audio_trace_pcm(AUDIO_TAP_HOST, (const s16*)buf, frames);
}

// Given to the SPU as its output gate at start-up. Gate value 2 is not suppressed here, since a
// sink pump still consumes those frames.
int spu_output_suppressed(void)
{
    return psx_netplay_is_resimulating() || psx_selfcheck_resim_active() || s_audio_gate == 1;
}

void sdl_audio_pump_midframe(void)
{
    if (s_audio_gate == 1)
        return;
    sdl_audio_pump(s_audio_gate == 2);
}

// Step 1 of a pump: whether it delivers, and the queued bytes or fill for its event.
static bool s_pump_delivers(int legacy, s32* q)
{
    *q = 0;
    if (legacy && sdl_audio_device) {
        u32 queued = psx_sdl_audio_queued_size();
        *q = (s32)queued;
        // An empty queue after earlier audio means the device ran dry. It is counted, and this
        // pump still delivers to refill it.
        if (queued == 0 && s_had_audio) {
            g_legacy_underruns++;
            audio_trace_event(AUDIO_EV_UNDERRUN, 0, 0);
            return true;
        }
        // Refusing delivery lets the queue drain, which bounds latency at about 200 ms plus one
        // pump. The frames are still taken from the SPU and lost.
        if (queued > LEGACY_QUEUE_CAP) {
            audio_trace_event(AUDIO_EV_QUEUE_CAP, (s32)queued, 0);
            return false;
        }
        return true;
    }
    if (!legacy && sdl_audio_device && s_drc_ready) {
        // Both figures are copied under the lock, so the tracing below does not hold up the
        // callback.
        psx_sdl_audio_lock();
        u64 u = s_drc.stats.underruns;
        double fill = rab_fill_ms(&s_drc);
        psx_sdl_audio_unlock();
        // After a resync the underruns so far are taken as the new baseline, with no event for
        // them.
        if (g_audio_unmute_resync) {
            s_prev_underruns = u;
            g_audio_unmute_resync = 0;
        } else if (u > s_prev_underruns) {
            audio_trace_event(AUDIO_EV_UNDERRUN, (s32)(u - s_prev_underruns), 1);
            s_prev_underruns = u;
        }
        *q = (s32)fill;
        return true;
    }
    return false;
}

// Steps 8 and 9: the fade-in's rising gain, then the host volume, in single precision.
static void s_apply_gains(u32 n)
{
    // Frames of the fade-in still to play. The ramp continues across pumps: what this one leaves
    // over is stored back as the next start.
    const int d = sdl_audio_fadein_left;
    if (d >= 1) {
        const u32 m = (u32)d < n ? (u32)d : n;
        for (u32 k = 0; k < m; k++) {
            // With the whole fade left the first frame gets gain 0; halfway through it gets 0.5.
            // The gain stays below 1, so the cast cannot overflow.
            const float g = 1.0f - (float)(d - (int)k) / (float)HOST_AUDIO_FADEIN_FRAMES;
            sdl_audio_buf[2 * k] = (s16)((float)sdl_audio_buf[2 * k] * g);
            sdl_audio_buf[2 * k + 1] = (s16)((float)sdl_audio_buf[2 * k + 1] * g);
        }
        sdl_audio_fadein_left = d - (int)m;
    }
    const s32 v = host_volume_get();
    // At 100 the samples pass through unchanged.
    if (v < 100) {
        const float g = (float)v / 100.0f;
        for (u32 i = 0; i < 2 * n; i++)
            sdl_audio_buf[i] = (s16)((float)sdl_audio_buf[i] * g);
    }
}

// The pump buffer's first n frames to the rate-adaptive buffer or SDL's queue.
static void s_deliver(int legacy, u32 n)
{
    if (!legacy) {
        psx_sdl_audio_lock();
        rab_push(&s_drc, sdl_audio_buf, n);
        psx_sdl_audio_unlock();
    } else {
        // Legacy mode has no callback, so the host tap is recorded here as frames are queued.
        audio_trace_pcm(AUDIO_TAP_HOST, sdl_audio_buf, (s32)n);
        psx_sdl_audio_queue(sdl_audio_buf, n * 4);
        s_had_audio = 1;
    }
}

void sdl_audio_pump(int sink)
{
    const int legacy = audio_legacy_mode();
    s32 q = 0;
    // Judged before the SPU catches up. A sink pump skips the check, so it reports no underruns or
    // queue caps.
    const bool deliver = !sink && s_pump_delivers(legacy, &q);
    spu_catch_up();
    // A pending resync throws away what the SPU has produced and ends this pump, so playback
    // restarts from fresh frames.
    if (g_audio_cycle_resync == 1) {
        spu_output_flush();
        g_audio_cycle_resync = 0;
        if (legacy && sdl_audio_device)
            psx_sdl_audio_clear();
        else
            g_audio_unmute_resync = 1;
        return;
    }
    u32 n = spu_output_available();
    if (n == 0)
        return;
    // The buffer holds 2048 frames: with 3000 waiting, 952 are dropped, and a sink pump counts
    // those too.
    if (n > PUMP_FRAMES) {
        spu_output_drop(n - PUMP_FRAMES);
        if (sink)
            g_turbo_audio_sink_frames += n - PUMP_FRAMES;
        n = PUMP_FRAMES;
    }
    audio_trace_event(AUDIO_EV_PUMP, (s32)n, (u32)q);
    spu_output_pop(sdl_audio_buf, n);
    if (sink) {
        g_turbo_audio_sink_frames += n;
        audio_trace_event(AUDIO_EV_PUMP_SINK, (s32)n, 0);
        return;
    }
    // Tested only after the pop, so the SPU's output is consumed even when nothing can play it.
    if (!deliver || !sdl_audio_device)
        return;
    s_apply_gains(n);
    s_deliver(legacy, n);
}

// Ramps linearly from the level now being heard, volume times fade-in progress, down to silence.
// At volume 50 with no fade-in left, five frames get 0.5, 0.375, 0.25, 0.125 and 0.
void audio_fade_out_apply(s16* frames, u32 count, int volume, int fadein_left)
{
    if (!count)
        return;
    const double start = volume / 100.0 * (1.0 - double(fadein_left) / HOST_AUDIO_FADEIN_FRAMES);
    // A single frame would otherwise divide by zero; with a span of 1 its gain is 0.
    const double span = count > 1 ? double(count - 1) : 1.0;
    for (u32 i = 0; i < count; i++) {
        const double gain = start * double(count - 1 - i) / span;
        frames[2 * i] = s16(double(frames[2 * i]) * gain);
        frames[2 * i + 1] = s16(double(frames[2 * i + 1]) * gain);
    }
}

// Bypasses s_apply_gains, because the fade-out already includes the volume and the fade-in;
// applying them again would make the level jump.
void sdl_audio_fade_out_chunk(void)
{
    spu_catch_up();
    const u32 n = spu_output_pop(sdl_audio_buf, HOST_AUDIO_FADEIN_FRAMES);
    audio_fade_out_apply(sdl_audio_buf, n, host_volume_get(), sdl_audio_fadein_left);
    if (n && sdl_audio_device)
        s_deliver(audio_legacy_mode(), n);
}

void sdl_audio_startup(int buffer_ms, int headless)
{
    audio_trace_init();
    const int legacy = audio_legacy_mode();
    // Initialised at most once until shutdown. A headless start without it leaves the device at 0,
    // and pumps then only consume frames.
    if (!headless && !s_audio_inited)
        s_audio_inited = plat_sdl_audio_init();
    PsxAudioSpec want{};
    // Legacy frames go to the device unresampled, so it must run at the SPU's own rate.
    want.freq = legacy ? (int32_t)LEGACY_RATE : g_audio_freq;
    want.format = PSX_AUDIO_S16LE;
    want.channels = 2;
    want.buffer_frames = 1024;
    want.use_callback = !legacy;
    want.callback = legacy ? nullptr : sdl_drc_callback;
    PsxAudioSpec have = want;
    sdl_audio_device = s_audio_inited ? psx_sdl_audio_open(&want, &have) : 0;
    if (sdl_audio_device) {
        if (!legacy) {
            RabConfig c{};
            c.channels = 2;
            c.input_rate = LEGACY_RATE;
            // The rate the device actually opened with, which may differ from the one requested;
            // the buffer converts from 44,100 Hz to it.
            c.output_rate = have.freq;
            c.taps = 32;
            c.phases = 512;
            // The requested latency is held to 30..500 ms: 10 becomes 30 and 900 becomes 500.
            c.target_ms = buffer_ms < 30 ? 30 : buffer_ms > 500 ? 500 : buffer_ms;
            c.span_ms = 280;
            c.kp = 0.02;
            c.ki = 0;
            c.limit = 0.005;
            c.smoothing_ms = 75;
            c.slew_pct_s = 0.75;
            c.dead_band_ms = 1;
            c.reserve1 = 12;
            c.reserve2 = 235;
            psx_sdl_audio_lock();
            s_drc_ready = rab_init(&s_drc, &c) == 0;
            psx_sdl_audio_unlock();
        }
        g_audio_host_rate = (u32)have.freq;
        audio_trace_set_tap_rate(AUDIO_TAP_HOST, g_audio_host_rate);
        psx_sdl_audio_resume();
    }
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    spu_set_output_gate(spu_output_suppressed);
    // An immediate first pump, unless the gate is 1; gate 2 makes it a sink pump.
    if (s_audio_gate != 1)
        sdl_audio_pump(s_audio_gate == 2);
}

// The hooks go first, so no mid-frame pump is started through them during teardown. The device
// closes before rab_free, because its callback reads the buffer.
void sdl_audio_shutdown(void)
{
    psx_set_midframe_audio_pump(nullptr);
    spu_set_output_gate(nullptr);
    psx_sdl_audio_clear();
    psx_sdl_audio_close();
    sdl_audio_device = 0;
    if (s_drc_ready) {
        s_drc_ready = 0;
        rab_free(&s_drc);
    }
    // Cleared so that the next session's first empty queue is not taken for an underrun.
    s_had_audio = 0;
    s_prev_underruns = 0;
    if (s_audio_inited) {
        plat_sdl_audio_quit();
        s_audio_inited = 0;
    }
}

// Returns 1 when a device is open, else 0. The output pointers are written without a null check,
// so each must be valid.
int psx_audio_out_stats(double* fill_ms, double* target_ms, u64* underruns, u64* overflows,
                        double* correction, int* legacy, u32* host_rate)
{
    const int leg = audio_legacy_mode();
    *host_rate = g_audio_host_rate;
    // In legacy mode the fill comes from queued bytes at 176,400 per second (44,100 frames of 4
    // bytes): 35,280 bytes are 200 ms. Target, overflows and correction read 0.
    if (!leg && sdl_audio_device && s_drc_ready) {
        psx_sdl_audio_lock();
        *fill_ms = rab_fill_ms(&s_drc);
        *target_ms = s_drc.cfg.target_ms;
        *underruns = s_drc.stats.underruns;
        *overflows = s_drc.stats.overflows;
        *correction = s_drc.correction;
        psx_sdl_audio_unlock();
        *legacy = 0;
        return 1;
    }
    *fill_ms = sdl_audio_device ? (double)psx_sdl_audio_queued_size() / 176400.0 * 1000.0 : 0.0;
    *target_ms = 0;
    *underruns = g_legacy_underruns;
    *overflows = 0;
    *correction = 0;
    *legacy = leg;
    return sdl_audio_device != 0;
}
