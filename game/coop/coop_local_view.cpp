// Local views: after the game has drawn and submitted its frame, the world is drawn again
// inside a render transaction for one seat (netplay: this machine's seat over the game's
// frame) or for both seats as a side-by-side pair. The transaction puts guest memory and
// registers back; the host context saved around each view puts back what it cannot see.
#include <cstring>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_present.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "game/features/velk_widescreen.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_session.h"
#include "netplay/session/netplay_play.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/gpu.h"

namespace {

// Draws the world again from one seat's camera, or from both side by side, once the game's own
// frame has been presented. The present hook checks that the frame qualifies, calls the game's
// present, saves the host context and hands a draw callback to the render transaction. The
// callback adjusts the flash and the intro sprites for the seat, puts that seat's camera in the
// game's record and has the game rebuild and submit its display list. For a pair, the callback
// runs once for each eye inside a further context of its own. Afterwards the context is restored,
// and a digest taken before and after counts state that leaked out of the drawing.
VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_frame_record_word = 0x80142F80u;
constexpr uint32_t k_present_return = 0x80012080u;
constexpr uint32_t k_after_present = 0x800EA20Cu;
constexpr uint32_t k_reset_list = 0x800EA714u;
constexpr uint32_t k_draw_world = 0x80023D68u;
constexpr uint32_t k_submit_list = 0x800EC228u;
constexpr uint32_t k_game_camera = 0x801419B0u;
constexpr uint32_t k_view_hold = 0x801721CFu, k_scene_hold = 0x801721D0u, k_ride_hold = 0x801721DCu;
constexpr uint32_t k_alt_frame_record = 0x80166CB0u;
constexpr uint32_t k_floor_table = 0x80142F98u, k_floor_bytes = 48, k_floor_count = 32;
constexpr uint32_t k_enemy_pool = 0x8013BED0u, k_enemy_bytes = 156, k_enemy_count = 48;
constexpr uint32_t k_effect_pool = 0x8013E510u, k_effect_bytes = 112, k_effect_count = 32;
constexpr uint32_t k_flash_red_direction = 0x80175E9Cu, k_flash_red = 0x80175EA0u;
constexpr uint32_t k_flash_green = 0x80141BE6u, k_flash_blue = 0x8013E1BEu;
constexpr uint32_t k_flash_refresh_a = 0x8002A484u, k_flash_refresh_b = 0x80016004u;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
int32_t rh(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
int32_t half_of(const uint8_t* p, uint32_t off)
{
    // Copied out byte by byte because the camera is a plain byte buffer, and widened with its
    // sign, as coordinates may be negative.
    int16_t v;
    std::memcpy(&v, p + off, 2);
    return v;
}

// What the transaction cannot put back: the co-op host state a drawn view may move. The seat
// drawn is only the view's: left behind it would go into snapshots, which then differ between
// netplay peers (each draws its own seat) while their digests agree.
struct LocalContext {
    VelkCoopBody first, second;
    // Saving copies the size of this array and restoring the size of s.saved_resources, so the two
    // must stay the same length.
    uint32_t resources[9];
    uint32_t world_packet_used;
    uint32_t projected, rendering;
    uint8_t hud_call, upload_guard;
    uint32_t failed, menu_texture_owner, saved_dirty, saved_cheat, view_seat;
};

// A host field that drawing may change needs a place in the struct and a line in both the save and
// the restore. The lifecycle and widescreen modules keep their copies themselves and are called at
// the end of each.
void local_context_save(LocalContext* out)
{
    out->first = s.first;
    out->second = s.second;
    std::memcpy(out->resources, s.saved_resources, sizeof out->resources);
    out->world_packet_used = s.world_packet_used;
    out->projected = s.projected;
    out->rendering = s.rendering;
    out->hud_call = s.hud_call;
    out->upload_guard = s.upload_guard;
    out->failed = s.failed;
    out->menu_texture_owner = s.menu_texture_owner;
    out->saved_dirty = s.saved_dirty;
    out->saved_cheat = s.saved_cheat;
    out->view_seat = s.local_view_seat;
    velk_coop_lifecycle_view_save();
    velk_widescreen_view_save();
}

void local_context_restore(const LocalContext* in)
{
    s.first = in->first;
    s.second = in->second;
    std::memcpy(s.saved_resources, in->resources, sizeof s.saved_resources);
    s.world_packet_used = in->world_packet_used;
    s.projected = in->projected;
    s.rendering = in->rendering;
    s.hud_call = in->hud_call;
    s.upload_guard = in->upload_guard;
    s.failed = in->failed;
    s.menu_texture_owner = in->menu_texture_owner;
    s.saved_dirty = in->saved_dirty;
    s.saved_cheat = in->saved_cheat;
    s.local_view_seat = in->view_seat;
    velk_coop_lifecycle_view_restore();
    velk_widescreen_view_restore();
}

bool script_owner_without_door()
{
    // In this case the seats are taken as they are; otherwise, outside the personal menus, the
    // split code may map a seat to another.
    return velk_coop_lifecycle_script_owner() >= 0 && !velk_coop_lifecycle_paired_door();
}

void gp0(uint32_t word) { gpu_write_gp0(word); }

// One seat's world: its camera in the game's record, the drawing area cleared, the game's
// display list rebuilt and submitted. 1 commits the view.
int draw_local_view(CPUState* cpu, void* user, uint32_t)
{
    const uint32_t r = *static_cast<const uint32_t*>(user);
    const bool menus = velk_coop_lifecycle_personal_menus() != 0;
    if (!menus) {
        uint8_t camera[VELK_CAMERA_RECORD_BYTES];
        // Without a camera for the seat there is nothing to draw, and returning 0 refuses the
        // view.
        if (!velk_coop_split_camera_copy(int(s.local_view_seat), camera))
            return 0;
        // Both adjustments read the game's camera record, so they must run before the seat's
        // camera is written over it.
        velk_coop_split_local_explosion_palette(cpu, camera);
        velk_coop_split_project_intro_boss();
        velk_coop_project(k_game_camera, camera, sizeof camera);
    }
    gpu_set_gp0_source(0);
    // A fill command whose colour has red in the low byte: record bytes 0x10, 0x20, 0x30 at 45,
    // 46, 47 give 0x02302010. The next two words are its position and size, taken from the same
    // fields as the rectangle given to the render transaction.
    gp0(0x02000000u | rb(r + 47) << 16 | rb(r + 46) << 8 | rb(r + 45));
    gp0((psx_mod_read_half(r + 20) & 0xFFFFu) | (psx_mod_read_half(r + 22) & 0xFFFFu) << 16);
    gp0((psx_mod_read_half(r + 24) & 0xFFFFu) | (psx_mod_read_half(r + 26) & 0xFFFFu) << 16);
    velk_coop_call(cpu, k_reset_list, r + 112, 12);
    if (!menus)
        velk_coop_call(cpu, k_draw_world, 0, 0);
    else if (!velk_coop_lifecycle_draw_menu(cpu, int(s.local_view_seat)))
        return 0;
    // A hook that is still projected, rendering or inside a HUD call after the drawing has not
    // finished properly, so the view is refused before its list is submitted.
    if (s.failed || s.projected || s.rendering || s.hud_call)
        return 0;
    // Submission starts at r + 156, the last of the 12 words reset at r + 112 (112 + 11 * 4 =
    // 156). It is the address the present hook expects in register 4.
    velk_coop_call(cpu, k_submit_list, r + 156, 0);
    const uint32_t f = velk_coop_lifecycle_menu_fade(r) & 0xFF;
    if (f) {
        // The fade is a semi-transparent rectangle, whose blending comes from the draw mode in
        // force, so a draw mode word goes first. The stored word is used only if it is such a
        // command, with top byte 0xE1; otherwise a fixed one takes its place.
        const uint32_t page = rw(r == k_alt_frame_record ? 0x8012F4A4u : 0x8012F49Cu);
        gpu_set_gp0_source(0);
        gp0(page >> 24 == 0xE1 ? page : 0xE1000045u);
        // The fade level goes into all three colour channels: f = 0x20 gives 0x62202020. The size
        // word 0x00F00140 is 320 wide and 240 high.
        gp0(0x62000000u | f | f << 8 | f << 16);
        gp0(0);
        gp0(0x00F00140u);
    }
    return s.failed ? 0 : 1;
}

// One eye of a pair: its seat drawn with a context of its own around it.
int draw_local_pair(CPUState* cpu, void* user, uint32_t eye)
{
    LocalContext saved;
    // Saved before the seat is chosen and restored after the drawing, so the second eye starts
    // from the same host state as the first.
    local_context_save(&saved);
    int seat = eye ? 1 : 0;
    if (!velk_coop_lifecycle_personal_menus() && !script_owner_without_door())
        seat = velk_coop_split_view_seat(seat);
    s.local_view_seat = uint32_t(seat);
    const int r = draw_local_view(cpu, user, 0);
    local_context_restore(&saved);
    return r;
}

// The margin widens both sides by twice its value. With m = 0 the offsets -319 to 319 are in view,
// with m = 53 those from -425 to 425.
bool in_view(int32_t dx, int32_t m) { return dx > -(2 * m + 320) && dx < 2 * m + 320; }

void project_sprite(uint32_t slot, uint32_t owner_slot)
{
    // Only a slot in use with 255 at +20 is converted. The camera position is added to its
    // coordinates, so x 100 under a camera at 300 becomes 400, and +20 is then set to 0, which
    // keeps a later call from adding the camera again.
    if (!rb(slot) || rb(slot + 20) != 255)
        return;
    // The owner is looked up by enemy index: a slot 312 bytes into the pool is 312 / 156 = 2. An
    // effect passes its parent's slot and so follows the parent's owner. Owners 1 and 2 select
    // seats 0 and 1, and other values fall back to the game's camera.
    const uint32_t owner = velk_coop_split_enemy_owner((owner_slot - k_enemy_pool) / k_enemy_bytes);
    const uint32_t camera = owner == 1 || owner == 2 ? velk_coop_split_seat_record(int(owner) - 1) : k_game_camera;
    psx_mod_write_half(slot + 10, uint16_t(rh(slot + 10) + rh(camera + 10)));
    psx_mod_write_half(slot + 14, uint16_t(rh(slot + 14) + rh(camera + 14)));
    psx_mod_write_byte(slot + 20, 0);
    psx_mod_counter_add("velk.coop.split-intro-sprite-projected", 1);
}

bool enemy_kind0(uint32_t a)
{
    // The address may come from a field of an effect, so it must lie in the pool and on a slot
    // boundary before its bytes are read as an enemy.
    return a >= k_enemy_pool && a < k_enemy_pool + k_enemy_bytes * k_enemy_count &&
           (a - k_enemy_pool) % k_enemy_bytes == 0 && rb(a) && rb(a + 1) == 0;
}

} // namespace

void velk_coop_split_local_explosion_palette(CPUState* cpu, const uint8_t* cam)
{
    // Works only inside a local view and while nothing is projected, because it changes guest
    // memory that the transaction puts back.
    if (!psx_mod_local_view_scope() || !velk_coop_split_block() || !velk_coop_split_views() || !velk_coop_ready() ||
        velk_coop_projected() || rb(VELK_MODE_BYTE) != 6 || rb(VELK_SUB_MODE_BYTE) != 0 || rb(VELK_STAGE_BYTE) != 0 ||
        rb(k_view_hold) || rb(k_scene_hold))
        return;
    const int32_t flash = rh(k_flash_red);
    // Only a pure red flash is handled, 1 to 31 with green and blue at 0. Other colour states are
    // left to the game.
    if (rb(k_flash_red_direction) != 0 || flash < 1 || flash > 31 || rh(k_flash_green) || rh(k_flash_blue))
        return;
    const int32_t m = psx_mod_widescreen_x_margin();
    const int32_t cx = half_of(cam, 10), cy = half_of(cam, 14);
    bool explosion = false, ember = false;
    for (uint32_t i = 0; i < k_floor_count; i++) {
        const uint32_t a = k_floor_table + k_floor_bytes * i;
        if (!rb(a) || rb(a + 4) != 1)
            continue;
        const uint32_t kind = rb(a + 1);
        if (kind == 28) {
            explosion = true;
            const int32_t dy = rh(a + 14) - cy + 111;
            // One explosion in this seat's view is enough to keep the flash, so the search ends
            // with nothing changed. Vertically that means from 111 above the camera position to
            // 367 below it.
            if (in_view(rh(a + 10) - cx - 160, m) && dy >= 0 && dy <= 478)
                return;
        } else if (kind == 2 && rb(a + 2) == 0 && rb(VELK_SECTION_BYTE) == 1 && flash < 4) {
            // The ember counts only in the last steps of the flash, 1 to 3, and is considered only
            // if no explosion was found.
            ember = true;
        }
    }
    bool remove = explosion;
    if (!explosion && ember) {
        // For the ember the distance between the game's camera and this seat's decides. Vertically
        // they may differ by up to 239 either way, and beyond that the flash is removed for this
        // seat.
        const int32_t gy = rh(k_game_camera + 14) - cy + 239;
        remove = !in_view(rh(k_game_camera + 10) - cx, m) || gy < 0 || gy > 478;
    }
    if (!remove)
        return;
    psx_mod_write_half(k_flash_red, 0);
    // Sets bit 2 and keeps the other dirty bits. The two game routines are called after the colour
    // and the bit are written.
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, rb(VELK_PALETTE_DIRTY_BYTE) | 4);
    velk_coop_call(cpu, k_flash_refresh_a, 0, 0);
    velk_coop_call(cpu, k_flash_refresh_b, 0, 0);
    psx_mod_counter_add("velk.coop.split-distant-explosion-flash-removed", 1);
}

