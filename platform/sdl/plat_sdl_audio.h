// The audio face of the thin SDL layer: one playback device at a time, either fed by a host
// callback on SDL's audio thread (the rate-adaptive output) or without a callback, fed
// through SDL's queue (the legacy output). Callers: the host audio output. The device's lock
// is the lock the callback runs under; the main thread takes it around what the callback reads.
#pragma once

#include <cstdint>

// Fills len bytes at buf on SDL's audio thread, inside the device's lock.
typedef void (*PsxAudioCallback)(void* user, uint8_t* buf, int len);

enum : int32_t { PSX_AUDIO_S16LE = 0x8010 };

struct PsxAudioSpec {
    int32_t freq;
    int32_t format;         // PSX_AUDIO_S16LE is the only one used
    uint8_t channels;
    uint16_t buffer_frames; // carried; SDL picks its own period
    int32_t use_callback;   // carried; the callback pointer decides
    PsxAudioCallback callback;
    void* userdata;
};

// The audio subsystem; each successful init is paired with one quit.
int plat_sdl_audio_init(void);
void plat_sdl_audio_quit(void);

// Opens the default playback device (paused); 0 with a null spec, while a device is open, or
// when SDL fails (plat_sdl_error). On success copies the obtained rate, format, channels and
// buffer frames into *have when given.
uint32_t psx_sdl_audio_open(const PsxAudioSpec* want, PsxAudioSpec* have);
int psx_sdl_audio_resume(void); // 0, or -1 on failure or without a device
// The rest do nothing without a device.
void psx_sdl_audio_close(void);
void psx_sdl_audio_clear(void);
uint32_t psx_sdl_audio_queued_size(void);            // bytes waiting in the queue
int psx_sdl_audio_queue(const void* data, uint32_t len); // 0, or -1
void psx_sdl_audio_lock(void);
void psx_sdl_audio_unlock(void);
