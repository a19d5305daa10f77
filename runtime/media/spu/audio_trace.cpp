// The audio trace's taps, pump counters and event ring (see audio_trace.h). Stores into
// fixed state (the event ring mapped at its first event); tap 2 is fed from the host's audio thread in rate-adaptive mode, so the
// taps' counters are relaxed atomics and a reader may see them one callback late.
#include "runtime/media/spu/audio_trace.h"

#include <atomic>
#include <cstring>

#include "runtime/media/spu/spu_ring.h"

// The tap statistics loop is written to vectorise; -O2's cheap cost model alone leaves it scalar.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

constexpr u32 EVENT_RING = 524288;

// Each counter has one writer; relaxed loads and stores are enough for the readers.
struct Tap {
    std::atomic<u64> frames, nonsilent, audible;
    std::atomic<s32> peak;
};

template <typename T> void bump(std::atomic<T>& a, T by) { a.store(a.load(std::memory_order_relaxed) + by, std::memory_order_relaxed); }

Tap s_taps[AUDIO_TAP_COUNT];
u32 s_tap_rate[AUDIO_TAP_COUNT] = {44100, 44100, 44100, 44100};
u32 s_queue_lowater = 0xFFFFFFFFu;
constinit PlatZeroArray<AudioTraceEvent, EVENT_RING> s_events;
u64 s_event_head;
u32 s_noted_frame;
u64 s_pump_calls, s_pump_skips, s_underruns, s_mute_events, s_unmute_events;
u32 s_queue_hiwater;

} // namespace

void audio_trace_init(void)
{
    for (Tap& t : s_taps) {
        t.frames.store(0, std::memory_order_relaxed);
        t.nonsilent.store(0, std::memory_order_relaxed);
        t.audible.store(0, std::memory_order_relaxed);
        t.peak.store(0, std::memory_order_relaxed);
    }
    s_queue_lowater = 0xFFFFFFFFu;
    s_event_head = 0;
    s_noted_frame = 0;
    s_pump_calls = s_pump_skips = s_underruns = s_mute_events = s_unmute_events = 0;
    s_queue_hiwater = 0;
}

void audio_trace_note_frame(u32 frame) { s_noted_frame = frame; }

void audio_trace_pcm(u32 tap, const s16* frames, s32 count)
{
    if (!frames || tap >= AUDIO_TAP_COUNT || count < 1)
        return;
    Tap& t = s_taps[tap];
    // Counted in 32 bits (count is below 2^31) without branches, so the loop vectorises.
    u32 nonsilent = 0, audible = 0;
    s32 peak = t.peak.load(std::memory_order_relaxed);
    for (s32 k = 0; k < count; k++) {
        const s32 l = frames[2 * k], r = frames[2 * k + 1];
        const s32 a = l < 0 ? -l : l, b = r < 0 ? -r : r;
        const s32 m = a > b ? a : b;
        nonsilent += u32(m > 0);
        audible += u32(m > 256);
        peak = m > peak ? m : peak;
    }
    bump(t.nonsilent, u64(nonsilent));
    bump(t.audible, u64(audible));
    t.peak.store(peak, std::memory_order_relaxed);
    bump(t.frames, (u64)count);
}

void audio_trace_silence(u32 tap, s32 count)
{
    if (tap >= AUDIO_TAP_COUNT || count < 1)
        return;
    bump(s_taps[tap].frames, (u64)count);
}

void audio_trace_event(u16 kind, s32 value, u32 extra)
{
    AudioTraceEvent& e = s_events[s_event_head % EVENT_RING];
    e.seq = s_event_head;
    e.frames = s_taps[AUDIO_TAP_SPU_OUT].frames.load(std::memory_order_relaxed);
    e.host_frame = s_noted_frame;
    e.kind = kind;
    e.zero = 0;
    e.value = value;
    e.extra = extra;
    s_event_head++;
    switch (kind) {
    case AUDIO_EV_PUMP:
        s_pump_calls++;
        s_queue_hiwater = extra > s_queue_hiwater ? extra : s_queue_hiwater;
        s_queue_lowater = extra < s_queue_lowater ? extra : s_queue_lowater;
        break;
    case AUDIO_EV_QUEUE_CAP: s_pump_skips++; break;
    case AUDIO_EV_UNDERRUN: s_underruns++; break;
    case AUDIO_EV_MUTE: s_mute_events++; break;
    case AUDIO_EV_UNMUTE: s_unmute_events++; break;
    default: break;
    }
}

void audio_trace_get_stats(AudioTraceStats* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    for (u32 t = 0; t < AUDIO_TAP_COUNT; t++) {
        out->frames[t] = s_taps[t].frames.load(std::memory_order_relaxed);
        out->nonsilent[t] = s_taps[t].nonsilent.load(std::memory_order_relaxed);
        out->audible[t] = s_taps[t].audible.load(std::memory_order_relaxed);
        out->peak[t] = s_taps[t].peak.load(std::memory_order_relaxed);
    }
    out->pump_calls = s_pump_calls;
    out->pump_skips = s_pump_skips;
    out->underruns = s_underruns;
    out->queue_hiwater = s_queue_hiwater;
    out->queue_lowater = s_queue_lowater == 0xFFFFFFFFu ? 0 : s_queue_lowater;
    out->mutes = s_mute_events;
    out->unmutes = s_unmute_events;
    out->events = s_event_head;
}

u64 audio_trace_tap_total(u32 tap)
{
    return tap < AUDIO_TAP_COUNT ? s_taps[tap].frames.load(std::memory_order_relaxed) : 0;
}
u64 audio_trace_events_total(void) { return s_event_head; }

u32 audio_trace_events_get(AudioTraceEvent* out, u32 max) { return spu_ring_newest(out, max, s_events, s_event_head); }

void audio_trace_set_tap_rate(u32 tap, u32 rate)
{
    if (tap < AUDIO_TAP_COUNT && rate)
        s_tap_rate[tap] = rate;
}

u32 audio_trace_tap_rate(u32 tap) { return tap < AUDIO_TAP_COUNT ? s_tap_rate[tap] : 44100; }

int audio_trace_dump_wav(void) { return -1; }
