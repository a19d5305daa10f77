// The sound processor's and the audio path's commands: the SPU's registers, voices, sound
// RAM and event ring, the audio trace's tap counters and event ring, and the host output's
// state. This family names its failure message "err".
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/media/spu/spu_diag.h"
#include "runtime/media/spu/spu_output.h"

namespace {

const char* audio_kind_name(u16 kind)
{
    // The position in this list is the kind number, so a new kind must be added at its own number
    // and not sorted in.
    static const char* const names[]
        = { "?", "REG", "RENDER", "SKIP", "UNDERRUN", "MUTE", "UNMUTE", "CD_PUSH", "DMA", "XA_ZERO", "SINK_DROP" };
    // There are eleven names, so kinds 0 to 10 are looked up and 11 or more give "?". The kind is
    // unsigned and needs no lower check.
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}

void handle_spu_status(int id, const char*)
{
    SpuDebugInfo d {};
    SpuGlobalState g {};
    spu_debug_info(&d);
    spu_get_global_state(&g);
    // This piece ends in a comma and leaves the object open; the next send continues it. Nothing
    // may be sent or returned between the two, or the client gets broken JSON. The mask keeps 24
    // bits, one for each voice, to fit six hex digits.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,"
                          "\"main_r\":%d,\"cd_l\":%d,\"cd_r\":%d,\"key_on_count\":%llu,\"render_frames\":%llu,"
                          "\"nonzero_frames\":%llu,\"last_peak\":%d,\"peak\":%d,\"cd_frames\":%llu,"
                          "\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,\"cd_underflow_frames\":%llu,",
        id, d.ctrl, d.active_mask & 0xFFFFFFu, d.main_l, d.main_r, d.cd_l, d.cd_r, (unsigned long long)d.key_on_count,
        (unsigned long long)d.render_frames, (unsigned long long)d.nonzero_frames, s32(d.last_peak), s32(d.peak),
        (unsigned long long)d.cd_frames, (unsigned long long)d.cd_push_frames, (unsigned long long)d.cd_overflow_frames,
        (unsigned long long)d.cd_underflow_frames);
    debug_server_send_fmt("\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
                          "\"irq_flag\":%u,\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\","
                          "\"reverb_cur\":\"0x%05X\",\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\","
                          "\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\",\"sweep_main\":%u}",
        g.pmon, g.non, g.eon, g.endx, g.irq_flag, g.irq_addr, g.reverb_on, g.reverb_mbase, g.reverb_cur, g.capture_pos,
        g.noise_lfsr, g.sweep_l_mask, g.sweep_r_mask, g.sweep_main);
}

void handle_spu_voices(int id, const char*)
{
    // The reply is gathered here and sent in one go, so a failed allocation can still be answered
    // with a clean error. The size leaves more than 600 characters for each of the 24 voices;
    // longer voice records would need a larger buffer.
    DebugText out(16384);
    if (!out.ok())
        return debug_send_err(id, "alloc");
    SpuGlobalState g {};
    spu_get_global_state(&g);
    out.add("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
            "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
            "\"active_mask\":\"0x%06X\",\"voices\":[",
        id, g.ctrl, g.main_l, g.main_r, g.kon, g.koff, g.pmon, g.non, g.eon, g.endx, g.active_mask);
    for (u32 v = 0; v < 24; v++) {
        SpuVoiceState s {};
        spu_get_voice_state(v, &s);
        // The start and repeat registers count in units of 8 bytes and are multiplied to give byte
        // addresses: 0x0200 prints as 0x01000. The current and loop addresses are printed
        // unscaled. Note the crossed keys: "loop" shows s.repeat, while "repeat_addr" shows
        // s.loop_addr.
        out.add("%s{\"v\":%u,\"active\":%d,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\","
                "\"start\":\"0x%05X\",\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
                "\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\",\"flags\":\"0x%02X\",\"sample_idx\":%d,"
                "\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%d,\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
            v ? "," : "", v, s32(s.active), s.vol_l, s.vol_r, s.pitch, u32(s.start) * 8, u32(s.repeat) * 8, s.adsr_lo,
            s.adsr_hi, s.cur_addr, s.loop_addr, s.flags, s.sample_idx, s.phase, s.env, s.env_phase, s.vol_cur_l,
            s.vol_cur_r);
    }
    out.add("]}");
    out.send();
}

