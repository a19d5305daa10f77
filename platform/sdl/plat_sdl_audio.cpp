// SDL2's audio device behind plat_sdl_audio.h. Owns the one open device and the host callback
// it forwards to (in chunks of at most 16 KiB, as the stream feed the callers are written to).
#include "platform/sdl/plat_sdl_audio.h"

#include <SDL2/SDL.h>

#include <cstring>

// Zero means no device is open: open refuses while this is set, and the calls that act on the
// device test it first. The callback and its user pointer are set before the device opens and
// dropped after it closes, because s_feed reads them on SDL's audio thread.
static SDL_AudioDeviceID s_device;
static PsxAudioCallback s_callback;
static void* s_userdata;

int plat_sdl_audio_init(void) { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

void plat_sdl_audio_quit(void) { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// Splits SDL's request into chunks and calls the host once for each: 40000 bytes become 16384,
// 16384 and 7232.
static void SDLCALL s_feed(void*, Uint8* stream, int len)
{
    enum { CHUNK = 16384 };
    while (len > 0) {
        int n = len < CHUNK ? len : CHUNK;
        if (s_callback)
            s_callback(s_userdata, stream, n);
        else
            std::memset(stream, 0, (size_t)n);
        stream += n;
        len -= n;
    }
}

uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have)
{
    if (!want || s_device)
        return 0;
    SDL_AudioSpec w;
    SDL_zero(w);
    w.freq = want->freq;
    w.format = (SDL_AudioFormat)want->format;
    w.channels = want->channels;
    // A request of 0 frames becomes 1024.
    w.samples = want->buffer_frames ? want->buffer_frames : 1024;
    // Without a callback w.callback stays null, which puts SDL in queue mode; SDL_QueueAudio
    // refuses a device opened with a callback.
    if (want->callback) {
        s_callback = want->callback;
        s_userdata = want->userdata;
        w.callback = s_feed;
    }
    SDL_AudioSpec got;
    SDL_zero(got);
    // No changes allowed: SDL converts to the device, so the callback's format stays ours.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &w, &got, 0);
    if (!dev) {
        s_callback = nullptr;
        s_userdata = nullptr;
        return 0;
    }
    s_device = dev;
    // Starting from the request carries over the fields SDL does not report, such as the callback
    // and user pointer.
    if (have) {
        *have = *want;
        have->freq = got.freq;
        have->format = got.format;
        have->channels = got.channels;
        have->buffer_frames = got.samples;
    }
    return dev;
}

int psx_sdl_audio_resume(void)
{
    if (!s_device)
        return -1;
    SDL_PauseAudioDevice(s_device, 0);
    // SDL_PauseAudioDevice returns nothing, so success is read back from the device's status.
    return SDL_GetAudioDeviceStatus(s_device) == SDL_AUDIO_PLAYING ? 0 : -1;
}

void psx_sdl_audio_close(void)
{
    if (!s_device)
        return;
    // Closing ends the callbacks first; only then can the pointers s_feed uses be cleared.
    SDL_CloseAudioDevice(s_device);
    s_device = 0;
    s_callback = nullptr;
    s_userdata = nullptr;
}

void psx_sdl_audio_clear(void)
{
    if (s_device)
        SDL_ClearQueuedAudio(s_device);
}

uint32_t psx_sdl_audio_queued_size(void) { return s_device ? SDL_GetQueuedAudioSize(s_device) : 0; }

int psx_sdl_audio_queue(const void* data, uint32_t len)
{
    if (!s_device)
        return -1;
    return SDL_QueueAudio(s_device, data, len) == 0 ? 0 : -1;
}

// While the lock is held s_feed cannot run, so a long hold can starve playback. Pair each call
// with psx_sdl_audio_unlock.
void psx_sdl_audio_lock(void)
{
    if (s_device)
        SDL_LockAudioDevice(s_device);
}

void psx_sdl_audio_unlock(void)
{
    if (s_device)
        SDL_UnlockAudioDevice(s_device);
}
