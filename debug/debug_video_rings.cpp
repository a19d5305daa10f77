// Dumps of the video path's event rings: the OpenGL renderer's VRAM coherence and presentation
// rings, the host's present ring and the GPU timeline. Each walks its ring oldest first by
// sequence number through the owner's getters into one reply line sized before the walk, each
// entry a compact array. None of them changes state.
#include <climits>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/diag/gpu_timeline.h"
#include "host/present/present_stage.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"

namespace {

using ull = unsigned long long;

// Room for the widest head and for the closing characters; the widest entry of each ring.
enum : u64 { RING_HEAD_ROOM = 128, COH_ENTRY = 80, PRES_ENTRY = 160, PRESENT_ENTRY = 160 };
// The walk stops once the text is longer than TIMELINE_STOP, which keeps 129 bytes of
// TIMELINE_TEXT for one more event and the closing text. Changing one of the two means changing
// the other.
enum : u64 { TIMELINE_TEXT = 327936, TIMELINE_STOP = 327807, TIMELINE_EVENTS = 4096 };

// Kinds count from 1, so 1 is flush and 11 is diff; 0 and anything above 11 give "?". A new name
// needs the upper bound raised as well.
const char* coh_kind(u8 k)
{
    static const char* const names[] = { "flush", "fill", "copy_src", "copy", "draw", "pack", "ensure", "present",
        "upload", "peek", "diff" };
    return k >= 1 && k <= 11 ? names[k - 1] : "?";
}

// Paths count from 0 here, unlike the kinds above: 0 is vram, 5 is stereo, and 6 upwards gives
// "?".
const char* gl_present_path(u8 p)
{
    static const char* const names[] = { "vram", "wide", "cpu", "blank", "interp", "stereo" };
    return p <= 5 ? names[p] : "?";
}

// A numbering of its own: 0 is blank here but vram in gl_present_path, so the two tables can't be
// exchanged.
const char* present_path(u8 p)
{
    static const char* const names[] = { "blank", "native43", "wide", "canonical" };
    return p <= 3 ? names[p] : "?";
}

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 78 56 34 12
// gives 0x12345678. le16s then reads FF FF as -1.
u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 le16(const u8* p) { return u16(p[0] | p[1] << 8); }
s16 le16s(const u8* p) { return s16(le16(p)); }

// A ring's reply: head, then up to n entries (oldest of the last n first), then "]}". The
// walk stops while a whole entry and the close still fit, so the line is always complete.
template <typename Entry>
void ring_dump(DebugText& out, u64 total, int n, u64 entry_room, Entry entry)
{
    // The 3 covers "]}" and the terminator. For 200 entries of 80 bytes the buffer is 16128 and
    // the stop 16045. The subtraction is unsigned, so a caller must allocate more than entry_room
    // + 3 bytes; room for one entry plus RING_HEAD_ROOM is enough.
    const u64 stop = out.size - entry_room - 3;
    bool first = true;
    // With total 1000 and n 200 the walk starts at 800; with total 50 it starts at 0, the test
    // keeping the unsigned difference from wrapping.
    for (u64 seq = total > u64(n) ? total - u64(n) : 0; seq < total; seq++) {
        if (out.len >= stop)
            break;
        // The callback returns false when it skips an entry, and the separator turns into a comma
        // only after one was written, so skipped entries leave no stray comma. They still count
        // towards n, and the reply may hold fewer.
        if (entry(seq, first ? "" : ","))
            first = false;
    }
    out.add("]}");
    out.send();
}

void handle_gl_coh_ring(int id, const char* line)
{
    const int n = debug_clamp(json_read_int(line, "n", 200), 1, 8192);
    const int frame_min = json_read_int(line, "frame_min", -1);
    const u64 total = gl_renderer_coh_total();
    DebugText out(u64(n) * COH_ENTRY + RING_HEAD_ROOM);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, ull(total));
    ring_dump(out, total, n, COH_ENTRY, [&](u64 seq, const char* sep) {
        GlCohEvent e {};
        // A negative frame_min means no filter. It has to be tested before the cast, since -1 as
        // u32 is 4294967295 and would reject nearly every frame.
        if (!gl_renderer_coh_get(seq, &e) || (frame_min >= 0 && e.frame < u32(frame_min)))
            return false;
        return out.add("%s[%llu,%u,\"%s\",%d,%d,%d,%d]", sep, ull(seq), e.frame, coh_kind(e.kind), e.x0, e.y0, e.x1,
            e.y1);
    });
}

