// The save-state slot menu image: 640 x 480 ARGB that every presenter draws over the game
// while the host's pause loop has the menu open. Shows three of the twelve slots around the
// selection with their thumbnails and dates (a file that is no snapshot this run can load
// marked unreadable), the hint row and the unavailability reason;
// redrawn only when the state, the reason or the slots changed. Main thread.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/host_keymap.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_draw.h"
#include "runtime/snapshot/snapshot.h"

namespace {

enum { W = 640, H = 480 };
constexpr u32 k_bg = 0xFF0F1118u, k_band = 0xFF171B25u, k_accent = 0xFFFFD24Du;
constexpr u32 k_light = 0xFFE2E5EBu, k_dim = 0xFF707887u, k_unreadable = 0xFFFF6B6Bu;

int s_open;
int s_selected;
char s_unavailable[96];
int s_stale = 1;
u32 s_panel[W * H];
u32 s_thumbs[SAVESTATE_SLOTS][SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
int s_thumb_present[SAVESTATE_SLOTS];
u32 s_redraws;

// Whether the slot's file starts as a snapshot this run can load (its header: magic,
// version, this BIOS and entry, this build's code). A file that does not is listed as
// unreadable, not as a save the player would count on.
bool slot_readable(int slot)
{
    char path[1024];
    if (!savestate_slot_path(slot, path, sizeof path))
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    u8 header[BOOT_STATE_HEADER_BYTES];
    const size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    u32 bios = 0, entry = 0;
    savestate_get_integrity(&bios, &entry);
    char why[256];
    return boot_state_check_buffer(header, n, bios, entry, why, sizeof why) != 0;
}

void redraw(void)
{
    const SsCanvas c = {s_panel, W, H, 433, k_band};
    fill_rect(c, 0, 0, W, H, k_bg);
    fill_rect(c, 0, 0, W, 46, k_band);
    draw_text(c, 24, 14, "SAVE STATES", k_accent, 2);
    char label[32] = "";
    host_keymap_label(HOST_KEYMAP_SAVESTATE_MENU, label, sizeof label);
    char text[128];
    std::snprintf(text, sizeof text, "%s MENU", label[0] ? label : "F7");
    draw_text(c, 432, 18, text, 0xFFB8BDC8u, 1);

    for (int s = 0; s < SAVESTATE_SLOTS; s++)
        s_thumb_present[s] = savestate_read_thumb(s, s_thumbs[s], SAVESTATE_THUMB_W, SAVESTATE_THUMB_H);

    const int m = s_selected < 1 ? 1 : s_selected > 10 ? 10 : s_selected;
    std::snprintf(text, sizeof text, "%02d-%02d / %02d", m, m + 2, SAVESTATE_SLOTS);
    draw_text(c, 24, 42, text, 0xFF7F8796u, 1);

    for (int r = 0; r < 3; r++) {
        const int slot = m - 1 + r, h = 114 * r;
        const bool sel = slot == s_selected;
        fill_rect(c, 28, h + 58, 584, 108, sel ? 0xFF2B2830u : 0xFF191D27u);
        stroke_rect(c, 28, h + 58, 584, 108, sel ? k_accent : 0xFF303746u);
        std::snprintf(text, sizeof text, "SLOT %02d", slot + 1);
        draw_text(c, 46, h + 76, text, sel ? k_accent : k_light, 1);
        if (s_thumb_present[slot]) {
            draw_thumb(c, 146, h + 61, 136, 102, s_thumbs[slot]);
        } else {
            fill_rect(c, 146, h + 61, 136, 102, 0xFF242A35u);
            stroke_rect(c, 146, h + 61, 136, 102, 0xFF3A4352u);
            draw_text(c, 197, h + 104, "NEW", k_dim, 1);
        }
        std::time_t t = 0;
        const bool saved = savestate_slot_mtime(slot, &t) != 0;
        if (saved) {
            const std::tm* local = std::localtime(&t); // main thread only
            if (!local || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local))
                std::snprintf(text, sizeof text, "?");
        } else {
            std::snprintf(text, sizeof text, "NEW SLOT");
        }
        draw_text(c, 306, h + 100, text, sel ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
        if (saved && !slot_readable(slot))
            draw_text(c, 306, h + 120, "UNREADABLE - LOADING IT FAILS", k_unreadable, 1);
        if (sel)
            draw_text(c, 524, h + 140, "SELECT", k_accent, 1);
    }

    fill_rect(c, 0, 410, W, 70, k_band);
    const u32 op_colour = s_unavailable[0] ? k_dim : k_light;
    const SsHint hints[] = {
        {32, 'd', "SLOT", k_light}, {132, 'x', "LOAD", op_colour}, {230, 's', "SAVE", op_colour}, {328, 'o', "BACK", k_light}};
    draw_hints(c, 428, hints, 4);
    if (s_unavailable[0])
        draw_text(c, 32, 454, s_unavailable, k_accent, 1);
    else
        draw_text(c, 32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", 0xFFB8BDC8u, 1);
    s_stale = 0;
    s_redraws++;
}

} // namespace

void psx_savestate_menu_set_state(int open, int selected)
{
    open = open != 0;
    selected = selected < 0 ? 0 : selected > SAVESTATE_SLOTS - 1 ? SAVESTATE_SLOTS - 1 : selected;
    if (open != s_open || selected != s_selected)
        s_stale = 1;
    s_open = open;
    s_selected = selected;
}

void psx_savestate_menu_set_unavailable(const char* reason)
{
    char next[sizeof s_unavailable];
    std::snprintf(next, sizeof next, "%s", reason ? reason : "");
    if (std::strcmp(next, s_unavailable) != 0)
        s_stale = 1;
    std::memcpy(s_unavailable, next, sizeof next);
}

void psx_savestate_menu_get_state(int* out_open, int* out_selected, int* out_unavailable)
{
    if (out_open)
        *out_open = s_open;
    if (out_selected)
        *out_selected = s_selected;
    if (out_unavailable)
        *out_unavailable = s_unavailable[0] != 0;
}

void psx_savestate_menu_note_slots_changed(void) { s_stale = 1; }
u32 psx_savestate_menu_redraw_count(void) { return s_redraws; }
int psx_savestate_menu_needs_present(void) { return s_open; }

int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height)
{
    if (!s_open) {
        *pixels = nullptr;
        *width = *height = 0;
        return 0;
    }
    if (s_stale)
        redraw();
    *pixels = s_panel;
    *width = W;
    *height = H;
    return 1;
}
