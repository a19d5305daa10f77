// Widescreen diagnostics for the debug server and tuning: the backdrop decision ring and the
// HUD prepass as JSON fragments, aspect-cone site counters, and the primitive census with
// its CSV dump. Owns the census buffer (created once, kept for the process). Nothing here
// changes what is drawn.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "host/host_paths.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"

// Turns engine state into text or counters on request, and records drawn primitives while this
// switch is on. The JSON writers append through one bounded printf helper and stop adding entries
// when the space left falls to a reserve, so a small buffer gives fewer entries rather than a
// broken one. The census is a ring addressed by a running sequence number: ws_census_note fills it
// during drawing, and the dump walks the surviving records from oldest to newest.
s32 ws_census_on;

namespace {

// Each reserve exceeds the longest text its entry format can produce, separator included, so an
// entry that is started is finished and the closing bracket still fits. Widening a format means
// checking its reserve again.
constexpr size_t k_ring_reserve = 200, k_rank_reserve = 120, k_item_reserve = 220;
constexpr u32 k_camera_x = 0x1F800176, k_camera_y = 0x1F800186; // the game's scratchpad halfwords

std::unique_ptr<WsCensusRecord[]> s_census;
// Counts the records ever written and is not wrapped to the ring size; the slot is derived from
// it.
u64 s_census_seq;

// printf onto the text at len, never past size; the new length.
size_t put(char* buf, size_t size, size_t len, const char* fmt, ...)
{
    // Also keeps size - len from underflowing once the text fills the buffer.
    if (len + 1 >= size)
        return len;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf + len, size - len, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted to write, not what fitted. With size 100 and len 90,
    // a 25-character text gives 115, which is cut to 99, the position of the terminating NUL.
    return n < 0 ? len : std::min(len + (size_t)n, size - 1);
}

// The text so far leaves the reserve of an entry.
bool room(size_t size, size_t len, size_t reserve) { return size > reserve && len < size - reserve; }

} // namespace

size_t psx_ws_backdrop_ring_json(char* buf, size_t size)
{
    if (!buf || !size)
        return 0;
    buf[0] = 0;
    // The sequence number counts all entries made, so the ring holds at most the last WS_BD_RING
    // of them. The "n" field is that number, and it can exceed the entries printed when the buffer
    // runs short.
    const u32 s = psx_ws_backdrop_ring_seq(), n = std::min<u32>(s, WS_BD_RING);
    size_t len = put(buf, size, 0, "\"seq\":%u,\"n\":%d,\"ents\":[", s, (int)n);
    // Runs from oldest to newest, so a short buffer loses the newest entries.
    for (u32 q = s - n; s > 0 && q != s && room(size, len, k_ring_reserve); q++) {
        const WsBackdropRingEntry& e = *psx_ws_backdrop_ring_entry(q);
        len = put(buf, size, len,
                  "%s{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,\"cnt\":%d,"
                  "\"base\":\"%08x\",\"dl\":\"%08x\"}",
                  q == s - n ? "" : ",", e.frame, e.site, e.kind, e.magnitude, (s16)e.before, (s16)e.after, e.extent,
                  e.camera, e.count, e.base, e.display_list);
    }
    return put(buf, size, len, "]");
}

size_t psx_ws_ui_groups_json(char* buf, size_t size)
{
    if (!buf || !size)
        return 0;
    buf[0] = 0;
    const u32* r = ws_ui_reject;
    const u32* why = ws_ui_stale_why;
    size_t len = put(buf, size, 0,
                     "\"active\":%d,\"squash\":%d,\"dense\":%d,\"rank\":%d,\"disp_x\":%d,\"disp_w\":%d,\"join_gap\":%d,"
                     "\"rejected\":{\"opcode\":%u,\"not_axis\":%u,\"degenerate\":%u,\"too_big\":%u,\"cap\":%u,"
                     "\"rank\":%u,\"stale\":%u},\"stale_why\":[%u,%u,%u,%u,%u],\"stale_addr\":\"0x%08X\","
                     "\"backing_panels\":%u,\"enclosed_parts\":%u,\"n\":%u,",
                     ws_xnum != ws_xden && !gpu_ws_present_native_43(), ws_auto_ui_squash, ws_auto_ui_dense,
                     ws_ui_prepass_rank == 0xFFFF ? -1 : (int)ws_ui_prepass_rank, ws_disp_x(), ws_disp_w(), 24,
                     r[WS_UI_REJECT_OPCODE], r[WS_UI_REJECT_NOT_AXIS], r[WS_UI_REJECT_DEGENERATE],
                     r[WS_UI_REJECT_TOO_BIG], r[WS_UI_REJECT_CAP], r[WS_UI_REJECT_RANK], r[WS_UI_REJECT_STALE], why[1],
                     why[2], why[3], why[4], why[5], ws_ui_stale_addr, r[WS_UI_REJECT_BACKING],
                     r[WS_UI_REJECT_ENCLOSED], ws_ui_prepass_count);
    len = put(buf, size, len, "\"rank_dropped\":[");
    // The counter can run past the eight drops that are stored, so the loop is limited to the
    // array.
    const u32 drops = std::min<u32>(ws_ui_rankdrop_count, 8);
    for (u32 i = 0; i < drops && room(size, len, k_rank_reserve); i++) {
        const WsRankDrop& d = ws_ui_rankdrop[i];
        len = put(buf, size, len, "%s{\"op\":\"%02x\",\"rank\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d}", i ? "," : "",
                  d.op, d.rank, d.x, d.w, d.y, d.h);
    }
    len = put(buf, size, len, "],\"items\":[");
    const u32 items = std::min<u32>(ws_ui_prepass_count, WS_PREPASS_ITEMS);
    for (u32 i = 0; i < items && room(size, len, k_item_reserve); i++) {
        const WsUiItem& it = ws_ui_prepass[i];
        // The band is the item's vertical middle in steps of 24 lines: top 100 and height 20 give
        // 110, hence band 4. A middle above the screen counts as band 0, and the mask keeps the
        // number below 32.
        const s32 mid = it.top + it.height / 2;
        len = put(buf, size, len,
                  "%s{\"i\":%u,\"op\":\"%02x\",\"key\":\"%08x\",\"root\":%u,\"x\":%d,\"w\":%d,\"y\":%d,\"h\":%d,"
                  "\"band\":%u,\"family\":%u,\"anchor\":%d,\"src\":\"%08x\"}",
                  i ? "," : "", i, it.op, it.g.key, (u32)it.g.root, it.g.x, it.g.w, it.top, it.height,
                  mid < 0 ? 0u : (u32)(mid / 24) & 31, it.op < 0x60 ? 1u : 2u, it.g.anchor_x, it.source_key);
    }
    return put(buf, size, len, "]");
}

