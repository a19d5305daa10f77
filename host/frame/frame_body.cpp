// The host frame body: everything the host does once per guest frame between two runs of
// guest code, in its fixed order (see sdl_vblank_present_body). Owns the frame's state:
// fast-forward and turbo-load counters, the movie skip, the audio gate's mute, rumble, the
// direct-shortcut claims and the wall-clock pacer's deadline.
#include "host/frame/host_frame.h"
#include "host/frame/frame_internal.h"

#include <cstdio>
#include <numeric>

#include "debug/debug_server.h"
#include "host/diag/latency_ring.h"
#include "host/diag/post_load_probe.h"
#include "host/host_frame_pacer.h"
#include "host/host_keymap.h"
#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/dynres_host.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_session.h"
#include "mods/runtime/pad_ext.h"
#include "netplay/session/netplay.h"
#include "platform/plat_stack.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_present.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/audio_trace.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/pad_capture.h"
#include "runtime/ports/psx_local_mouse.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/snapshot/savestate.h"

u64 s_frame_count;
u32 g_p1_claimed_buttons;
u32 g_direct_shortcut_allowed;
int s_audio_gate;
int sdl_audio_fadein_left;
int g_audio_unmute_resync;
u64 g_turbo_audio_sink_frames;
int s_presentation_fast_forward;
HostFrameResult g_host_frame_last;
FramePacer s_frame_pacer;
int g_turbo_audio_sink_active;
u32 g_p1_claim_latched;
int g_rumble_vblank;
int g_ws_adaptive_max_num = 16, g_ws_adaptive_max_den = 9;
u64 g_frame_report_wait_ticks;

