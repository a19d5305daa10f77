// The admission barrier: between guest frames of a match the main thread waits here, pumping
// the network, the lobby, the window and the local pad, until the match layer admits the next
// frame; a dead, stalled or unreachable peer ends the match through the soft exit.
#include "host/startup/netplay_glue.h"
#include "host/startup/startup_boot.h"

#include "host/diag/freeze_heartbeat.h"
#include "host/host_pad_script.h"
#include "host/host_settings.h"
#include "host/present/present_stage.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/pad_ext.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/netplay_messages.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_rb.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/pad_capture.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Bounds two phases, both counted from entry into the barrier: a running state-load barrier, and
// linking before the match runs. Once frames are running outside a load, netplay_admit_stall_ms
// takes over.
constexpr u64 k_link_stall_ms = 90000;
constexpr u32 k_boot_mismatch_hold_ms = 3000;
// How long the peer's datagrams must carry another session word before the match ends: a
// peer resends its greeting every 100 ms, a stray datagram of an earlier match is gone by then.
constexpr u32 k_session_mismatch_ms = 2000;

// Keeps the desync message to one print while the loop spins on it; an admitted frame clears it,
// so a later desync is reported again.
bool s_desync_logged;

// PSX_NETPLAY_TIMING's counters (-1: not read yet).
int s_np_timing_enabled = -1;
// Units are performance-counter ticks, not milliseconds. An s_np_last_admit_end of 0 means no
// admission has been timed yet, so the admit code never stores 0 there.
u64 s_np_last_admit_end, s_np_guest_ticks, s_np_timing_frames, s_np_admit_ticks;

// The switch is asked for once and the answer kept, so a change during the run is not seen.
bool timing_on(void)
{
    if (s_np_timing_enabled < 0)
        s_np_timing_enabled = psx_switch_on("PSX_NETPLAY_TIMING");
    return s_np_timing_enabled != 0;
}

// PSX_TEST_PAD_SCRIPT: port 0's words by tick, loaded on first use.
struct TickScript {
    bool loaded = false;
    bool active = false; // set and read
    std::vector<HostPadScriptEvent> port0;
};
TickScript s_script;

// The script's word for a tick (the newest port-0 line at or before it), or -1 without one.
int script_word(u32 tick)
{
    // Marked loaded before the attempt, so a missing or unreadable script is tried and reported
    // once, not on every sample.
    if (!s_script.loaded) {
        s_script.loaded = true;
        const char* path = psx_switch_text("PSX_TEST_PAD_SCRIPT");
        if (!path || !*path)
            return -1;
        HostPadScript script;
        std::string error;
        if (!host_pad_script_load(path, script, error)) {
            std::fprintf(stderr, "corvane: PSX_TEST_PAD_SCRIPT: %s\n", error.c_str());
            return -1;
        }
        for (const HostPadScriptEvent& e : script.events)
            if (e.port == 0)
                s_script.port0.push_back(e);
        // The stable sort keeps lines of the same tick in file order; the loop below then lets the
        // last of them win.
        std::stable_sort(s_script.port0.begin(), s_script.port0.end(),
                         [](const HostPadScriptEvent& a, const HostPadScriptEvent& b) { return a.frame < b.frame; });
        // Active even when the script holds no port-0 line: every tick then gives 0xFFFF, released
        // buttons, instead of falling back to the real pad.
        s_script.active = true;
    }
    if (!s_script.active)
        return -1;
    // A word holds until the next line replaces it. With lines at ticks 10 and 20, tick 5 gives
    // 0xFFFF, tick 15 the word of 10, and tick 20 the word of 20.
    int word = 0xFFFF;
    for (const HostPadScriptEvent& e : s_script.port0) {
        if (e.frame > tick)
            break;
        word = e.buttons;
    }
    return word;
}

struct WaitInfo {
    char stall[96];
    u32 sim;
    int lead;
};

// The struct starts zeroed, so a stall text left unwritten reads as empty and prints as "?".
WaitInfo wait_info(void)
{
    WaitInfo w{};
    psx_netplay_admit_wait_info(w.stall, sizeof w.stall, &w.sim, &w.lead);
    if (!w.stall[0])
        std::snprintf(w.stall, sizeof w.stall, "?");
    return w;
}

