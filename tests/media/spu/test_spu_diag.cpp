// SPU and audio diagnostics: the event ring past its size, what the event records and state
// records hold, the taps' silent and audible counts, and the CD input's overflow counts.
#include <vector>

#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/media/spu/spu_diag.h"
#include "runtime/media/spu/spu_internal.h"
#include "tests/media/spu/spu_fixture.h"

namespace {

using SpuDiag = SpuTest;

TEST_F(SpuDiag, EventRingKeepsTheNewestMillion)
{
    for (u32 k = 0; k < 1048577; k++)
        spu_event_record(SPU_EVENT_KEYON, 0, k);
    EXPECT_EQ(spu_event_total(), 1048577u);
    std::vector<SpuEvent> ev(2000000);
    ASSERT_EQ(spu_event_get(ev.data(), 2000000), 1048576u);
    EXPECT_EQ(ev[0].seq, 1u);
    EXPECT_EQ(ev[0].address, 1u);
    EXPECT_EQ(ev[1048575].seq, 1048576u);
    EXPECT_EQ(spu_event_get(nullptr, 5), 0u);
    EXPECT_EQ(spu_event_get(ev.data(), 0), 0u);
    spu_event_reset();
    EXPECT_EQ(spu_event_get(ev.data(), 10), 0u);
}

TEST_F(SpuDiag, KeyEventsCarryTheVoicesRegisters)
{
    reg(0x1F801C44, 0x1234); // voice 4 pitch
    reg(0x1F801C46, 0x0400); // start 0x2000
    reg(0x1F801C48, 0xABCD);
    reg(0x1F801D88, 1 << 4);
    reg(0x1F801D8C, 1 << 4);
    reg(0x1F801D8C, 1 << 5); // not sounding: no event
    SpuEvent ev[4];
    ASSERT_EQ(spu_event_get(ev, 4), 2u);
    EXPECT_EQ(ev[0].kind, SPU_EVENT_KEYON);
    EXPECT_STREQ(spu_event_kind_name(ev[0].kind), "KEYON");
    EXPECT_EQ(ev[0].voice, 4);
    EXPECT_EQ(ev[0].pitch, 0x1234);
    EXPECT_EQ(ev[0].address, 0x2000u);
    EXPECT_EQ(ev[0].adsr1, 0xABCD);
    EXPECT_EQ(ev[1].kind, SPU_EVENT_KEYOFF);
    SpuGlobalState g;
    spu_get_global_state(&g);
    EXPECT_EQ(g.kon, 1u << 4);
    EXPECT_EQ(g.koff, 1u << 5);
    EXPECT_EQ(g.active_mask, 1u << 4);
    SpuVoiceState v;
    spu_get_voice_state(4, &v);
    EXPECT_EQ(v.active, 1u);
    EXPECT_EQ(v.env_phase, 3);
    spu_get_voice_state(24, &v);
    EXPECT_EQ(v.active, 0u);
    EXPECT_EQ(v.pitch, 0);
}

TEST_F(SpuDiag, TapsCountSilentAudibleAndPeak)
{
    audio_trace_init();
    std::vector<s16> quiet(2 * 100);
    for (int k = 0; k < 100; k++)
        quiet[2 * k] = 256, quiet[2 * k + 1] = -256;
    audio_trace_pcm(AUDIO_TAP_CD_IN, quiet.data(), 100);
    const s16 loud[4] = {0, -32768, 257, 0};
    audio_trace_pcm(AUDIO_TAP_CD_IN, loud, 2);
    audio_trace_pcm(4, loud, 2);
    audio_trace_pcm(AUDIO_TAP_CD_IN, nullptr, 2);
    AudioTraceStats st;
    audio_trace_get_stats(&st);
    EXPECT_EQ(st.frames[1], 102u);
    EXPECT_EQ(st.nonsilent[1], 102u);
    EXPECT_EQ(st.audible[1], 2u);
    EXPECT_EQ(st.peak[1], 32768);
    EXPECT_EQ(st.queue_lowater, 0u);
    // Known silence counts its frames only, with the same refusals.
    audio_trace_silence(AUDIO_TAP_CD_IN, 1);
    audio_trace_silence(AUDIO_TAP_CD_IN, 30);
    audio_trace_silence(AUDIO_TAP_CD_IN, 0);
    audio_trace_silence(AUDIO_TAP_CD_IN, -5);
    audio_trace_silence(4, 7);
    audio_trace_silence(AUDIO_TAP_VOICES, 3);
    audio_trace_get_stats(&st);
    EXPECT_EQ(st.frames[1], 133u);
    EXPECT_EQ(st.nonsilent[1], 102u);
    EXPECT_EQ(st.audible[1], 2u);
    EXPECT_EQ(st.peak[1], 32768);
    EXPECT_EQ(st.frames[3], 3u);
    EXPECT_EQ(st.frames[0] + st.frames[2], 0u); // nothing reached another tap
    audio_trace_event(AUDIO_EV_PUMP, 735, 40);
    audio_trace_event(AUDIO_EV_PUMP, 735, 12);
    audio_trace_get_stats(&st);
    EXPECT_EQ(st.pump_calls, 2u);
    EXPECT_EQ(st.queue_hiwater, 40u);
    EXPECT_EQ(st.queue_lowater, 12u);
    EXPECT_EQ(audio_trace_tap_rate(9), 44100u);
}

TEST_F(SpuDiag, OversizedCdPushKeepsTheLast352800)
{
    std::vector<s16> frames(2 * 400000);
    for (size_t k = 0; k < 400000; k++)
        frames[2 * k] = frames[2 * k + 1] = (s16)k;
    spu_cd_audio_push(frames.data(), 400000);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_frames, 352800u);
    EXPECT_EQ(info.cd_overflow_frames, 47200u);
    EXPECT_EQ(info.cd_push_frames, 400000u);
    std::vector<s16> ring(2 * 352800);
    spu_cd_ring_copy(ring.data());
    EXPECT_EQ(ring[0], (s16)47200);
    spu_cd_audio_push(frames.data(), 10); // a full ring drops its oldest
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_overflow_frames, 47210u);
    EXPECT_EQ(info.cd_frames, 352800u);
    // Enabled but disabled CD audio consumes the ring without underflow counts.
    spu_cd_audio_reset();
    spu_cd_audio_push(frames.data(), 5);
    reg(0x1F801DAA, 0x8000);
    to_frame(10);
    spu_catch_up();
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_frames, 0u);
    EXPECT_EQ(info.cd_underflow_frames, 0u);
    reg(0x1F801DAA, 0x8001);
    to_frame(20);
    spu_catch_up();
    spu_debug_info(&info);
    EXPECT_EQ(info.cd_underflow_frames, 10u);
}

} // namespace
