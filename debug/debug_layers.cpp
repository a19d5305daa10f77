// The commands of the layers above the machine: the mod runtime's named counters and the
// resident packs with their event ring, the netplay session, the OpenGL render thread and
// frame generator, the capture mark across the debug rings and the ring of presented images
// (one written as a PNG file). Only capture_mark and present_image_ring_get change anything.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"
#include "host/diag/gpu_timeline.h"
#include "host/diag/present_image_ring.h"
#include "host/host_png.h"
#include "host/host_shell.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/resident/mod_resident.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_play.h"
#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_render_thread.h"
#include "runtime/gpu/gpu.h"

namespace {

void handle_mod_counters(int id, const char*)
{
    const char* names[128];
    u64 values[128], stamps[128], overflow = 0;
    const u32 total = psx_mod_counters_snapshot(names, values, stamps, 128, &overflow);
    // The snapshot's total can be larger than the arrays, so it is clamped before it is used as an
    // index limit: 130 counters give 128 rows.
    const u32 n = total < 128 ? total : 128;
    DebugText out(u64(n) * 160 + 256);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"counters\":[", id, (unsigned long long)s_frame_count);
    for (u32 i = 0; i < n; i++) {
        char name[95];
        u32 len = 0;
        // Control characters, quotes and backslashes are dropped rather than escaped, which keeps
        // the JSON string closed: a"b\c becomes abc. Only kept characters count towards the limit
        // of 94, which leaves one byte for the terminator. The u8 cast keeps bytes from 0x80 up
        // from comparing as negative, and a null name prints as empty text.
        for (const char* p = names[i] ? names[i] : ""; *p && len < 94; p++)
            if (u8(*p) >= 0x20 && *p != '"' && *p != '\\')
                name[len++] = *p;
        name[len] = 0;
        out.add("%s{\"name\":\"%s\",\"count\":%llu,\"last_frame\":%llu}", i ? "," : "", name,
            (unsigned long long)values[i], (unsigned long long)stamps[i]);
    }
    out.add("],\"overflow\":%llu}", (unsigned long long)overflow);
    out.send();
}

// Asks a writer with growing buffers until its text fits: the buffer, or null.
template <typename Writer> std::unique_ptr<char[]> grow_until_fits(const u32* sizes, int count, u32* size, Writer write)
{
    // The writer must return nonzero once its text fits. Each buffer that was too small is freed
    // before the next is allocated, and size is set only on success. Null stands for a failed
    // allocation as well as for text larger than the last size, so callers cannot tell the two
    // apart.
    for (int i = 0; i < count; i++) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[sizes[i]]);
        if (!buf)
            return nullptr;
        // A writer that reports success without writing then leaves an empty string, which both
        // callers test for.
        buf[0] = 0;
        if (write(buf.get(), sizes[i])) {
            *size = sizes[i];
            return buf;
        }
    }
    return nullptr;
}

void handle_resident_status(int id, const char*)
{
    // The count passed below must match this list, as the helper has no other way to know its
    // length.
    static const u32 k_sizes[] = { 4u << 10, 16u << 10, 64u << 10, 256u << 10, 1u << 20, 4u << 20 };
    u32 size = 0;
    std::unique_ptr<char[]> packs =
        grow_until_fits(k_sizes, 6, &size, [](char* b, u32 s) { return psx_resident_status_json(b, s); });
    if (!packs)
        return debug_send_error(id, "resident status too large");
    // The text is shorter than size, and the members around it take at most 37 bytes even with an
    // 11-character id, so 64 spare bytes are enough.
    DebugText out(u64(size) + 64);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"packs\":%s}", id, packs[0] ? packs.get() : "[]");
    out.send();
}