// What a line that ends the match says comes next: only a lobby match has a lobby to go to.
const char* end_tail(void) { return g_netplay_from_lobby ? " — returning to lobby\n" : " — ending the match\n"; }

// The three lines that end a wait carry up to 95 characters of the stall text.
void end_line(const char* fmt)
{
    // fmt must take the tick as %u, the stall text as %s and the lead as %d, in that order; it
    // ends without a newline because end_tail supplies it.
    const WaitInfo w = wait_info();
    std::fprintf(stderr, fmt, w.sim, w.stall, w.lead);
    std::fputs(end_tail(), stderr);
}

// Tries the input player's own device, then the other player's, and last a neutral pad with
// nothing pressed and centred sticks. An input player outside 0 and 1 counts as 0. The traces get
// device -1 when neither capture succeeded.
PsxNetPad sampled_pad(void)
{
    const int player = psx_netplay_input_player();
    const int p = player == 0 || player == 1 ? player : 0;
    PsxNetPad pad{};
    int device = p, fallback = 0;
    if (!capture_pad_slot_exclusive(p, &pad, psx_netplay_local_port())) {
        device = 1 - p;
        fallback = 1;
        if (!capture_pad_slot_exclusive(1 - p, &pad, psx_netplay_local_port())) {
            pad = PsxNetPad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
            device = -1;
        }
    }
    psx_netplay_normalize_pad(&pad);
    // Which device gave the sample and whether it held Start, for the Start traces.
    const int start = !(pad.buttons & 0x0008);
    psx_netplay_pad_trace_dev(device, fallback, start, pad.buttons);
    if (psx_start_bisect_enabled())
        psx_start_bisect_log("cap", psx_netplay_sim_tick(), -1, device < 0 ? -1 : start, -1, -1, -1,
                             psx_netplay_rb_tip_holding(), psx_netplay_is_resimulating());
    return pad;
}

// Own-view input plugins may transform the local slot's pad.
void mod_transform(PsxNetPad* pad, bool sampled)
{
    const int slot = psx_netplay_local_slot();
    if (!CorvaneV4::mod_runtime_netplay_input_active() || psx_netplay_is_spectator() || slot < 0 || slot > 1)
        return;
    ZUDIvaPadFrame frame{};
    frame.struct_size = sizeof frame;
    frame.player = u32(slot);
    frame.buttons = pad->buttons;
    frame.lx = pad->lx;
    frame.ly = pad->ly;
    frame.rx = pad->rx;
    frame.ry = pad->ry;
    frame.type = pad->type;
    // Triggers and extras exist only for a pad sampled from a device; for a scripted or given word
    // they stay zero from the initialiser.
    if (sampled)
        pad_ext_host_extras(nullptr, slot, &frame.extras, &frame.left_trigger, &frame.right_trigger);
    ZUDIvaPadOutput base{};
    base.struct_size = sizeof base;
    base.buttons = pad->buttons;
    base.type = pad->type;
    base.lx = pad->lx;
    base.ly = pad->ly;
    base.rx = pad->rx;
    base.ry = pad->ry;
    ZUDIvaPadOutput out{};
    if (!mod_pad_transform_run(u32(slot), &frame, &base, &out))
        return;
    pad->buttons = u16(out.buttons);
    pad->type = u8(out.type);
    // Type 0 has no sticks, so whatever the plugin wrote to the axes is replaced by the centre
    // value 0x80.
    const bool digital = out.type == 0;
    pad->lx = digital ? 0x80 : u8(out.lx);
    pad->ly = digital ? 0x80 : u8(out.ly);
    pad->rx = digital ? 0x80 : u8(out.rx);
    pad->ry = digital ? 0x80 : u8(out.ry);
}

// Precedence is script, then the caller's word, then the device; a negative pad asks for a device
// sample. The mod transform runs last on whichever source was used.
PsxNetPad local_pad(int pad)
{
    if (const int scripted = script_word(psx_netplay_sim_tick()); scripted >= 0)
        pad = scripted;
    // A headless run negotiating content stages released buttons through the word's rules.
    if (pad < 0 && g_headless && g_netplay_content_negotiation)
        pad = 0xFFFF;
    PsxNetPad out;
    // A headless run never reads a device: a pad still negative here becomes the neutral pad of
    // netplay_barrier_pad_from_word.
    const bool sampled = pad < 0 && !g_headless;
    if (sampled)
        out = sampled_pad();
    else
        out = netplay_barrier_pad_from_word(pad);
    mod_transform(&out, sampled);
    return out;
}