void handle_spu_ram(int id, const char* line)
{
    const int addr = json_read_int(line, "addr", 0);
    // The limit equals the size of the bytes array below, so the peek is not asked for more than
    // the array holds. Raise both together.
    const int len = debug_clamp(json_read_int(line, "len", 16), 1, 4096);
    u8 bytes[4096];
    const u32 copied = spu_ram_peek(u32(addr), bytes, u32(len));
    // Each byte becomes two hex digits, and 96 characters cover the text around them: 4096 bytes
    // need 8192 + 96 = 8288. The size and the reported length follow what was copied, not what was
    // asked for.
    DebugText out(u64(copied) * 2 + 96);
    if (!out.ok())
        return debug_send_err(id, "alloc");
    out.add("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, u32(addr), copied);
    out.hex(bytes, copied, true);
    out.add("\"}");
    out.send();
}

void handle_spu_events(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, 4096);
    // The nothrow form gives null when memory runs out, so the client gets an error reply instead
    // of an exception ending the command. The pointer frees the array on each return path.
    std::unique_ptr<SpuEvent[]> events(new (std::nothrow) SpuEvent[size_t(count)]);
    if (!events)
        return debug_send_err(id, "alloc");
    const u32 n = spu_event_get(events.get(), u32(count));
    // The space is reckoned from the events actually fetched, at 256 characters each plus 256 for
    // the frame. At the limit of 4096 events that is 1,048,832. A longer event format has to raise
    // the factor.
    DebugText out(u64(n) * 256 + 256);
    if (!out.ok())
        return debug_send_err(id, "alloc");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
        (unsigned long long)spu_event_total(), n);
    for (u32 i = 0; i < n; i++) {
        const SpuEvent& e = events[i];
        out.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\","
                "\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
            i ? "," : "", (unsigned long long)e.seq, e.host_frame, spu_event_kind_name(e.kind), e.voice, e.pitch,
            e.address, e.adsr1, e.adsr2, e.vol_l, e.vol_r);
    }
    out.add("]}");
    out.send();
}

void handle_spu_events_reset(int id, const char*)
{
    spu_event_reset();
    send_ok(id);
    // An empty line follows the acknowledgement here, unlike in audio_wav, which also answers with
    // send_ok.
    debug_server_send_line("");
}

void handle_audio_stats(int id, const char*)
{
    AudioTraceStats s {};
    audio_trace_get_stats(&s);
    // These starting values are what the reply shows for anything the output query leaves
    // untouched: zero levels, the legacy mode and a rate of 44100.
    double fill_ms = 0, target_ms = 0, correction = 0;
    u64 underruns = 0, overflows = 0;
    int legacy = 1;
    u32 host_rate = 44100;
    const int active
        = psx_audio_out_stats(&fill_ms, &target_ms, &underruns, &overflows, &correction, &legacy, &host_rate);
    // The order matches the tap numbers used to index the statistics and to ask for the rate.
    static const char* const tap_names[] = { "spu_out", "cd_in", "host" };
    char taps[1024];
    size_t pos = 0;
    // snprintf returns the length it wanted to write, so after a cut-off text pos would run past
    // the buffer. One object takes at most about 150 characters even with the largest numbers, so
    // three fit well within 1024; more taps or fields call for a new sum.
    for (u32 t = 0; t < 3; t++)
        pos += size_t(std::snprintf(taps + pos, sizeof taps - pos,
            "%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}",
            t ? "," : "", tap_names[t], (unsigned long long)s.frames[t], (unsigned long long)s.nonsilent[t],
            (unsigned long long)s.audible[t], s.peak[t], audio_trace_tap_rate(t)));
    // The underruns here come from the audio trace, while those inside "out" below come from the
    // host output's own statistics, so the two may differ. The piece ends in a comma and the next
    // send closes the object.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"taps\":[%s],\"pump_calls\":%llu,\"pump_skips\":%llu,"
                          "\"underruns\":%llu,\"queue_hiwater\":%u,\"queue_lowater\":%u,\"mutes\":%llu,"
                          "\"unmutes\":%llu,\"events_total\":%llu,",
        id, taps, (unsigned long long)s.pump_calls, (unsigned long long)s.pump_skips, (unsigned long long)s.underruns,
        s.queue_hiwater, s.queue_lowater, (unsigned long long)s.mutes, (unsigned long long)s.unmutes,
        (unsigned long long)s.events);
    debug_server_send_fmt("\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,"
                          "\"target_ms\":%.1f,\"underruns\":%llu,\"overflow_drops\":%llu,\"correction\":%.5f},"
                          "\"spu_out\":{\"queued\":%u,\"drops\":%llu}}",
        active, legacy ? "legacy-push" : "bridge-pull", int(host_rate), fill_ms, target_ms,
        (unsigned long long)underruns, (unsigned long long)overflows, correction, spu_output_available(),
        (unsigned long long)spu_output_overflow_drops());
}