void handle_resident_events(int id, const char* line)
{
    static const u32 k_sizes[] = { 64u << 10, 256u << 10, 1u << 20, 4u << 20, 16u << 20 };
    const int lo = json_read_int(line, "frame_lo", 0), hi = json_read_int(line, "frame_hi", -1);
    const int count = json_read_int(line, "count", 4096);
    // Rejected before the cast to u32 further down, which would turn -1 into 4294967295.
    if (count < 1)
        return debug_send_error(id, "count must be positive");
    // Negative bounds mean open ends: a frame_lo below 1 becomes 0, and a negative frame_hi, which
    // is also the default, becomes the largest u64.
    const u64 frame_lo = lo < 1 ? 0 : u64(lo), frame_hi = hi < 0 ? ~0ull : u64(hi);
    u32 size = 0;
    std::unique_ptr<char[]> events = grow_until_fits(k_sizes, 5, &size, [&](char* b, u32 s) {
        return psx_resident_events_json(b, s, frame_lo, frame_hi, u32(count));
    });
    // The writer must produce a whole object, because its first brace is skipped and its last one
    // closes the reply: {"events":[]} for id 7 becomes {"id":7,"ok":true,"events":[]}. Text that
    // starts otherwise would break the JSON, so it is refused here.
    if (!events || events[0] != '{')
        return debug_send_error(id, "resident events too large");
    DebugText out(u64(size) + 64);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    // The writer's members follow ok directly.
    out.add("{\"id\":%d,\"ok\":true,%s", id, events.get() + 1);
    out.send();
}

void handle_netplay_status(int id, const char*)
{
    char arch[32] = "", stall[64] = "";
    int max_players = 0, players = 0, lead = 0;
    u32 tick = 0, desync_tick = 0, local_hash = 0, remote_hash = 0;
    psx_netplay_diag_snapshot(arch, sizeof arch, &max_players, &players);
    psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &lead);
    const int desync = psx_netplay_input_desync(&desync_tick, &local_hash, &remote_hash) != 0;
    char arch_esc[200], stall_esc[400];
    debug_json_escape(arch_esc, sizeof arch_esc, arch);
    debug_json_escape(stall_esc, sizeof stall_esc, stall);
    // The desync tick and both hashes are sent as 0 unless a desync was reported, so they should
    // be read together with the desync member.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":\"%s\","
                          "\"max_players\":%d,\"players\":%d,\"tick\":%u,\"resolved_through\":%u,\"stall\":\"%s\","
                          "\"remote_lead\":%d,\"desync\":%d,\"desync_tick\":%u,\"local_hash\":%u,\"remote_hash\":%u}",
        id, psx_netplay_active() != 0, psx_netplay_is_host() != 0, psx_netplay_rollback_mode(), arch_esc, max_players,
        players, tick, psx_netplay_resolved_through(), stall_esc, lead, desync, desync ? desync_tick : 0,
        desync ? local_hash : 0, desync ? remote_hash : 0);
}

void handle_capture_mark(int id, const char* line)
{
    // Starts as status, the choice that changes nothing. Every accepted op goes on to the same
    // reply, which therefore shows the state after a mark or release.
    char op[16] = "status";
    json_get_str(line, "op", op, sizeof op);
    if (std::strcmp(op, "mark") == 0) {
        debug_server_capture_mark();
    } else if (std::strcmp(op, "release") == 0) {
        // The capture's own flag and the three ring flags are cleared together; a ring left out
        // here would stay frozen after the release.
        g_debug_capture.frozen = 0;
        gpu_gp0_ring_set_frozen(0);
        present_image_ring_set_frozen(0);
        gpu_timeline_set_frozen(0);
    } else if (std::strcmp(op, "status") != 0) {
        return debug_send_error(id, "op must be status|mark|release");
    }
    // Comes before the span is read, so that the slots are counted after the render thread has
    // been synchronised.
    gl_renderer_render_thread_sync("display_ring");
    u32 oldest = 0, newest = 0;
    debug_frames_display_span(&oldest, &newest);
    const DebugCapture& c = g_debug_capture;
    char path[1600];
    debug_json_escape(path, sizeof path, c.wide_path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frozen\":%d,\"mark_frame\":%llu,\"count\":%llu,\"wide_path\":\"%s\","
                          "\"wide_ok\":%d,\"display_ring\":[%u,%u],\"gp0_ring\":[0,0],\"frame\":%llu}",
        id, c.frozen, (unsigned long long)c.mark_frame, (unsigned long long)c.mark_count, path, c.wide_ok, oldest,
        newest, (unsigned long long)s_frame_count);
}