// After a soft exit inside the loop: true when the loop must end (a lobby return).
bool lobby_return(void) { return psx_return_to_lobby_requested() != 0; }

struct WindowSeen {
    bool quit, escape, devices;
};

// Only records what was seen; drain_window acts once the queue has been walked, so several gamepad
// events cause a single device refresh. Returning 1 claims the event, 0 leaves it queued.
int take_window_event(const PlatSdlInputEvent* e, void* user)
{
    auto* seen = static_cast<WindowSeen*>(user);
    if (e->kind == PLAT_SDL_EVENT_QUIT)
        seen->quit = true;
    else if (e->kind == PLAT_SDL_EVENT_KEY_DOWN && e->keycode == PLAT_SDL_KEY_ESCAPE)
        seen->escape = true;
    else if (e->kind == PLAT_SDL_EVENT_GAMEPAD_ADDED || e->kind == PLAT_SDL_EVENT_GAMEPAD_REMOVED)
        seen->devices = true;
    else
        return 0;
    return 1;
}

// The window's events while waiting: true when the wait must end now. Only the events acted on
// here leave the queue: the other keys (the save-state menu's, the hotkeys) stay for the frame's
// own drain, else a key pressed while the host waits for a slower peer is lost.
bool drain_window(void)
{
    WindowSeen seen{};
    plat_sdl_take_events(take_window_event, &seen);
    if (seen.devices)
        refresh_player_devices();
    if (seen.quit) {
        netplay_soft_exit("sdl_window_close");
        if (lobby_return())
            return true;
    }
    if (seen.escape) {
        netplay_soft_exit("netplay_barrier_escape");
        if (lobby_return())
            return true;
    }
    if (!psx_start_bisect_no_gc_update_in_admit())
        plat_sdl_gamepads_update();
    return false;
}

// Pumping first brings pending window events into the queue so the flush catches them too. It runs
// once on entry, so only a quit arriving during the wait itself can end the match.
void drop_quit_events(void)
{
    plat_sdl_pump_events();
    plat_sdl_flush_quit_events();
}

} // namespace

unsigned netplay_admit_stall_ms(void) { return unsigned(psx_switch_int("PSX_NET_ADMIT_STALL_MS")); }

// Hands over the totals and starts them again from zero, even when out is null.
// s_np_last_admit_end is kept, so the guest interval in progress is still measured in full.
bool netplay_barrier_timing_take(NetplayBarrierTiming* out)
{
    if (!timing_on() || !s_np_timing_frames)
        return false;
    if (out)
        *out = NetplayBarrierTiming{s_np_guest_ticks, s_np_admit_ticks, s_np_timing_frames};
    s_np_guest_ticks = s_np_admit_ticks = s_np_timing_frames = 0;
    return true;
}

// Only a lead above the best so far restarts the clock; a lead that swings back and forth does not
// count as progress. With lead 3 at 1000, 2 at 1500 and 3 at 2000 the start stays 1000; lead 4 at
// 2500 moves it to 2500.
void NetplayStallClock::note(unsigned long long now, int lead)
{
    if (!known || lead > best_lead) {
        known = true;
        start = now;
        best_lead = lead;
    }
}