// start and count of a WAV request: a text converted with C rules, else an integer key.
long long wav_number(const char* line, const char* key, int def)
{
    char text[32];
    // Base 0 reads the prefix: "100" is 100, "0x100" is 256 and "010" is 8. Text that is no number
    // gives 0, not the default, which applies on the integer path. The text form also carries
    // values too large for an int.
    if (json_get_str(line, key, text, sizeof text))
        return std::strtoll(text, nullptr, 0);
    return json_read_int(line, key, def);
}

void handle_audio_wav(int id, const char* line)
{
    char path[512];
    if (!json_get_str(line, "path", path, sizeof path))
        return debug_send_err(id, "missing path");
    const int tap = json_read_int(line, "tap", 0);
    const long long start = wav_number(line, "start", -1), count = wav_number(line, "count", 0);
    (void)tap;
    (void)start;
    (void)count;
    // A negative result means failure; zero and above are answered as success.
    if (audio_trace_dump_wav() < 0)
        return debug_send_err(id, "dump failed (bad tap/path or empty ring)");
    send_ok(id);
}

void handle_audio_events(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, 8192);
    std::unique_ptr<AudioTraceEvent[]> events(new (std::nothrow) AudioTraceEvent[size_t(count)]);
    if (!events)
        return debug_send_err(id, "alloc");
    const u32 n = audio_trace_events_get(events.get(), u32(count));
    // Each event gets 192 characters, plus 256 for the frame, so the most that can be asked for,
    // 8192 events, takes 1,573,120.
    DebugText out(u64(n) * 192 + 256);
    if (!out.ok())
        return debug_send_err(id, "alloc");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
        (unsigned long long)audio_trace_events_total(), n);
    for (u32 i = 0; i < n; i++) {
        const AudioTraceEvent& e = events[i];
        // The value is shown as its 32-bit pattern, so -1 would read 0xFFFFFFFF. "smp" is the
        // event's frame position in the audio, while "frame" is the host frame.
        out.add("%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\",\"a\":\"0x%X\",\"b\":\"0x%X\"}",
            i ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.frames, e.host_frame,
            audio_kind_name(e.kind), u32(e.value), e.extra);
    }
    out.add("]}");
    out.send();
}

} // namespace

// As with the serial table, extern gives the const array outside visibility and the null pair ends
// it.
extern const DebugCommand k_debug_spu_commands[] = {
    { "spu_status", handle_spu_status },
    { "spu_voices", handle_spu_voices },
    { "spu_ram", handle_spu_ram },
    { "spu_events", handle_spu_events },
    { "spu_events_reset", handle_spu_events_reset },
    { "audio_stats", handle_audio_stats },
    { "audio_wav", handle_audio_wav },
    { "audio_events", handle_audio_events },
    { nullptr, nullptr },
};
