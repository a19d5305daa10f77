// The save-state and run-control commands: save and load requests (under netplay only the
// host may ask, through the match's synchronised requests), the save-state and rewind status,
// the menu overlays as PNG files, whether a machine snapshot could be taken now, the debug
// turbo, the one-shot dirty-code break, and the removed run-control commands that answer
// their fixed texts (the server never stops emulation).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_png.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_saves.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/snapshot/savestate.h"

namespace {

// 0 or 1, written by handle_turbo alone and read by other files through
// debug_server_turbo_enabled.
u8 s_turbo_enabled;

const char* tf(int v) { return v ? "true" : "false"; }

// Checks the keys first, then passes the request on. An ok reply means that the request was
// accepted, which is all the request functions tell this handler.
void handle_savestate(int id, const char* line)
{
    const int slot = json_read_int(line, "slot", -1);
    // A negative slot counts as missing. There is no upper limit here: a slot that is too high is
    // left to the request function to refuse.
    if (slot < 0)
        return debug_send_error(id, "missing slot");
    // Longer text is cut to 15 characters, which cannot turn it into one of the four-letter words
    // compared below.
    char op[16];
    if (!json_get_str(line, "op", op, sizeof op))
        return debug_send_error(id, "missing op");
    // After this check op is exactly save or load, so the reply can print it without escaping.
    const bool save = std::strcmp(op, "save") == 0;
    if (!save && std::strcmp(op, "load") != 0)
        return debug_send_error(id, "op must be save|load");
    int accepted;
    // The direct save-state calls are used only when no match is active. A guest is turned away
    // before any request is made.
    if (psx_netplay_active()) {
        if (!psx_netplay_is_host())
            return debug_send_error(id, "savestate refused (netplay guest; host-only)");
        accepted = save ? psx_netplay_request_save(slot) : psx_netplay_request_load(slot);
    } else {
        accepted = save ? savestate_request_save(slot) : savestate_request_load(slot);
    }
    // The request functions give only yes or no, so one text has to cover the possible causes.
    if (!accepted)
        return debug_send_error(
            id, "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"op\":\"%s\",\"slot\":%d}", id, op, slot);
}

void handle_savestate_status(int id, const char*)
{
    // The status members (no braces of their own) go after ok.
    char status[256] = "";
    savestate_status_json(status, sizeof status);
    // Without this test an empty status would leave a comma with nothing after it in the reply.
    if (!status[0])
        return send_ok(id);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, status);
}

void handle_rewind_status(int id, const char*)
{
    // The send adds a line feed too, so this reply is followed by an empty line.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%s,\"open\":%s,\"title_blocked\":%s,\"snaps\":%u}\n", id,
        tf(psx_rewind_enabled()), tf(psx_rewind_is_open()), tf(psx_rewind_title_blocked()), psx_rewind_snap_count());
}

void handle_overlay_status(int id, const char*)
{
    int open = 0, selected = 0, unavailable = 0;
    psx_savestate_menu_get_state(&open, &selected, &unavailable);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"save_menu_open\":%s,\"save_slot\":%d,\"save_unavailable\":%s,"
                          "\"rewind_open\":%s,\"rewind_blocked\":%s}",
        id, tf(open), selected, tf(unavailable), tf(psx_rewind_is_open()), tf(psx_rewind_title_blocked()));
}

// The keys, the image and the RGB copy are all dealt with before the file is opened, so a request
// refused on the way does not create or empty a file.
void handle_overlay_image(int id, const char* line)
{
    char panel[32], path[1024];
    if (!json_get_str(line, "panel", panel, sizeof panel) || !json_get_str(line, "path", path, sizeof path))
        return debug_send_error(id, "panel and path required");
    const bool save = std::strcmp(panel, "save_states") == 0;
    if (!save && std::strcmp(panel, "rewind") != 0)
        return debug_send_error(id, "panel must be save_states or rewind");
    const u32* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels are borrowed from the overlay: they are copied here and not freed.
    const int have = save ? psx_savestate_menu_overlay_image(&pixels, &w, &h) : psx_rewind_overlay_image(&pixels, &w, &h);
    // The limits keep the copy to 2048 x 2048 x 3 bytes, 12 MiB at most. An image outside them
    // gets the same answer as a closed overlay.
    if (!have || !pixels || w < 1 || h < 1 || w > 2048 || h > 2048)
        return debug_send_error(id, "overlay is not open");
    const size_t n = size_t(w) * size_t(h);
    // The nothrow form returns null on failure, which the test below turns into an error reply;
    // plain new would throw out of the handler.
    std::unique_ptr<u8[]> rgb(new (std::nothrow) u8[n * 3]);
    if (!rgb)
        return debug_send_error(id, "overlay allocation failed");
    for (size_t i = 0; i < n; i++) {
        // Takes red, green and blue from bits 16-23, 8-15 and 0-7 and drops the top byte:
        // 0x80112233 becomes 0x11, 0x22, 0x33.
        rgb[i * 3] = u8(pixels[i] >> 16);
        rgb[i * 3 + 1] = u8(pixels[i] >> 8);
        rgb[i * 3 + 2] = u8(pixels[i]);
    }
    std::FILE* f = debug_open_request_file(path);
    // The given text is replaced by "path outside the working folder" when the open was refused
    // for that reason.
    if (!f)
        return debug_send_error(id, debug_request_file_failure("overlay PNG write failed"));
    const int wrote = png_write_rgb(f, rgb.get(), u32(w), u32(h));
    // fclose stands first so that it runs even after a failed write. Its result counts as well,
    // because buffered data may reach the disk only then.
    if (std::fclose(f) != 0 || !wrote)
        return debug_send_error(id, debug_request_file_failure("overlay PNG write failed"));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

void handle_snapshot_status(int id, const char*)
{
    // Read once, so that the pc in the reply is the same one that the safe test is made for.
    const u32 pc = psx_irq_resume_context_snapshot_pc();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"callback_active\":%s,\"host_call_depth\":%d,\"site\":%d,"
                          "\"pc\":\"0x%08X\",\"safe\":%s}",
        id, tf(psx_mod_function_entry_active()), int(psx_snapshot_host_call_depth()),
        s32(psx_irq_resume_context_snapshot_site()), pc, tf(psx_irq_resume_context_snapshot_safe_at(pc)));
}