PsxNetPad netplay_barrier_pad_from_word(int pad)
{
    // A negative word skips the mode and policy rules below and gives a neutral pad of type 1.
    if (pad < 0)
        return PsxNetPad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
    const u16 b = u16(pad);
    const PlayerInput& p1 = g_players[0];
    // Player 1's kind, mode and policy are used whichever slot is local. With no device assigned
    // but developer input enabled, mode 1 is taken.
    u32 mode = p1.kind == PSX_PLAYER_NONE && dev_any_input_enabled() ? 1 : u32(p1.mode);
    const ModControllerPolicy& policy = g_mod_controller_policy[0];
    if (policy.callback) {
        ZUDIvaControllerPolicyQuery q{};
        q.struct_size = sizeof q;
        q.player_index = 0;
        // The query carries only modes 1 and 2, so a mode of 0 is presented to the callback as 1.
        q.default_mode = u32(p1.mode) == 2 ? 2 : 1;
        q.current_mode = mode == 2 ? 2 : 1;
        // Active low: with Up held the word 0xFFEF masks to 0xE0, which differs from 0xF0, so the
        // d-pad counts as active.
        q.dpad_active = (b & 0xF0) != 0xF0;
        q.buttons = b;
        for (u32& s : q.sticks)
            s = 0x80;
        // Any answer but 1 or 2 is reported and the mode stays as it was.
        const u32 answer = policy.callback(&q);
        if (answer == 1 || answer == 2)
            mode = answer;
        else
            std::fprintf(stderr, "corvane: mod controller policy returned invalid mode %u (player %u)\n", answer, 1u);
    }
    // Active low: Up 0x10, Right 0x20, Down 0x40, Left 0x80.
    const bool up = !(b & 0x10), right = !(b & 0x20), down = !(b & 0x40), left = !(b & 0x80);
    PsxNetPad out{b, 0x80, 0x80, 0x80, 0x80, 0, 1};
    // Mode 1 copies the d-pad onto the left stick, leaving the button bits set as well. 0xFFDF
    // holds Right and gives lx 0xFF, ly 0x80. With opposites held, Right beats Left and Down beats
    // Up.
    if (mode == 1) {
        out.lx = right ? 0xFF : left ? 0x00 : 0x80;
        out.ly = down ? 0xFF : up ? 0x00 : 0x80;
    }
    // A wheel is type 2 whatever the mode; otherwise mode 1 gives type 1 and the rest type 0 with
    // centred sticks.
    out.type = p1.is_wheel ? 2 : mode == 1 ? 1 : 0;
    return out;
}