namespace {
TurboLoadState s_turbo_loads;
MovieSkipState s_movie_skip;
int turbo_skip;
bool turbo_was_down;
int s_turbo_present_skip, s_fmv_skip_present_skip, s_netplay_depth24_present_skip;
bool s_audio_muted, s_sink_was_active;
int s_audio_hangover;
uintptr_t s_stack_top;
u32 s_pad_hotkeys_prev; // bit n: gamepad shortcut n was held last frame

bool resimulating(void) { return psx_netplay_is_resimulating() || psx_selfcheck_resim_active(); }

void pace(double period_ms)
{
    const u64 before = plat_sdl_perf_counter();
    frame_pacer_wait(&s_frame_pacer, period_ms);
    const u64 waited = plat_sdl_perf_counter() - before;
    g_frame_report_wait_ticks += waited;
    if (g_dynres.enabled)
        g_dynres.pacer_wait_total += waited;
    frame_diag_note_pacer(waited);
    latency_ring_mark(1);
}

// Step 5: the host stack's depth in KiB below its top.
void stack_depth_sample(void)
{
    if (!s_stack_top)
        s_stack_top = plat_thread_stack_top();
    volatile char here = 0;
    const uintptr_t at = uintptr_t(&here);
    const u32 kb = s_stack_top > at ? u32((s_stack_top - at) / 1024) : 0;
    if (s_frame_count % STACK_PROFILE_STRIDE == 0)
        stack_profile_note(u32(s_frame_count), kb);
    else {
        g_stack_profile.frame_now = u32(s_frame_count);
        g_stack_profile.kb_now = kb;
        if (kb > g_stack_profile.max_kb)
            g_stack_profile.max_kb = kb;
    }
}

u32 p1_gamepad_buttons(void)
{
    SDL_Gamepad* pad = g_players[0].kind == PSX_PLAYER_GAMEPAD ? g_players[0].gamepad : nullptr;
    u32 mask = 0;
    for (int b = 0; pad && b < 26; b++)
        if (plat_sdl_gamepad_button(pad, b))
            mask |= 1u << b;
    return mask;
}

// Step 7: a direct shortcut's single button stays hidden from the guest while held.
void direct_shortcut_claims(void)
{
    const int codes[4] = {g_hotkey_pad_rewind, g_hotkey_pad_save_state_menu, g_hotkey_pad_fast_forward,
                          g_hotkey_pad_fast_forward_toggle};
    u32 direct = 0;
    for (int i = 0; i < 4; i++) {
        if (!(g_direct_shortcut_allowed & (1u << i)))
            continue;
        if (i == HOST_SHORTCUT_REWIND && (!psx_rewind_enabled() || psx_rewind_title_blocked()))
            continue;
        const s32 mask = codes[i] - 1000;
        if (codes[i] > 1000 && (mask & (mask - 1)) == 0)
            direct |= u32(mask);
    }
    const u32 pressed = p1_gamepad_buttons();
    g_p1_claim_latched = (g_p1_claim_latched | direct) & pressed;
    g_p1_claimed_buttons = g_p1_claim_latched | direct;
}

bool pad_hotkey_rose(int shortcut, s32 code)
{
    const u32 bit = 1u << shortcut;
    const bool held = hotkey_shortcut_down(shortcut, code);
    const bool rose = held && !(s_pad_hotkeys_prev & bit);
    s_pad_hotkeys_prev = held ? (s_pad_hotkeys_prev | bit) : (s_pad_hotkeys_prev & ~bit);
    return rose;
}

// Step 8; false when a netplay exit was started.
bool events_and_menus(void)
{
    psx_local_mouse_begin(sdl_window, local_mouse_live());
    if (!drain_host_events())
        return false;
    if (pad_hotkey_rose(HOST_SHORTCUT_SAVESTATE_MENU, g_hotkey_pad_save_state_menu) && !psx_rewind_is_open())
        savestate_menu_toggle(0);
    if (pad_hotkey_rose(HOST_SHORTCUT_REWIND, g_hotkey_pad_rewind) && !psx_rewind_is_open()) {
        psx_local_mouse_reset();
        psx_rewind_toggle();
    }
    if (pad_hotkey_rose(HOST_SHORTCUT_FAST_FORWARD_TOGGLE, g_hotkey_pad_fast_forward_toggle))
        fast_forward_toggle_flip();
    psx_rewind_note_frame();
    psx_rewind_present_tick(host_frame_ticks());
    if (savestate_menu_open)
        savestate_menu_host_pause_loop();
    if (psx_rewind_is_open())
        rewind_host_pause_loop();
    return true;
}

// Step 10, offline.
void sample_offline_pads(void)
{
    const bool many = g_offline_pad_count > 2;
    if (many && fntrace_is_game_started() && !sio_get_multitap()) {
        sio_set_multitap(1);
        for (u32 port = 0; port < 2; port++) {
            if (!g_lnch_multitap_analog) {
                sio_set_pad_config_capable(port, 0);
                sio_set_pad_sticks(port, 0x80, 0x80, 0x80, 0x80);
            }
        }
    }
    mod_controller_source_begin_frame();
    if (!psx_selfcheck_replay_input()) {
        if (g_headless) {
            PsxNetPad pad{};
            if (psx_selfcheck_mash_override(&pad)) {
                apply_input_override_to_sio(pad.buttons);
            } else {
                sio_set_pad_state_slot(0, 0xFFFF);
                sio_set_pad_state_slot(1, 0xFFFF);
            }
        } else {
            sample_pad_into_sio();
        }
        env_pad_hold_apply();
    }
    psx_selfcheck_finish_frame(many && !sio_get_multitap());
}

// Step 11.
void rumble(void)
{
    static int trace = -1;
    if (trace < 0)
        trace = psx_switch_on("PSX_RUMBLE_TRACE");
    if (g_headless && !trace)
        return;
    g_rumble_vblank++;
    for (u32 slot = 0; slot < 2; slot++) {
        u8 small = 0, large = 0;
        sio_get_pad_rumble(slot, &small, &large);
        const ModRumble& mod = g_mod_rumble[slot];
        if (mod.set && u32(g_rumble_vblank) - mod.vblank < 8) {
            if (mod.on)
                small = 1;
            if (mod.strength > large)
                large = mod.strength;
        }
        small = small ? 1 : 0;
        PlayerInput& p = g_players[slot];
        SDL_Gamepad* pad = p.kind == PSX_PLAYER_GAMEPAD ? p.gamepad : nullptr;
        const bool on = small || large;
        const bool was_on = p.rumble_known && (p.rumble_small || p.rumble_large);
        if (pad && (on || was_on)) {
            const int ok = on ? plat_sdl_gamepad_rumble(pad, u16(large * 257), small ? 0xFFFF : 0, 100)
                              : plat_sdl_gamepad_rumble(pad, 0, 0, 0);
            if (!ok && !p.rumble_warned) {
                p.rumble_warned = 1;
                std::fprintf(stderr, "corvane runtime: controller for slot %d rejected rumble: %s\n", int(slot) + 1,
                             plat_sdl_error());
            }
        }
        if (trace && (!p.rumble_known || p.rumble_small != small || p.rumble_large != large))
            std::fprintf(stderr, pad ? "corvane rumble: slot=%d small=%u large=%u\n"
                                     : "corvane rumble: slot=%d small=%u large=%u host=none\n",
                         int(slot), unsigned(small), unsigned(large));
        p.rumble_small = small;
        p.rumble_large = large;
        p.rumble_known = 1;
    }
}

// Step 13; answers whether turbo is on.
int loads_and_turbo(void)
{
    const int loading = fntrace_is_game_started() && (cdrom_load_in_progress() || cdrom_savestate_cd_wait_active());
    const int enabled = g_turbo_loads_enabled && !psx_netplay_active() && !psx_selfcheck_resim_active();
    int turbo = turbo_load_step(&s_turbo_loads, loading, enabled, g_turbo_load_release_frames);
    if (psx_bios_hle_boot_turbo_active())
        turbo = 1;
    load_transition_note(cdrom_data_read_active() ? 1 : 0, loading, turbo, s_turbo_loads.load_run);
    return turbo;
}

// Step 14; answers whether the movie is being skipped this frame.
int movie_skip(void)
{
    if (!g_auto_skip_fmv || psx_netplay_active() || resimulating())
        return 0;
    const int xa = cdrom_xa_stream_active();
    if (!movie_skip_step(&s_movie_skip, mdec_get_decode_count(), xa, g_fmv_skip_no_xa, g_fmv_skip_no_xa_hold))
        return 0;
    if (g_fmv_skip_total_table) {
        const u8 id = psx_read_byte(u32(g_fmv_skip_movie_id));
        psx_host_write_half(u32(g_fmv_skip_total_table) + 2u * id, u32(g_fmv_skip_end_total));
    } else {
        sio_set_pad_state_slot(0, 0xFFF7);
    }
    return 1;
}

void unmute_resync(int detail)
{
    sdl_audio_fadein_left = HOST_AUDIO_FADEIN_FRAMES;
    audio_trace_event(AUDIO_EV_UNMUTE, HOST_AUDIO_FADEIN_FRAMES, u32(detail));
    g_audio_unmute_resync = 1;
}

// Step 15.
void audio(int skipping, int turbo)
{
    audio_trace_note_frame(u32(s_frame_count));
    if (skipping) {
        if (!s_audio_muted) {
            sdl_audio_fade_out_chunk();
            s_audio_muted = true;
        }
        s_audio_gate = 1;
        s_audio_hangover = HOST_AUDIO_HANGOVER_FRAMES;
        return;
    }
    if (s_audio_muted) {
        if (--s_audio_hangover > 0)
            return;
        s_audio_muted = false;
        unmute_resync(0);
    }
    if (g_turbo_audio_sink_enabled && turbo) {
        if (!s_sink_was_active)
            audio_trace_event(AUDIO_EV_MUTE, 0, 2);
        s_audio_gate = 2;
        g_turbo_audio_sink_active = 1;
        s_sink_was_active = true;
        sdl_audio_pump(1);
        return;
    }
    s_audio_gate = 0;
    g_turbo_audio_sink_active = 0;
    if (s_sink_was_active) {
        s_sink_was_active = false;
        unmute_resync(2);
    }
    sdl_audio_pump(0);
}

// Step 18.
void adaptive_aspect(void)
{
    if (!sdl_window || !g_ws_adaptive_view)
        return;
    int w = 0, h = 0;
    plat_sdl_window_pixel_size(sdl_window, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    int num = 4, den = 3;
    if (4 * h < 3 * (w - 1)) {
        const int mn = g_ws_adaptive_max_num, md = g_ws_adaptive_max_den;
        if (mn <= 0 || md <= 0 || s64(mn) * h > s64(w) * md) {
            const int g = std::gcd(w, h);
            num = w / g;
            den = h / g;
        } else {
            num = mn;
            den = md;
        }
    }
    if (num == g_video_aspect_num && den == g_video_aspect_den)
        return;
    g_video_aspect_num = num;
    g_video_aspect_den = den;
    gl_renderer_set_display_aspect(num, den);
    vk_renderer_set_display_aspect(num, den);
    if (sdl_renderer) {
        g_logical_w = num * g_video_scale * 480 / den;
        plat_sdl_render_set_letterbox(sdl_renderer, g_logical_w, g_video_scale * 480);
    }
    refresh_widescreen_projection();
}

bool manual_fast_forward_held(void)
{
    const bool focus = !sdl_window || plat_sdl_keyboard_focus() == sdl_window;
    return (focus && host_keymap_down(HOST_KEYMAP_TURBO, plat_sdl_keyboard_state(), plat_sdl_key_mods()))
        || g_manual_turbo_latched || hotkey_shortcut_down(HOST_SHORTCUT_FAST_FORWARD, g_hotkey_pad_fast_forward);
}

struct Gates {
    bool manual, turbo_paced;
};

// Step 22; false when the frame is not presented.
bool presentation_gates(HostFrameResult* r, int turbo, int skipping, Gates* g)
{
    g->manual = manual_fast_forward_held();
    g->turbo_paced = false;
    if (g->manual) {
        s_presentation_fast_forward = 1;
        const int m = manual_fast_forward_multiplier();
        if (!turbo_was_down && !g_manual_turbo_latched)
            fast_forward_toast("");
        turbo_was_down = true;
        if (m >= 2 && g_frame_period_ms > 0)
            pace(g_frame_period_ms / m);
        const int mask = (m < 0 || m >= 5) ? 3 : 1;
        turbo_skip = (turbo_skip + 1) & mask;
        if (turbo_skip) {
            r->present_skipped = 1;
            return false;
        }
    } else {
        turbo_skip = 0;
        turbo_was_down = false;
    }
    if (turbo) {
        g_turbo_loads_frames++;
        if (g_turbo_load_wall_multiplier >= 2 && g_frame_period_ms > 0) {
            pace(g_frame_period_ms / g_turbo_load_wall_multiplier);
            g->turbo_paced = true;
        }
        s_turbo_present_skip = (s_turbo_present_skip + 1) % 30;
        if (s_turbo_present_skip) {
            r->present_skipped = 1;
            return false;
        }
    }
    if (skipping) {
        s_fmv_skip_present_skip = (s_fmv_skip_present_skip + 1) % 30;
        if (s_fmv_skip_present_skip) {
            r->present_skipped = 1;
            return false;
        }
    }
    if (psx_netplay_active() && gpu_display_is_depth24() && mdec_recently_active(8)) {
        const int div = int(psx_switch_int("PSX_NET_FMV_PRESENT_DIV"));
        if (div >= 2) {
            if (s_netplay_depth24_present_skip > 0) {
                s_netplay_depth24_present_skip--;
                return false;
            }
            s_netplay_depth24_present_skip = div - 1;
        }
    }
    return true;
}

// Step 23; false when the low-latency drain started a netplay exit.
bool offline_pacing(const Gates& g)
{
    if (psx_netplay_active() || resimulating())
        return true;
    if (!g.manual && !g.turbo_paced && present_should_wall_pace())
        pace(g_frame_period_ms);
    if (!g_low_latency_input || psx_selfcheck_input_locked())
        return true;
    plat_sdl_gamepads_update();
    if (psx_local_mouse_installed()) {
        psx_local_mouse_begin(sdl_window, local_mouse_live());
        if (!drain_host_events())
            return false;
        if (savestate_menu_open)
            savestate_menu_host_pause_loop();
        if (psx_rewind_is_open())
            rewind_host_pause_loop();
        psx_local_mouse_begin(sdl_window, local_mouse_live());
    } else {
        plat_sdl_pump_events();
    }
    sample_pad_into_sio();
    env_pad_hold_apply();
    latency_ring_restamp_input();
    return true;
}
} // namespace

int psx_presentation_fast_forward(void) { return s_presentation_fast_forward; }

void sdl_vblank_present_body(HostFrameResult* r)
{
    PostLoadProbeScope probe;
    *r = HostFrameResult{0, 0, -1};
    host_frame_exit_if_requested();
    g_present_pacer_deadline = &s_frame_pacer.deadline;
    g_present_fps_window_start = &s_fps_last_time;
    psx_scheduler_top_level_resume_clear();
    int debug_listening = 0;
    debug_server_get_status(&debug_listening, nullptr, nullptr);
    if (debug_listening)
        debug_server_record_frame(); // the frame being left, before the count moves on
    s_frame_count++;
    psx_local_mouse_begin(sdl_window, local_mouse_live());
    frame_diag_begin();
    fps_telemetry_tick();
    stack_depth_sample();
    overlay_autocapture_tick();
    if (const CodeProviderOps* provider = code_provider_active(); provider && provider->poll_main)
        provider->poll_main(); // prepared overlay modules are committed here, between guest frames
    direct_shortcut_claims();
    if (!g_headless && !events_and_menus())
        return;
    r->netplay_frame = psx_netplay_active() ? 1 : 0;
    r->barrier_pad = -1;
    if (r->netplay_frame)
        psx_netplay_finish_frame();
    else
        sample_offline_pads();
    rumble();
    latency_ring_frame_begin();
    if (!resimulating())
        cdrom_savestate_boost_vblank();
    const int turbo = loads_and_turbo();
    const int skipping = movie_skip();
    if (!resimulating())
        audio(skipping, turbo);
    s_presentation_fast_forward = turbo || skipping;
    mod_runtime_run_frame_hooks();
    adaptive_aspect();
    if (g_ws_engaged) {
        if (fntrace_is_game_started()) {
            g_ws_engaged = 0;
            g_ws_projection_mode = -1;
            refresh_widescreen_projection();
        }
    } else {
        refresh_widescreen_projection();
    }
    probe.turbo = turbo;
    if (g_headless) {
        r->present_skipped = 1;
        frame_diag_end();
        return;
    }
    refresh_host_display_cadence(0, 0);
    Gates gates{};
    if (!presentation_gates(r, turbo, skipping, &gates)) {
        frame_diag_end();
        return;
    }
    if (!offline_pacing(gates))
        return;
    probe.reached = host_present_frame();
    frame_diag_end();
}

void host_frame_reset_for_tests(void)
{
    s_turbo_loads = {};
    s_movie_skip = {};
    turbo_skip = 0;
    turbo_was_down = false;
    s_turbo_present_skip = s_fmv_skip_present_skip = s_netplay_depth24_present_skip = 0;
    s_audio_muted = s_sink_was_active = false;
    s_audio_hangover = 0;
    s_pad_hotkeys_prev = 0;
    g_mod_rumble[0] = g_mod_rumble[1] = {};
    g_manual_turbo_latched = 0;
    s_frame_pacer = {};
    g_savestate_input_guard_min_until = g_savestate_input_guard_max_until = 0; // a menu closed just before
}
