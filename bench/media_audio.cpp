// The host audio output's costs: one pull of 1,024 frames from the rate-adaptive buffer at
// the start-up configuration (32 taps, 2 channels, 44,100 to 48,000 Hz; the target is under
// 50 us, 0.25 % of a core at 48 kHz), and the time SDL's audio thread holds the device lock
// for one such callback (the pull and tap 2's counting, under the layer's lock of a device
// opened on SDL's dummy driver).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/plat_sdl_audio.h"
#include "runtime/media/audio/rab.h"
#include "runtime/media/spu/audio_trace.h"

namespace {

RabConfig startup_config()
{
    RabConfig c{};
    rab_config_defaults(&c);
    c.input_rate = 44100.0;
    c.output_rate = 48000.0;
    c.target_ms = 60.0;
    c.ki = 0.0;
    return c;
}

// A steady tone, pushed so that every pull interpolates (no underrun holds).
struct Fed {
    RabState st{};
    std::vector<int16_t> in, out;
    Fed() : in(2 * 941), out(2 * 1024)
    {
        const RabConfig c = startup_config();
        rab_init(&st, &c);
        for (size_t k = 0; k < in.size(); k++)
            in[k] = (int16_t)((k * 2654435761u) >> 20);
        for (int k = 0; k < 4; k++)
            rab_push(&st, in.data(), 941);
    }
    ~Fed() { rab_free(&st); }
};

void BM_RabPull1024(benchmark::State& state)
{
    Fed f;
    for (auto _ : state) {
        state.PauseTiming();
        rab_push(&f.st, f.in.data(), 941); // what 1,024 frames at 48 kHz take of 44.1 kHz
        state.ResumeTiming();
        rab_pull(&f.st, f.out.data(), 1024);
        benchmark::DoNotOptimize(f.out.data());
    }
    if (f.st.stats.underruns)
        state.SkipWithError("the buffer ran dry");
}
BENCHMARK(BM_RabPull1024)->Unit(benchmark::kMicrosecond);

void BM_CallbackLockHold(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!plat_sdl_audio_init()) {
        state.SkipWithError("no SDL audio");
        return;
    }
    PsxAudioSpec want{48000, PSX_AUDIO_S16LE, 2, 1024, 0, nullptr, nullptr};
    if (!psx_sdl_audio_open(&want, nullptr)) {
        state.SkipWithError("the dummy device did not open");
        plat_sdl_audio_quit();
        return;
    }
    Fed f;
    audio_trace_init();
    for (auto _ : state) {
        state.PauseTiming();
        rab_push(&f.st, f.in.data(), 941);
        state.ResumeTiming();
        psx_sdl_audio_lock();
        rab_pull(&f.st, f.out.data(), 1024);
        audio_trace_pcm(AUDIO_TAP_HOST, f.out.data(), 1024);
        psx_sdl_audio_unlock();
    }
    psx_sdl_audio_close();
    plat_sdl_audio_quit();
}
BENCHMARK(BM_CallbackLockHold)->Unit(benchmark::kMicrosecond);

} // namespace