// Each turn pumps the network, tests the reasons to end, stages a pad when one is wanted, then
// polls for admission. It returns the same way for an admitted frame and for a lobby return, with
// nothing to tell them apart.
void netplay_barrier_admit(int pad)
{
    if (!psx_netplay_active())
        return;
    drop_quit_events();
    const u64 t0 = plat_sdl_ticks_ms();
    const u64 stamp0 = timing_on() ? plat_sdl_perf_counter() : 0;
    // Guest time runs from the end of the last admission to this entry; the comparison keeps the
    // unsigned subtraction from wrapping.
    if (stamp0 && s_np_last_admit_end && s_np_last_admit_end <= stamp0) {
        s_np_guest_ticks += stamp0 - s_np_last_admit_end;
        s_np_timing_frames++;
    }
    // Stays paused for the wait and is released after the loop, so a new way out must break rather
    // than return.
    freeze_heartbeat_set_paused(1);
    NetplayStallClock stall;
    u64 last_line = t0;
    for (bool first = true;; first = false) {
        const u64 now = plat_sdl_ticks_ms();
        const bool running = psx_netplay_is_running() != 0;
        // Noted only while running, so time spent linking does not count towards the admit stall.
        if (running)
            stall.note(now, wait_info().lead);
        psx_netplay_pump();
        if (first)
            psx_netplay_touch_peer_liveness();

        const bool in_load = psx_netplay_in_load_barrier() != 0;
        // While linking or loading the running timeout is not applied; k_link_stall_ms bounds
        // those phases instead.
        const u32 limit = running && !in_load ? psx_netplay_running_liveness_timeout_ms() : 0;
        // The tests form one chain, so at most one of them calls the soft exit per turn and the
        // earliest match names the reason.
        bool exited = false;
        // The boot mismatch start is a time of the driver's monotonic clock, not the SDL tick clock.
        if (psx_netplay_peer_disconnected(limit)) {
            netplay_soft_exit("netplay_peer_disconnect");
            exited = true;
        } else if (netplay_boot_mismatch_final(psx_netplay_rb_boot_dig0_mismatch_since_ms(), u32(psx_host_mono_ms()),
                                               k_boot_mismatch_hold_ms)) {
            std::fprintf(stderr, "corvane: netplay boot digest mismatch held %u ms%s", k_boot_mismatch_hold_ms,
                         end_tail());
            netplay_soft_exit("netplay_boot_mismatch");
            exited = true;
        } else if (psx_netplay_content_mismatch()) {
            std::fprintf(stderr, "corvane: netplay content differs from the other player's%s", end_tail());
            netplay_soft_exit("netplay_content_mismatch");
            exited = true;
        } else if (u32 theirs = 0, ours = 0; psx_netplay_session_mismatch(k_session_mismatch_ms, &theirs, &ours)) {
            std::fprintf(stderr, "corvane: netplay session of the other player %u, of this match %u%s", theirs, ours,
                         end_tail());
            netplay_soft_exit("netplay_session_mismatch");
            exited = true;
        } else if (psx_netplay_consume_load_apply_failed()) {
            netplay_soft_exit("netplay_load_failed");
            exited = true;
        } else {
            const u64 elapsed = now - t0;
            if (in_load && elapsed >= k_link_stall_ms) {
                end_line("corvane: netplay state barrier timeout sim=%u stall=%.95s lead=%d");
                netplay_soft_exit("netplay_load_stall");
                exited = true;
            } else if (!in_load && !running && elapsed >= k_link_stall_ms) {
                end_line("corvane: netplay link stall timeout sim=%u stall=%.63s lead=%d");
                netplay_soft_exit("netplay_link_stall");
                exited = true;
            } else if (running && !in_load && stall.expired(now, netplay_admit_stall_ms())) {
                end_line("corvane: netplay admit stall timeout sim=%u stall=%.95s lead=%d");
                netplay_soft_exit("netplay_admit_stall");
                exited = true;
            } else if (now - last_line >= 2000) {
                last_line = now;
                const WaitInfo w = wait_info();
                // A running match shows the time since its lead last improved; before that, the
                // time since the barrier was entered.
                const u64 since = running && stall.known ? now - stall.start : now - t0;
                std::fprintf(stderr, "corvane: netplay admit waiting sim=%u stall=%.63s lead=%d (%llums%s)\n", w.sim,
                             w.stall, w.lead, static_cast<unsigned long long>(since), running ? "" : ", linking");
            }
        }
        if (exited && lobby_return())
            break;

        psx_lobby_pump();
        u32 tick = 0, local = 0, remote = 0;
        if (psx_netplay_input_desync(&tick, &local, &remote)) {
            if (!s_desync_logged) {
                s_desync_logged = true;
                std::printf("corvane: netplay INPUT desync tick=%u local=%08x remote=%08x — stalled\n", tick, local,
                            remote);
                std::fflush(stdout);
            }
            // The continue skips staging and polling, so no frame is admitted while the desync
            // lasts, though the pump and the timeouts above still run. The delay keeps this path
            // from spinning.
            plat_sdl_delay(16);
            continue;
        }
        // Staged before the poll so that this turn's poll can already use it. While the tip is
        // held, the pad is sampled again on each turn unless the bisect switch forbids it.
        if (psx_netplay_needs_local_sample() ||
            (psx_netplay_rb_tip_holding() && !psx_start_bisect_no_tiphold_capture())) {
            const PsxNetPad p = local_pad(pad);
            psx_netplay_stage_local(&p);
        } else if (psx_start_bisect_spin_log() && !g_headless) {
            psx_start_bisect_log("spin", psx_netplay_sim_tick(), -1, -1, -1, -1, -1, psx_netplay_rb_tip_holding(),
                                 psx_netplay_is_resimulating());
        }
        if (psx_netplay_poll_admit()) {
            s_desync_logged = false;
            if (stamp0) {
                const u64 end = plat_sdl_perf_counter();
                s_np_admit_ticks += end >= stamp0 ? end - stamp0 : 0;
                // A counter value of 0 is stored as 1, since 0 stands for no admission yet.
                s_np_last_admit_end = end ? end : 1;
            }
            break;
        }
        // The pause is lifted just for the flush, so the heartbeat is live while that work runs.
        freeze_heartbeat_set_paused(0);
        psx_netplay_rb_flush_resume();
        freeze_heartbeat_set_paused(1);
        if (!g_headless && drain_window())
            break;
        if (lobby_return())
            break;
        if (psx_netplay_rb_tip_holding() || psx_netplay_rb_media_kf_busy())
            netplay_hold_last_present_tick();
        psx_netplay_wait_recv(1);
        // Fed on each turn that gets this far, since a long wait for the peer runs no guest
        // frames.
        starvation_watchdog_heartbeat();
    }
    freeze_heartbeat_set_paused(0);
}