void handle_turbo(int id, const char* line)
{
    // enabled wins over on, which is read only when enabled is missing or negative. 0 turns the
    // turbo off and any positive number turns it on.
    int on = json_read_int(line, "enabled", -1);
    if (on < 0)
        on = json_read_int(line, "on", -1);
    if (on < 0)
        return debug_send_error(id, "missing enabled");
    // The flag is set after the idle-skip turbo and cleared before it, so within this handler the
    // flag is never 1 while the idle-skip side is off.
    if (on) {
        psx_idle_skip_set_debug_turbo(1);
        s_turbo_enabled = 1;
    } else {
        s_turbo_enabled = 0;
        psx_idle_skip_set_debug_turbo(0);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_turbo_state(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

// This and the next three handlers change nothing. Their table entries make a client get the
// reason and the replacement, where a name without an entry is answered with "unknown command".
void handle_pause(int id, const char*)
{
    debug_send_error(id,
        "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
        "synthesizing a snapshot");
}
void handle_continue(int id, const char*)
{
    debug_send_error(id, "continue is removed (pause is removed; nothing to resume)");
}
void handle_step(int id, const char*)
{
    debug_send_error(
        id, "step is removed; query a ring buffer over the window of interest instead of advancing N frames synchronously");
}
void handle_run_to_frame(int id, const char*)
{
    debug_send_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead");
}

// Both addresses are checked before the break is touched, so a refused request leaves an earlier
// break as it was. Equal addresses are refused like reversed ones.
void handle_dirty_break_range(int id, const char* line)
{
    u32 lo = 0, hi = 0;
    if (!debug_hex_text(line, "lo", &lo))
        return debug_send_error(id, "missing lo");
    if (!debug_hex_text(line, "hi", &hi))
        return debug_send_error(id, "missing hi");
    if (lo >= hi)
        return debug_send_error(id, "invalid range");
    DebugDirtyBreak& b = g_debug_dirty_break;
    // active goes to 0 before the fields change and back to 1 after them, so the break is never
    // armed with the new lo and the old hi.
    b.active = 0;
    b.lo = lo;
    b.hi = hi;
    // Clears what an earlier hit recorded, so old registers are not taken for a hit in the new
    // range. hits is not among these fields and keeps its count.
    b.target = b.ra = b.a0 = b.a1 = b.a2 = b.a3 = b.sp = b.frame = 0;
    b.active = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void handle_dirty_break_clear(int id, const char*)
{
    // Only disarms: the range and the recorded registers stay and can still be read with
    // dirty_break_state.
    g_debug_dirty_break.active = 0;
    send_ok(id);
}

void handle_dirty_break_state(int id, const char*)
{
    // Reading does not clear or re-arm the break, so the query can be repeated. paused is a
    // constant in the text, not a state.
    const DebugDirtyBreak& b = g_debug_dirty_break;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%u,"
                          "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                          "\"a3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,\"paused\":false}",
        id, tf(b.active), b.lo, b.hi, b.hits, b.target, b.ra, b.a0, b.a1, b.a2, b.a3, b.sp, b.frame);
}

} // namespace

int debug_server_turbo_enabled(void) { return s_turbo_enabled ? 1 : 0; }

// Command names are matched through this table and the null pair ends it. extern makes the const
// array visible to other files.
extern const DebugCommand k_debug_savestate_commands[] = {
    { "savestate", handle_savestate },
    { "savestate_status", handle_savestate_status },
    { "rewind_status", handle_rewind_status },
    { "overlay_status", handle_overlay_status },
    { "overlay_image", handle_overlay_image },
    { "snapshot_status", handle_snapshot_status },
    { "turbo", handle_turbo },
    { "turbo_state", handle_turbo_state },
    { "pause", handle_pause },
    { "continue", handle_continue },
    { "step", handle_step },
    { "run_to_frame", handle_run_to_frame },
    { "dirty_break_range", handle_dirty_break_range },
    { "dirty_break_clear", handle_dirty_break_clear },
    { "dirty_break_state", handle_dirty_break_state },
    { nullptr, nullptr },
};
