// psx-run's audio (see psx_run_audio.h): a gate that keeps the SPU's output only when a
// WAV file was asked for, a mid-frame pump that catches the SPU up (so its interrupts come
// on time) and drains it, and the WAV file written in one piece at the end of the run.
#include "app/psx_run_audio.h"

#include <cstring>
#include <vector>

#include "platform/plat_file.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_output.h"

namespace {

const char* s_path;
std::vector<s16> s_frames; // interleaved left, right

int keep_nothing(void) { return 1; }

void drain(void)
{
    spu_catch_up();
    const u32 n = spu_output_available();
    if (!n)
        return;
    const size_t at = s_frames.size();
    s_frames.resize(at + 2 * (size_t)n);
    spu_output_pop(&s_frames[at], n);
}

void put32(std::vector<u8>& b, u32 v)
{
    for (int k = 0; k < 4; k++)
        b.push_back((u8)(v >> (8 * k)));
}

void put16(std::vector<u8>& b, u32 v)
{
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}

} // namespace

void psx_run_audio_begin(const char* path)
{
    s_path = path;
    s_frames.clear();
    spu_set_output_gate(path ? nullptr : keep_nothing);
    psx_set_midframe_audio_pump(drain);
}

void psx_run_audio_vblank(void)
{
    if (s_path)
        drain();
}

int psx_run_audio_finish(void)
{
    if (!s_path)
        return 1;
    drain();
    const u32 data_bytes = (u32)(s_frames.size() * 2);
    std::vector<u8> wav;
    wav.reserve(44 + data_bytes);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put32(wav, 36 + data_bytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, 2);
    put32(wav, 44100);
    put32(wav, 44100 * 4);
    put16(wav, 4);
    put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put32(wav, data_bytes);
    for (s16 s : s_frames)
        put16(wav, (u16)s);
    return plat_file_write_atomic(s_path, wav.data(), wav.size());
}