int gpu_ws_get_aspect_cone_site_debug(u32 address, u32 out[18])
{
    u64 c[WS_CONE_COUNTERS];
    // The counters go to a local array first, so out stays untouched when the lookup fails.
    if (!out || !gpu_ws_aspect_cone_site_counters(address, c))
        return 0;
    out[0] = (address & 0x1FFFFFFF) | 0x80000000u;
    out[1] = 0;
    for (int i = 0; i < WS_CONE_COUNTERS; i++) {
        // The low word comes first: counter 0 fills out[2] and out[3], counter 7 fills out[16] and
        // out[17].
        out[2 + 2 * i] = (u32)c[i];
        out[3 + 2 * i] = (u32)(c[i] >> 32);
    }
    return 1;
}

u64 gpu_ws_native_wide_nclip_rescues(void) { return ws_nclip_rescues; }

u32 psx_ws_dbg_gate_frame_snapshot(void)
{
    WsPrimFilter& f = ws_prim_filter;
    f.latched_matches = f.matches;
    f.latched_tagged_matches = f.tagged_matches;
    f.matches = f.tagged_matches = 0;
    return f.latched_tagged_matches;
}

// Switching off keeps the buffer and its sequence number, so a finished recording can still be
// dumped, and switching on again continues it.
int gpu_ws_census_set(int flag) { return ws_census_on = flag ? 1 : 0; }
u64 gpu_ws_census_seq(void) { return s_census_seq; }

void ws_census_note(u32 op)
{
    if (!s_census) {
        // A failed allocation switches the census off, so it is not tried again at every drawing
        // command.
        s_census.reset(new (std::nothrow) WsCensusRecord[WS_CENSUS_RECORDS]());
        if (!s_census) {
            ws_census_on = 0;
            return;
        }
    }
    s32 x, y, lo, hi;
    parse_vertex(gp0_cmd_buf[1], &x, &y);
    prim_sx_extent(op, &lo, &hi);
    // The mask works as a modulo because the record count is a power of two: sequence number
    // 2,097,153 goes to slot 1 and replaces the record there.
    s_census[s_census_seq & (WS_CENSUS_RECORDS - 1)] = WsCensusRecord{
        (u32)s_frame_count, gp0_cmd_source_addr, (s16)psx_read_half(k_camera_x), (s16)psx_read_half(k_camera_y),
        (s16)x, (s16)y, (s16)lo, (s16)hi, (s16)draw_area_left, (u8)op, (u8)psx_ws_prim_is_tagged()};
    s_census_seq++;
}

u32 gpu_ws_census_dump(u32 first, u32 last, const char* path)
{
    if (!s_census)
        return 0;
    if (!CorvaneV4::host_request_path_ok(path))
        return (u32)-1;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return (u32)-1;
    std::fputs("frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n", f);
    // With 2,097,155 records made, the dump starts at number 3, the oldest one not yet
    // overwritten.
    const u64 n = std::min<u64>(s_census_seq, WS_CENSUS_RECORDS);
    u32 lines = 0;
    for (u64 q = s_census_seq - n; q < s_census_seq; q++) {
        const WsCensusRecord& c = s_census[q & (WS_CENSUS_RECORDS - 1)];
        if (c.frame < first || c.frame > last)
            continue;
        std::fprintf(f, "%u,0x%08X,%d,%d,%d,%d,%d,%d,%d,0x%02X,%u\n", c.frame, c.src, c.cam_x, c.cam_y, c.x, c.y,
                     c.x_min, c.x_max, c.base_x, c.op, c.tagged);
        lines++;
    }
    // Closing writes out buffered text, so a failure here turns the line count into the error
    // value.
    const bool ok = std::fclose(f) == 0;
    return ok ? lines : (u32)-1;
}
