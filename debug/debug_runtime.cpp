// The GPU's display and drawing state, and the runtime features a client switches or reads:
// data shards, the VSync-query shortcut, the CD-ROM warm route, game-text translation, game
// options and the blessed BIOS kernel bodies. Each owner writes its own JSON members.
#include <cstdlib>
#include <vector>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "mods/runtime/text_xlate.h"
#include "runtime/config/game_options.h"
#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/overlay/overlay_datashard.h"

namespace {

// A switch key: exactly 0 or 1 changes the setting, anything else leaves it.
int switch_key(const char* line, const char* key) { return json_read_int(line, key, -1); }
// Stricter than a test for 0 or more: the -1 of a missing key and a value such as 2 both count as
// no change, so the request is then a plain query.
bool switched(int v) { return v == 0 || v == 1; }

// Collects everything into locals first and then builds one JSON object in four pieces. The first
// three end with a comma and the ws object stays open from the second piece to the last, so a
// piece cannot be moved or dropped without mending the commas and braces.
void handle_gpu_state(int id, const char*)
{
    GpuDisplayInfo d {};
    gpu_get_display_info(&d);
    // area holds two things: the first four numbers are the drawing area, printed unsigned, and
    // the last two are the drawing offset, which is printed signed because it can be negative.
    s32 x1 = 0, x2 = 0, y1 = 0, y2 = 0, hres1 = 0, hres2 = 0, area[6] = {};
    gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &hres1, &hres2);
    gpu_get_draw_area(area);
    u64 nop = 0, fill = 0, draw = 0, env = 0, copy = 0;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &copy);
    int split = 0, left_age = 0, right_age = 0;
    gpu_vertical_split_debug(&split, &left_age, &right_age);
    GpuWsDebug w {};
    gpu_ws_get_debug(&w);
    DebugText t(8192);
    // Tested before the first piece is added, so a failed allocation answers a short error and not
    // part of the report.
    if (!t.ok())
        return debug_send_error(id, "alloc failed");
    // depth and depth24 come from the same flag: 24 and 1 when it is set, 15 and 0 when it is
    // clear. The 64-bit counters are cast to match %llu, since the format is checked against
    // nothing at run time.
    t.add("{\"id\":%d,\"ok\":true,\"display_x\":%d,\"display_y\":%d,\"width\":%d,\"height\":%d,\"screen_offset_y\":%d,"
          "\"depth\":%d,\"depth24\":%d,\"disabled\":%d,\"h_display\":[%u,%u],\"v_display\":[%u,%u],\"hres1\":%u,"
          "\"hres2\":%u,\"gpustat\":\"0x%08X\",\"gp0_writes\":%llu,\"gp0_nop\":%llu,\"gp0_fill\":%llu,"
          "\"gp0_draw\":%llu,\"gp0_env\":%llu,\"gp0_copy\":%llu,\"draw_area\":[%u,%u,%u,%u],\"draw_offset\":[%d,%d],"
          "\"vertical_split\":{\"active\":%d,\"left_age\":%d,\"right_age\":%d},",
          id, d.vram_x, d.vram_y, d.width, d.height, d.v_offset, d.depth24 ? 24 : 15, d.depth24, d.disabled, u32(x1),
          u32(x2), u32(y1), u32(y2), u32(hres1), u32(hres2), gpu_read_gpustat(),
          (unsigned long long)gpu_get_gp0_count(), (unsigned long long)nop, (unsigned long long)fill,
          (unsigned long long)draw, (unsigned long long)env, (unsigned long long)copy, u32(area[0]), u32(area[1]),
          u32(area[2]), u32(area[3]), area[4], area[5], split, left_age, right_age);
    t.add("\"ws\":{\"configured\":%d,\"active\":%d,\"game_mode\":%d,\"present_native_43\":%d,\"x_margin\":%d,"
          "\"activation_margin\":%d,\"squash\":[%d,%d],\"mode\":%d,\"nw_extra\":%d,\"view_anchor\":%d,"
          "\"view_left\":%d,\"view_right\":%d,\"view_shift\":%d,\"view_padding\":[%d,%d],\"bg2d_generations\":%u,"
          "\"cur_frame\":%llu,\"last_tag_frame\":%u,\"last_3d_frame\":%u,\"gte_verts\":%u,\"last_world3d_frame\":%u,"
          "\"ovh_prims\":%u,\"last_ovh_frame\":%u,",
          w.configured, w.active, w.game_mode, w.present_native_43, w.x_margin, w.activation_margin, w.squash[0],
          w.squash[1], w.mode, w.nw_extra, w.view_anchor, w.view_left, w.view_right, w.view_shift, w.view_padding[0],
          w.view_padding[1], w.bg2d_generations, (unsigned long long)w.cur_frame, w.last_tag_frame, w.last_3d_frame,
          w.gte_verts, w.last_world3d_frame, w.ovh_prims, w.last_ovh_frame);
    // The counters have no names of their own here: c[0] to c[7] are printed under the labels
    // calls to queue_reject in that order. A counter inserted or moved in the array would shift
    // the labels without any error from the compiler.
    const u64* c = w.aspect_cone.counters;
    t.add("\"auto_ui\":{\"configured\":%d,\"in_place\":%d,\"dense\":%d,\"ot_rank\":%u,\"candidates\":%llu,"
          "\"transforms\":%llu},\"aspect_cone\":{\"calls\":%llu,\"identity_43\":%llu,\"vanilla_keep\":%llu,"
          "\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,\"outside_reject\":%llu,"
          "\"queue_reject\":%llu,\"queue_highwater\":[%u,%u,%u]},\"terrain_angle\":{\"calls\":%llu,"
          "\"identity_43\":%llu,\"max_vanilla\":%u,\"max_widened\":%u},",
          w.auto_ui.configured, w.auto_ui.in_place, w.auto_ui.dense, u32(w.auto_ui.ot_rank),
          (unsigned long long)w.auto_ui.candidates, (unsigned long long)w.auto_ui.transforms, (unsigned long long)c[0],
          (unsigned long long)c[1], (unsigned long long)c[2], (unsigned long long)c[3], (unsigned long long)c[4],
          (unsigned long long)c[5], (unsigned long long)c[6], (unsigned long long)c[7], w.aspect_cone.queue_highwater[0],
          w.aspect_cone.queue_highwater[1], w.aspect_cone.queue_highwater[2],
          (unsigned long long)w.terrain_angle.calls, (unsigned long long)w.terrain_angle.identity_43,
          w.terrain_angle.max_vanilla, w.terrain_angle.max_widened);
    const auto& b = w.backdrop;
    // The three closing braces end backdrop, then ws, then the whole reply; a new member of ws has
    // to go before the last two.
    t.add("\"backdrop\":{\"veto\":%d,\"eval_frame\":%u,\"rects\":%u,\"full\":%d,\"short\":%d,\"x\":[%d,%d],"
          "\"reveal\":%d,\"canon_pct\":%u,\"left_pct\":%u,\"right_pct\":%u,\"last_short\":%u,\"evaluations\":%llu,"
          "\"short_frames\":%llu}}}",
          b.veto, b.eval_frame, b.rects, b.full, b.short_, b.x[0], b.x[1], b.reveal, b.canon_pct, b.left_pct,
          b.right_pct, b.last_short, (unsigned long long)b.evaluations, (unsigned long long)b.short_frames);
    t.send();
}