void handle_present_image_ring_stats(int id, const char*)
{
    gl_renderer_render_thread_sync("present_image_ring");
    s32 oldest = 0, newest = 0, seq_lo = 0, seq_hi = 0;
    int count = 0;
    present_image_ring_span(&oldest, &newest, &count);
    present_image_ring_sequence_span(&seq_lo, &seq_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"oldest\":%u,\"newest\":%u,\"count\":%d,\"oldest_sequence\":%u,"
                          "\"newest_sequence\":%u,\"frozen\":%d,\"capacity\":%d,\"height\":%d}",
        id, u32(oldest), u32(newest), count, u32(seq_lo), u32(seq_hi), present_image_ring_frozen(),
        k_present_image_ring_slots, k_present_image_ring_rows);
}

void handle_present_image_ring_get(int id, const char* line)
{
    gl_renderer_render_thread_sync("present_image_ring");
    const int frame = json_read_int(line, "frame", -1), sequence = json_read_int(line, "sequence", -1);
    char path[512];
    // -1 stands for a missing key, so at least one of the two numbers must be 0 or more, and the
    // path is required in both cases.
    if ((frame < 0 && sequence < 0) || !json_get_str(line, "path", path, sizeof path))
        return debug_send_error(id, "need frame or sequence and path");
    u8* pixels = nullptr;
    int w = 0, h = 0;
    // sequence wins when both keys are given. With frame 10 and sequence 3 the lookup uses 3, and
    // got, which starts at 10, is passed by address so that the getter can set the frame. The
    // reply takes its frame from got but repeats the requested sequence, which is -1 for a lookup
    // by frame.
    s32 got = frame < 0 ? 0 : frame;
    const int found = sequence >= 0 ? present_image_ring_get_sequence_rgb(sequence, &pixels, &w, &h, &got)
                                    : present_image_ring_get_rgb(got, &pixels, &w, &h);
    if (!found)
        return debug_send_error(id, "image not in presented-image ring");
    std::FILE* f = debug_open_request_file(path);
    // A file that did not open skips the write and leaves written at 0.
    const int written = f && png_write_rgb(f, pixels, u32(w), u32(h));
    // The pixels belong to this function once the image is found. Freeing them here, before the
    // file checks, covers every later return with one call.
    std::free(pixels);
    if (!f)
        return debug_send_error(id, debug_request_file_failure("png write failed"));
    // The file is closed before written is tested, so a failed write does not leave it open. The
    // result of the close matters too, since buffered data may only reach the disk then.
    if (std::fclose(f) != 0)
        return debug_send_error(id, "png write failed");
    if (!written)
        return debug_send_error(id, "png write failed");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%u,\"sequence\":%d,\"width\":%d,\"height\":%d}", id, u32(got), sequence, w, h);
}

// The members a renderer writer adds after the head; fallback alone when it wrote nothing.
void reply_renderer_members(int id, int (*write)(char*, int), const char* fallback)
{
    static char area[4096];
    // The area is static and shared by both commands, so it still holds the previous reply's text
    // until it is cleared.
    area[0] = 0;
    const int n = write(area, sizeof area);
    // The writer supplies bare members without outer braces. The fallback is used if it returns 0
    // or less or leaves the area empty: render_thread with id 5 then replies
    // {"id":5,"ok":true,"active":0}.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, n > 0 && area[0] ? area : fallback);
}

void handle_render_thread(int id, const char*)
{
    reply_renderer_members(id, gl_renderer_render_thread_json, "\"active\":0");
}

void handle_frame_gen(int id, const char*) { reply_renderer_members(id, gl_renderer_frame_gen_json, "\"enabled\":0"); }

} // namespace

extern const DebugCommand k_debug_layer_commands[] = {
    { "mod_counters", handle_mod_counters },
    { "resident_status", handle_resident_status },
    { "resident_events", handle_resident_events },
    { "netplay_status", handle_netplay_status },
    { "capture_mark", handle_capture_mark },
    { "present_image_ring_stats", handle_present_image_ring_stats },
    { "present_image_ring_get", handle_present_image_ring_get },
    { "render_thread", handle_render_thread },
    { "frame_gen", handle_frame_gen },
    { nullptr, nullptr },
};
