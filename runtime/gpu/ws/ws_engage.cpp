// Whether widescreen is engaged for the current frame: the gameplay test and the 4:3
// presentation decision, with the scene predicates plugins install, the scene latch, the
// retained-scene hold and the once-per-frame FMV flag. Callers: every margin computation
// (through gpu_ws_present_native_43), the GPU core, the GTE and the renderers.
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"
#include "runtime/media/mdec/mdec.h"

namespace {

// Answers one question, whether to present plain 4:3 (1) or widescreen (0), by passing it through
// layers. gpu_ws_present_native_43 reuses the answer within a GP0 command, decide_native_43
// combines the installed predicates, the scene rules and the film flag, and scene_wants_43 applies
// the rules for 2D scenes. Asking is not free of effects: it updates the latch, the hold and the
// film cache, which carry over between frames. Ages are unsigned frame differences, so a stamp
// slightly ahead of the current frame counts as very old.
WsScenePredicate s_world_scene, s_native_scene, s_retained_scene;

// active means widescreen was earned by recent overlay primitives; hold_frame is the last frame
// that supported it, and last_frame reveals a frame counter that went backwards.
struct SceneLatch {
    u32 last_frame, hold_frame;
    int valid, active;
} s_latch;

// held is the frozen 4:3 answer and counts only once decided is set; armed and key record the
// display position at which holding began.
struct SceneHold {
    int decided, held, armed;
    u32 key;
} s_ws_scene_hold = {0, 1, 0, 0};

struct FmvCache {
    u32 frame;
    int valid, flag;
} s_ws_fmv_cached;

// The 4:3 decision taken in the running GP0 command, with the inputs that GP0 execution
// itself moves within a command: the latch and hold give the same answer when asked again
// on the same inputs.
struct CommandDecision {
    u32 scope;
    WsDecisionInputs inputs;
    int value;
} s_command_decision;

u32 frame_now(void) { return (u32)s_frame_count; }

int force_2d(void) { return psx_switch_on("PSX_WS_FORCE_2D"); }

int guest_word_matches(u32 addr, const u32* values, s32 count)
{
    u32 word = psx_read_word(addr & ~3u);
    for (s32 i = 0; i < count; i++)
        if (values[i] == word)
            return 1;
    return 0;
}

int local_split_gameplay(void)
{
    return ws_local_viewport_cfg && ws_local_viewport_native && ws_vertical_split_active();
}

int fmv_flag(void)
{
    // Computed at the first question of a frame and kept for the rest of it, so a change of
    // display depth later in the frame shows up in the next one.
    u32 frame = frame_now();
    if (s_ws_fmv_cached.valid && s_ws_fmv_cached.frame == frame)
        return s_ws_fmv_cached.flag;
    const GpuDisplayInfo& di = gpu_command_display_info();
    s_ws_fmv_cached = {frame, 1, di.depth24 ? 1 : mdec_recently_active(30)};
    return s_ws_fmv_cached.flag;
}

// The 2D-scene rules: 1 when the frame shows a 2D scene that wants plain 4:3.
int scene_wants_43(void)
{
    u32 frame = frame_now();
    if (!ws_game_mode()) {
        s_latch.active = 0;
        return 1;
    }
    if (ws_mode == 2 && s_world_scene && s_world_scene())
        return 0;
    if (local_split_gameplay())
        return 0;
    if (ws_full_2d || force_2d() || ws_gte_game_mode_cfg)
        return 0;
    if (ws_bdx_backdrop_present((s32)frame)) {
        s_latch.active = 0;
        return 1;
    }
    // The signed difference detects a counter that moved back: from 5000 to 100 gives -4900, and
    // the old latch is dropped.
    if (s_latch.valid && (s32)(frame - s_latch.last_frame) < 0)
        s_latch.active = 0;
    s_latch.valid = 1;
    s_latch.last_frame = frame;
    // Overlay primitives up to six frames old set the latch: a stamp of 100 still counts in frame
    // 106 but not in 107.
    if (frame - ws_sust_ovh_stamp <= 6) {
        s_latch.active = 1;
        s_latch.hold_frame = frame;
        return 0;
    }
    // Recent 3D world drawing can extend a latch that is already active, but it cannot start one.
    if (s_latch.active && frame - ws_last_world3d_stamp < 3) {
        s_latch.hold_frame = frame;
        return 0;
    }
    if (!s_latch.active)
        return 1;
    // Grace period against flicker: with hold_frame 106, widescreen lasts through frame 112 and
    // ends in 113.
    if (frame - s_latch.hold_frame < 7)
        return 0;
    s_latch.active = 0;
    return 1;
}

int hold_result(int r)
{
    // Takes the offered answer only when none has been decided yet; otherwise the earlier one
    // stands and r is ignored.
    if (!s_ws_scene_hold.decided) {
        s_ws_scene_hold.decided = 1;
        s_ws_scene_hold.held = r;
    }
    return s_ws_scene_hold.held;
}

} // namespace