// One reply of an owner's JSON members (without braces) after `id` and `ok`.
void members_reply(int id, const char* members, const char* tail)
{
    // The comma is written only when there are members: an empty text gives {"id":3,"ok":true} and
    // not a dangling comma. The send adds a line feed of its own, so a tail of "\n" puts an empty
    // line after the reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}%s", id, members[0] ? "," : "", members, tail);
}

// A command with one switch, "enable", and its owner's members after it.
template <typename Set, typename Write>
void switch_reply(int id, const char* line, Set set, Write write, const char* tail)
{
    // The switch is applied before the members are written, so the reply already describes the new
    // setting.
    const int on = switch_key(line, "enable");
    if (switched(on))
        set(on);
    // Starts as an empty string, so an owner that writes nothing still gives members_reply a
    // terminated text.
    char members[1024] = "";
    write(members, int(sizeof members));
    members_reply(id, members, tail);
}

void handle_data_shards(int id, const char* line)
{
    switch_reply(id, line, ds_set_enabled, ds_stats_json, "");
}

void handle_vsync_query_hle(int id, const char* line)
{
    // The three switches are independent. A request with only horizon 1 turns that one on and
    // leaves the other two as they were; all the changes come before the statistics are read.
    const int on = switch_key(line, "enable"), horizon = switch_key(line, "horizon"), extra = switch_key(line, "extra");
    if (switched(on))
        psx_vsync_query_hle_set_enabled(on);
    if (switched(horizon))
        psx_vsync_query_hle_set_horizon_enabled(horizon);
    if (switched(extra))
        psx_vsync_query_hle_set_extra_horizon_enabled(extra);
    char members[512] = "";
    psx_vsync_query_hle_stats_json(members, sizeof members);
    members_reply(id, members, "");
}

