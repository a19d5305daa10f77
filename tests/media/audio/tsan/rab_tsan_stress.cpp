// Stress of the rate-adaptive buffer's sharing, built with ThreadSanitizer: the main thread
// pushes frames and reads the figures under the audio layer's lock while SDL's dummy device
// pulls them in its callback on its own thread (counting them on audio tap 2, as the host's
// callback does, while the main thread reads the taps without a lock), and a second thread
// pulls under the same lock. Any access outside the lock, or a tap counter that is not
// atomic, is a race ThreadSanitizer reports (and fails the run on).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sdl/plat_sdl_audio.h"
#include "runtime/media/audio/rab.h"
#include "runtime/media/spu/audio_trace.h"

namespace {

RabState s_rab;
std::atomic<long> s_callbacks;

void pull(void*, uint8_t* buf, int len)
{
    rab_pull(&s_rab, (int16_t*)buf, len / 4);
    audio_trace_pcm(AUDIO_TAP_HOST, (const int16_t*)buf, len / 4);
    s_callbacks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_trace_init(); // before the device, as start-up orders it
    RabConfig c{};
    rab_config_defaults(&c);
    c.input_rate = 44100.0;
    c.ki = 0.0;
    c.target_ms = 30.0;
    if (rab_init(&s_rab, &c) != 0 || !plat_sdl_audio_init()) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    PsxAudioSpec want{48000, PSX_AUDIO_S16LE, 2, 512, 1, pull, nullptr};
    PsxAudioSpec have{};
    if (!psx_sdl_audio_open(&want, &have) || psx_sdl_audio_resume() != 0) {
        std::fprintf(stderr, "the dummy device did not open\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread puller([&] {
        std::vector<int16_t> out(2 * 256);
        while (!stop.load()) {
            psx_sdl_audio_lock();
            rab_pull(&s_rab, out.data(), 256);
            psx_sdl_audio_unlock();
            std::this_thread::yield();
        }
    });
    std::vector<int16_t> in(2 * 735);
    for (size_t k = 0; k < in.size(); k++)
        in[k] = (int16_t)(k * 37);
    double fill = 0.0;
    u64 seen = 0;
    for (int i = 0; i < 20000 || s_callbacks.load() < 20; i++) {
        psx_sdl_audio_lock();
        rab_push(&s_rab, in.data(), 735);
        fill += rab_fill_ms(&s_rab) + (double)s_rab.stats.underruns;
        psx_sdl_audio_unlock();
        AudioTraceStats st;
        audio_trace_get_stats(&st);
        seen = st.frames[AUDIO_TAP_HOST]; // read while the audio thread counts
        if (i > 2000000)
            break;
    }
    stop.store(true);
    puller.join();
    psx_sdl_audio_close();
    plat_sdl_audio_quit();
    RabStats s;
    rab_get_stats(&s_rab, &s);
    rab_free(&s_rab);
    const u64 tapped = audio_trace_tap_total(AUDIO_TAP_HOST);
    std::printf("pushed %llu pulled %llu callbacks %ld, tap 2 %llu frames (fill sum %.0f)\n",
                (unsigned long long)s.pushed, (unsigned long long)s.pulled, s_callbacks.load(),
                (unsigned long long)tapped, fill);
    return s_callbacks.load() >= 20 && s.pulled > 0 && tapped >= seen && tapped > 0 ? 0 : 1;
}