void psx_mod_set_world_scene_predicate(WsScenePredicate fn) { s_world_scene = fn; }
void gpu_ws_set_native_scene_predicate(WsScenePredicate fn) { s_native_scene = fn; }
void psx_mod_set_retained_scene_predicate(WsScenePredicate fn)
{
    s_retained_scene = fn;
    s_ws_scene_hold = {0, 1, 0, 0};
}

int ws_game_mode(void)
{
    if (ws_mode == 2 && s_world_scene && s_world_scene())
        return 1;
    if (local_split_gameplay())
        return 1;
    // A configured state word settles the matter by itself; the 2D switches and the drawing stamps
    // below are then not consulted.
    if (ws_gameplay_state_addr && ws_gameplay_state_value_count)
        return guest_word_matches(ws_gameplay_state_addr, ws_gameplay_state_values, ws_gameplay_state_value_count);
    if (force_2d() || ws_full_2d)
        return 1;
    u32 frame = frame_now();
    if (ws_gte_game_mode_cfg && frame - ws_last_gte_stamp < 46)
        return 1;
    return frame - ws_last_tag_stamp < 3;
}

namespace {

int decide_native_43(void)
{
    if (s_native_scene && s_native_scene())
        return 1;
    // Runs even if a hold replaces its answer later, which keeps the latch up to date during the
    // hold.
    int r = scene_wants_43();
    int simple = !s_retained_scene || ws_mode != 2;
    if (r && simple)
        return 1;
    int fmv = fmv_flag();
    if (simple)
        return fmv;
    int p = s_retained_scene();
    if (fmv) {
        // A film forces 4:3 and disarms the hold, but leaves 4:3 as the decided answer, so a hold
        // that directly follows it starts from there.
        s_ws_scene_hold = {1, 1, 0, s_ws_scene_hold.key};
        return 1;
    }
    const GpuDisplayInfo& di = gpu_command_display_info();
    // Packs the display origin into one number; x needs ten bits because VRAM is 1024 halfwords
    // wide.
    u32 key = (u32)di.vram_y << 10 | (u32)di.vram_x;
    if (p == 1) {
        s_ws_scene_hold.key = key;
        s_ws_scene_hold.armed = 1;
        return hold_result(r);
    }
    // The value 2 only continues a hold that a value of 1 armed at the same display origin.
    // Otherwise the fresh answer is taken and becomes the one a later hold freezes.
    if (p == 2 && s_ws_scene_hold.armed && s_ws_scene_hold.key == key)
        return hold_result(r);
    s_ws_scene_hold.armed = 0;
    s_ws_scene_hold.decided = 1;
    s_ws_scene_hold.held = r;
    return r;
}

} // namespace

int gpu_ws_present_native_43(void)
{
    if (ws_mode == 0)
        return 0;
    CommandDecision& d = s_command_decision;
    // A scope of 0 is not reused, so questions asked without a command scope are decided afresh.
    if (gp0_command_scope && d.scope == gp0_command_scope && ws_decision_inputs_unmoved(d.inputs))
        return d.value;
    const int r = decide_native_43();
    d.scope = gp0_command_scope;
    ws_decision_inputs_note(&d.inputs);
    d.value = r;
    return r;
}

void ws_reset_scene_state(int keep_fmv_cache)
{
    ws_reset_gte_count();
    s_latch = {};
    // Back to undecided, so the next hold adopts the first answer it is offered. The installed
    // predicates stay in place.
    s_ws_scene_hold = {0, 1, 0, 0};
    if (!keep_fmv_cache)
        s_ws_fmv_cached = {};
    std::memset(&ws_bdx, 0, sizeof ws_bdx);
    ws_hud_reset_scene_state();
}