void handle_warm_cd_route(int id, const char* line)
{
    // The lambda only converts the int size of switch_reply to the size_t that this writer is
    // given.
    switch_reply(id, line, cdrom_warm_route_set_enabled,
                 [](char* b, int size) { return cdrom_warm_route_stats_json(b, size_t(size)); }, "\n");
}

// A report whose writer gives its full length: written into a buffer of that length, so a
// long report is never cut into invalid JSON.
template <typename Writer>
bool whole_report(std::vector<char>& text, int first_size, Writer write)
{
    text.assign(size_t(first_size), '\0');
    // The writer returns the length of the full text without its terminator, even when the buffer
    // was too small to hold it.
    int n = write(text.data(), first_size);
    // A length equal to the buffer size is already too long, because the terminator needs a place.
    // With 3072 bytes a report of 3071 characters fits; one of 3072 is written again into 3073
    // bytes.
    if (n >= first_size) {
        text.assign(size_t(n) + 1, '\0');
        n = write(text.data(), n + 1);
    }
    // A negative length is the writer's failure. A length that still does not fit means that the
    // report grew between the two passes, and it is refused because the text would be cut.
    if (n < 0 || n >= int(text.size()))
        return false;
    // The check above keeps n inside the buffer, so there is room for the terminator.
    text[size_t(n)] = '\0';
    return true;
}

void handle_xlate(int id, const char* line)
{
    // json_get_str does not touch its output when the key is missing, so the default stays; a
    // longer name is cut to 31 characters.
    char sub[32] = "stats";
    json_get_str(line, "sub", sub, sizeof sub);
    // Static so that the buffer of 1 MiB or more keeps its memory between requests; whole_report
    // overwrites the old contents each time.
    static std::vector<char> report;
    if (!whole_report(report, 1 << 20, [&](char* b, int s) { return text_xlate_debug_json(sub, b, s); }))
        return debug_send_error(id, "alloc failed");
    // An empty report is sent as null, since a member without a value would make the whole reply
    // invalid JSON.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xlate\":%s}", id, report[0] ? report.data() : "null");
}

void handle_game_options(int id, const char*)
{
    // Local, unlike the xlate buffer: the first try takes just 3072 bytes and they are freed on
    // return.
    std::vector<char> report;
    if (!whole_report(report, 3072, game_options_debug_json))
        return debug_send_error(id, "alloc failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"go\":%s}", id, report.data());
}

void handle_kernel_bless(int id, const char*)
{
    PsxKernelBlessStats s {};
    psx_kernel_bless_stats(&s);
    // Some reply names differ from the fields behind them: entries is body_count, clean is
    // blessed, mismatch is refused and patch_ranges is patch_range_count.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entries\":%llu,\"clean\":%llu,\"mismatch\":%llu,"
                          "\"native_hits\":%llu,\"verifies\":%llu,\"invalidations\":%llu,\"patch_ranges\":%llu,"
                          "\"patch_skips\":%llu}",
                          id, (unsigned long long)s.body_count, (unsigned long long)s.blessed,
                          (unsigned long long)s.refused, (unsigned long long)s.native_hits,
                          (unsigned long long)s.verifies, (unsigned long long)s.invalidations,
                          (unsigned long long)s.patch_range_count, (unsigned long long)s.patch_skips);
}

} // namespace

// The null pair ends the table, which carries no count, so new commands go above it.
const DebugCommand k_debug_runtime_commands[] = {
    { "gpu_state", handle_gpu_state },
    { "data_shards", handle_data_shards },
    { "vsync_query_hle", handle_vsync_query_hle },
    { "warm_cd_route", handle_warm_cd_route },
    { "xlate", handle_xlate },
    { "game_options", handle_game_options },
    { "kernel_bless", handle_kernel_bless },
    { nullptr, nullptr },
};