void velk_coop_split_project_intro_boss(void)
{
    if (!psx_mod_local_view_scope() || !velk_coop_split_views() || !velk_coop_ready() || rb(VELK_MODE_BYTE) != 6 ||
        rb(VELK_STAGE_BYTE) != 0 || rb(VELK_SECTION_BYTE) != 0)
        return;
    for (uint32_t i = 0; i < k_enemy_count; i++) {
        const uint32_t a = k_enemy_pool + k_enemy_bytes * i;
        if (enemy_kind0(a))
            project_sprite(a, a);
    }
    for (uint32_t i = 0; i < k_effect_count; i++) {
        const uint32_t a = k_effect_pool + k_effect_bytes * i;
        const uint32_t parent = rw(a + 80);
        // The parent test does not look at +20, so an enemy already converted by the loop above
        // still qualifies as a parent here.
        if (rb(a + 1) == 10 && enemy_kind0(parent))
            project_sprite(a, parent);
    }
}

int velk_coop_present_local_view(CPUState* cpu, uint32_t)
{
    const int netplay = psx_mod_netplay_is_active();
    const bool door = velk_coop_lifecycle_paired_door() != 0;
    const bool menu_pause = velk_coop_lifecycle_personal_menus() && rb(VELK_MODE_BYTE) == 6 &&
                            rb(VELK_SUB_MODE_BYTE) == 2;
    const bool shared = velk_coop_lifecycle_shared_menu() != 0;
    const bool paused = velk_coop_lifecycle_paused_world() != 0;
    const int owner = velk_coop_lifecycle_script_owner();
    // On one machine the personal pause menus appear as a pair even without a local split. Under
    // netplay each machine shows its own seat.
    const bool pair_pause = menu_pause && !netplay;

    if (!s.local_view_call && !s.projected && !psx_mod_local_view_scope() && !netplay) {
        // Runs on the frame where a shared menu opens, not on those where it stays open;
        // local_shared_menu remembers the last state. The pair presentation is switched off first
        // and then set again from the split option.
        if (shared && !s.local_shared_menu) {
            psx_mod_set_local_pair_presentation(0);
            psx_mod_set_local_pair_presentation(int(s.local_split));
        }
        s.local_shared_menu = shared;
    }
    if (!s.local_split && !netplay)
        psx_mod_set_local_pair_presentation(pair_pause ? 1 : 0);
    // The flag is raised only if the call succeeds, so a refused aspect is tried again on a later
    // frame.
    if (s.local_split && !s.local_aspect_set)
        s.local_aspect_set = psx_mod_set_fixed_display_aspect(4, 3) != 0;

    // The frame must come from the game's usual call site, told by its return address, during play
    // or an accepted pause. local_view_call refuses an entry made while a view is already being
    // presented.
    if (!(menu_pause || s.split_views) || s.local_view_call || s.projected || s.inside || !s.enrolled || s.failed ||
        rb(VELK_MODE_BYTE) != 6 || !(menu_pause || paused || rb(VELK_SUB_MODE_BYTE) == 0) ||
        cpu->gpr[31] != k_present_return || rb(k_view_hold))
        return 0;
    if (!menu_pause && rb(k_ride_hold) && !velk_coop_lifecycle_initial_arrival() && !door && owner < 0 &&
        !velk_coop_lifecycle_sunder_active())
        return 0;
    const uint32_t r = rw(k_frame_record_word);
    // The list being presented must belong to the current frame record, as the views reuse that
    // record's list and drawing area.
    if (cpu->gpr[4] != r + 156)
        return 0;

    // Raised before the game's present is called, so that entering this method again during that
    // call ends at the test above. It must be lowered on the way out, or no later view would be
    // drawn.
    s.local_view_call = 1;
    // The result is kept because the calls that follow change the registers, and it is what the
    // method finally hands back.
    const uint32_t v0 = velk_coop_call(cpu, VELK_PRESENT_FRAME, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_call(cpu, k_after_present, 0, 0);

    const int port = netplay ? psx_netplay_local_port() : 0;
    // A port other than 0 or 1 falls back to seat 0.
    int seat = port == 0 || port == 1 ? port : 0;
    if (!menu_pause && !(owner >= 0 && !door))
        seat = velk_coop_split_view_seat(seat);

    // Taken before the context is saved and the seat is set, so the comparison after the restore
    // covers the whole drawing. A difference is only counted; the frame goes on.
    const uint32_t digest = velk_coop_state_digest();
    LocalContext saved;
    local_context_save(&saved);
    s.local_view_seat = uint32_t(seat);
    const ZUDIvaRenderRect rect = {16,
                                   1,
                                   uint16_t(psx_mod_read_half(r + 20)),
                                   uint16_t(psx_mod_read_half(r + 22)),
                                   uint16_t(psx_mod_read_half(r + 24)),
                                   uint16_t(psx_mod_read_half(r + 26))};
    uint32_t record = r;
    int drawn;
    // Each eye picks its own seat in the callback, so the seat chosen above steers the drawing
    // only in the single view.
    if (s.local_split || pair_pause) {
        psx_mod_set_local_pair_presentation(1);
        drawn = psx_mod_render_local_pair(cpu, &rect, draw_local_pair, &record);
        psx_mod_counter_add(drawn ? "velk.coop.local-pair-committed" : "velk.coop.local-pair-refused", 1);
    } else {
        drawn = psx_mod_render_local_view(cpu, &rect, draw_local_view, &record);
    }
    local_context_restore(&saved);
    if (velk_coop_state_digest() != digest)
        psx_mod_counter_add("velk.coop.local-view-state-leak", 1);
    psx_mod_counter_add(drawn ? "velk.coop.local-view-committed" : "velk.coop.local-view-refused", 1);
    if (drawn)
        psx_mod_counter_add(seat == 1 ? "velk.coop.local-view-seat-1" : "velk.coop.local-view-seat-0", 1);
    s.local_view_call = 0;
    return velk_coop_finish(cpu, v0);
}