void handle_gl_present_ring(int id, const char* line)
{
    const int n = debug_clamp(json_read_int(line, "n", 300), 1, int(GL_PRES_RING));
    const u64 total = gl_renderer_pres_total();
    DebugText out(u64(n) * PRES_ENTRY + RING_HEAD_ROOM);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"now_ms\":%u,\"events\":[", id, ull(total),
        u32(plat_sdl_ticks_ms()));
    ring_dump(out, total, n, PRES_ENTRY, [&](u64 seq, const char* sep) {
        u8 e[GL_PRES_ENTRY_BYTES];
        if (!gl_renderer_pres_get(seq, e))
            return false;
        // The record is raw bytes: two 32-bit values at 0 and 4, the path at 8, three single bytes
        // at 9 to 11, a 16-bit value at 12, eight signed 16-bit values at 14 to 29 and four bytes
        // at 30 to 33. The last signed value sits at 14 + 2 * 7 = 28.
        s16 r[8];
        for (int i = 0; i < 8; i++)
            r[i] = le16s(e + 14 + 2 * i);
        return out.add("%s[%llu,%u,\"%s\",%u,[%d,%d,%d,%d],[%d,%d,%d,%d],[%u,%u,%u],%u,[%u,%u,%u,%u]]", sep, ull(seq),
            le32(e), gl_present_path(e[8]), le32(e + 4), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], e[9], e[10],
            e[11], le16(e + 12), e[30], e[31], e[32], e[33]);
    });
}

void handle_present_ring(int id, const char* line)
{
    const int n = debug_clamp(json_read_int(line, "n", 300), 1, int(PRESENT_RING_SIZE));
    const u64 total = present_ring_total();
    DebugText out(u64(n) * PRESENT_ENTRY + RING_HEAD_ROOM);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, ull(total));
    ring_dump(out, total, n, PRESENT_ENTRY, [&](u64 seq, const char* sep) {
        PresentRingRecord r {};
        if (!present_ring_get(seq, &r))
            return false;
        // Entries carry no keys, so a client knows each value by its place. Inserting or
        // reordering one changes the meaning of those after it.
        return out.add("%s[%llu,%u,\"%s\",%u,%u,%u,%u,%u,%u,%d,%u,%u,%u,%u]", sep, ull(seq), r.frame,
            present_path(r.path), r.scanout_width, r.width, r.height, r.ws_mode, r.native43, r.fallback, r.tag_age,
            r.nw_offset, r.prev_verts, r.prev_ovh, r.backdrop_seen);
    });
}

void handle_gpu_timeline(int id, const char* line)
{
    const u64 total = gpu_timeline_total();
    GpuTimelineEvent newest {};
    const bool have_newest = total > 0 && gpu_timeline_get(total - 1, &newest);
    const s64 to = json_read_int(line, "to", have_newest ? int(newest.frame) : 0);
    // The default is the eight frames ending at to: 93 to 100 for 100. The sum is done in 64 bits
    // and held at INT_MIN, because the default is passed on as an int.
    s64 from = json_read_int(line, "from", int(to - 7 < INT_MIN ? INT_MIN : to - 7));
    if (from < 1)
        from = 0;
    // from is at least 0 by now, so a negative to is refused here as well.
    if (to < from)
        return debug_send_error(id, "to < from");
    DebugText out(TIMELINE_TEXT);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    // Unlike ring_dump, this walk begins at the oldest event held and picks by frame. The frames
    // pair in the head gives the span of the ring, not the range asked for, so a client can tell
    // which frames it may request.
    const u64 oldest_seq = debug_ring_oldest(total, k_gpu_timeline_size);
    GpuTimelineEvent oldest {};
    const bool have_oldest = total > 0 && gpu_timeline_get(oldest_seq, &oldest);
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"frames\":[%u,%u],\"events\":[", id, ull(total),
        have_oldest ? oldest.frame : 0, have_newest ? newest.frame : 0);
    u64 written = 0;
    // Ends at the newest event, at 4096 written events or when the text room runs out, whichever
    // is first. Events outside the frame range don't count towards the 4096.
    for (u64 seq = oldest_seq; seq < total && written < TIMELINE_EVENTS && out.len <= TIMELINE_STOP; seq++) {
        GpuTimelineEvent e {};
        if (!gpu_timeline_get(seq, &e) || s32(e.frame) < from || s32(e.frame) > to)
            continue;
        out.add("%s[%llu,%llu,%u,\"%s\",%u,%u]", written ? "," : "", ull(seq), ull(e.cycle), e.frame,
            gpu_timeline_kind_name(e.kind), e.a, e.b);
        written++;
    }
    out.add("],\"truncated\":%s}", written >= TIMELINE_EVENTS ? "true" : "false");
    out.send();
}

} // namespace

extern const DebugCommand k_debug_video_ring_commands[] = {
    { "gl_coh_ring", handle_gl_coh_ring },
    { "gl_present_ring", handle_gl_present_ring },
    { "present_ring", handle_present_ring },
    { "gpu_timeline", handle_gpu_timeline },
    { nullptr, nullptr },
};
