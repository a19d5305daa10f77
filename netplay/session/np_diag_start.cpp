// Start-button and pad traces of a match on standard error, for comparing two peers tick by
// tick: PSX_START_BISECT (every Start sample at each stage) and its NO_* switches,
// PSX_START_CONSUMER (the Start bit of every pad applied), PSX_RB_PAD_LOG and PSX_RB_PAD_TRACE
// (button edges, the device, staged, latched, produced and applied pads with their verdicts).
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Follows a pad word through the stages of a match and prints mainly where it changes, so that two
// peers' logs can be laid side by side. The device, staging, tip and apply functions each compare
// the new word with a stored one of their own, and the staging step also leaves the tick of the
// last Start press for the apply step to match against. Pads are active low, so a press is a bit
// going from 1 to 0. The switches are read once for the process, while the stored words belong to
// a match and are cleared by np_diag_reset.
constexpr u16 k_start = 0x0008; // active low

bool exactly_one(const char* name_value) { return name_value && !std::strcmp(name_value, "1"); }

// Each switch read once, on only for the exact value "1", announced once.
struct OnceSwitch {
    bool read = false, on = false;
};
bool once(OnceSwitch& s, const char* value, const char* announce)
{
    // After the first call the value argument is ignored, although the caller still fetches it
    // each time, so changing the variable during a run does nothing.
    if (!s.read) {
        s.read = true;
        s.on = exactly_one(value);
        if (s.on && announce)
            std::fputs(announce, stderr);
    }
    return s.on;
}

OnceSwitch s_bisect, s_consumer, s_pad_log, s_pad_trace, s_spin, s_no_gc, s_no_tiphold, s_no_catchup, s_no_replay;
// Counts printed lines over the whole process; np_diag_reset leaves it alone, so the numbers keep
// rising from one match to the next.
u32 s_bisect_n;

struct Consumer {
    u32 lines, offline;
    u32 tick[3];
    int start[3];
    // Marks a slot that has an entry. Without it the zeroed arrays would make a first note at tick
    // 0 with Start released look like a repeat, and it would be dropped.
    bool seen[3];
};
Consumer s_cons;

// The last word of each watched stage.
struct Latch {
    u16 word = 0xFFFF;
    bool seen = false;
    // The previous word (released when never seen), then the new one kept.
    u16 take(u16 to)
    {
        const u16 from = seen ? word : 0xFFFF;
        seen = true;
        word = to;
        return from;
    }
};

// A source's last Start release, for the pulse and multipress verdicts.
struct Release {
    u32 tick = 0;
    // Tick 0 is a possible release tick, so a flag, not a zero, marks that none was recorded.
    bool valid = false;
};

struct PadDiag {
    Latch edge, stage, live, dev, tip; // edge: every staged sample; stage and live: the tip's or latched
    u16 last_sio[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    u32 sio_tick[3] = {};
    u8 sio_repeat[3] = {};
    bool sio_seen[3] = {};
    // Wider than a tick so that -1 (no press staged yet) cannot collide with a u32 tick value.
    s64 start_press_stage = -1;
    Release stage_release, dev_release;
};
PadDiag s_pad;

const char* sample(int v) { return v < 0 ? "na" : v ? "1" : "0"; }

u32 wall_ms(void) { return u32(sknt_os_monotonic_ms()); }

bool pad_trace_on(void)
{
    return once(s_pad_trace, psx_switch_text("PSX_RB_PAD_TRACE"),
                "corvane: rb pad-trace ON (PSX_RB_PAD_TRACE=1 — dev/stage/tip/sio + VERDICT tags for Start "
                "doubles)\n");
}

bool pad_edges_on(void)
{
    const bool log = once(s_pad_log, psx_switch_text("PSX_RB_PAD_LOG"),
                          "corvane: rb pad-log ON (PSX_RB_PAD_LOG=1 — local edges + SIO apply; Start = bit3 → "
                          "buttons=fff7)\n");
    return log || pad_trace_on();
}

void context(char* out, size_t cap)
{
    std::snprintf(out, cap, "tip_hold=%d resim=%d episode=%d D=%d", psx_netplay_rb_tip_holding(),
                  psx_netplay_is_resimulating(), psx_netplay_rb_active(), psx_netplay_input_delay());
}

// From 0xFFFF to 0xFFF7, from & ~to is 0x0008 under the mask: Start went down. Swapped operands
// find the release.
const char* start_down(u16 from, u16 to) { return (from & ~to) & k_start ? " START↓" : ""; }
const char* start_up(u16 from, u16 to) { return (to & ~from) & k_start ? " START↑" : ""; }

// A Start press soon after the same source's release: a bounce (2 ticks or less) or a second
// press the capture saw (3..60 ticks).
void start_verdicts(const char* src, Release* r, u32 sim, u16 from, u16 to, const char* ctx)
{
    if ((to & ~from) & k_start) {
        r->tick = sim;
        r->valid = true;
        return;
    }
    // Without a noted release there is nothing to measure. A press at a tick before the release,
    // as after a step back in ticks, is skipped too, because the unsigned gap would wrap to a huge
    // number.
    if (!((from & ~to) & k_start) || !r->valid || sim < r->tick)
        return;
    // After a release at tick 100, a press at 102 has gap 2 and is a pulse, one at 140 has gap 40
    // and is a multipress, and one at 161 (gap 61) prints nothing.
    const u32 gap = sim - r->tick;
    if (gap <= 2)
        std::fprintf(stderr, "corvane: rb pad-trace VERDICT pulse src=%s sim=%u gap_after_up=%u (bounce/debounce hole "
                             "≤2) %s\n",
                     src, sim, gap, ctx);
    else if (gap <= 60)
        std::fprintf(stderr, "corvane: rb pad-trace VERDICT multipress src=%s sim=%u gap_after_up=%u (capture saw "
                             "multiple Start periods) %s\n",
                     src, sim, gap, ctx);
}

void edge_line(const char* stage, int slot, u32 sim, u16 from, u16 to)
{
    const u16 press = u16(from & ~to), release = u16(to & ~from);
    std::fprintf(stderr, "corvane: rb pad-edge %s slot=%d sim=%u buttons=%04x→%04x press=%04x release=%04x%s%s\n",
                 stage, slot, sim, from, to, press, release, press & k_start ? " START↓" : "",
                 release & k_start ? " START↑" : "");
}

} // namespace

void np_diag_reset(void)
{
    // Whole records are replaced, so the next sample of each stage is compared with a released pad
    // again. The switches and the bisect line number stay.
    s_cons = Consumer{};
    s_pad = PadDiag{};
    np_cd_bisect_reset();
}

void np_pad_diag_stage(const PsxNetPad* pad, u32 sim)
{
    if (!pad)
        return;
    if (psx_start_bisect_enabled())
        psx_start_bisect_log("stage", sim, -1, -1, -1, !(pad->buttons & k_start), -1, psx_netplay_rb_tip_holding(),
                             psx_netplay_is_resimulating());
    if (!pad_edges_on())
        return;
    const u16 to = pad->buttons;
    // A sample after this tick's tip went out waits for the next tick (latched).
    const bool latched = g_np.session && sknt_session_is_running(g_np.session) && g_np.tip_produced &&
                         g_np.tip_tick == sim;
    // This latch follows each sample, latched or not, and np_pad_diag_tip relies on that for the
    // newest known Start level.
    const u16 edge_from = s_pad.edge.take(to);
    if (edge_from != to) {
        edge_line("local", psx_netplay_local_slot(), sim, edge_from, to);
        // Kept for np_pad_diag_sio, which pairs this press with its apply at the same tick or the
        // input delay later.
        if ((edge_from & ~to) & k_start)
            s_pad.start_press_stage = sim;
    }
    if (!pad_trace_on())
        return;
    char ctx[96];
    context(ctx, sizeof ctx);
    // A latched sample moves the live latch and not the stage latch, so the next staged sample is
    // compared with the last one really staged, and no pulse or multipress verdict is made from
    // it.
    if (latched) {
        const u16 was = s_pad.live.take(to);
        if (was != to)
            std::fprintf(stderr, "corvane: rb pad-trace live-only sim=%u (latched) buttons=%04x→%04x%s%s %s\n", sim,
                         was, to, start_down(was, to), start_up(was, to), ctx);
        return;
    }
    const u16 from = s_pad.stage.take(to);
    if (from == to)
        return;
    std::fprintf(stderr, "corvane: rb pad-trace stage sim=%u buttons=%04x→%04x latch=new%s%s %s\n", sim, from, to,
                 start_down(from, to), start_up(from, to), ctx);
    start_verdicts("stage", &s_pad.stage_release, sim, from, to, ctx);
}

void np_pad_diag_tip(const PsxNetPad* pad, u32 sim, u32 wire)
{
    if (!pad)
        return;
    if (psx_start_bisect_enabled())
        psx_start_bisect_log("tip", sim, -1, -1, -1, !(pad->buttons & k_start), -1, psx_netplay_rb_tip_holding(),
                             psx_netplay_is_resimulating());
    if (!pad_trace_on())
        return;
    const u16 to = pad->buttons, from = s_pad.tip.take(to);
    if (from == to)
        return;
    char ctx[96];
    context(ctx, sizeof ctx);
    std::fprintf(stderr, "corvane: rb pad-trace tip-produce sim=%u wire=%u buttons=%04x→%04x%s%s path=replay/finish %s\n",
                 sim, wire, from, to, start_down(from, to), start_up(from, to), ctx);
    // Start goes down in the tip although the newest local sample does not have it held: for
    // example the tip goes from 0xFFFF to 0xFFF7 while edge.word is 0xFFFF. No sample at all
    // counts as not held.
    if (((from & ~to) & k_start) && !(s_pad.edge.seen && !(s_pad.edge.word & k_start)))
        std::fprintf(stderr, "corvane: rb pad-trace VERDICT tip_without_stage sim=%u (produce Start↓ with no staged "
                             "Start — §58-class bypass) %s\n",
                     sim, ctx);
}

void psx_netplay_pad_trace_dev(int device, int fallback, int sdl_start, u16 buttons)
{
    if (!pad_trace_on())
        return;
    const u16 from = s_pad.dev.take(buttons);
    if (from == buttons)
        return;
    const u32 sim = psx_netplay_sim_tick();
    char ctx[96];
    context(ctx, sizeof ctx);
    std::fprintf(stderr,
                 "corvane: rb pad-trace dev sim=%u ms=%u card=%d fallback=%d sdl_start=%d start_bit=%d "
                 "buttons=%04x→%04x%s%s %s\n",
                 sim, wall_ms(), device, fallback, sdl_start, !(buttons & k_start), from, buttons,
                 start_down(from, buttons), start_up(from, buttons), ctx);
    start_verdicts("dev", &s_pad.dev_release, sim, from, buttons, ctx);
}

void np_pad_diag_sio(int slot, u32 sim, u16 buttons)
{
    // The per-slot arrays have three entries, so other slots leave before one of them is indexed.
    if (slot < 0 || slot > 2)
        return;
    if (psx_start_consumer_enabled())
        psx_start_consumer_note(u32(slot), sim, buttons);
    if (slot == psx_netplay_local_slot() && psx_start_bisect_enabled())
        psx_start_bisect_log("sio", sim, -1, -1, -1, !(buttons & k_start), -1, psx_netplay_rb_tip_holding(),
                             psx_netplay_is_resimulating());
    if (!pad_edges_on())
        return;
    const u16 from = s_pad.sio_seen[slot] ? s_pad.last_sio[slot] : 0xFFFF;
    const bool again = s_pad.sio_seen[slot] && s_pad.sio_tick[slot] == sim;
    // An unchanged word at a new tick leaves without storing the tick, so sio_tick holds the tick
    // of the last change or repeat, and apply_n counts repeats of such ticks only.
    if (from == buttons && !again)
        return;
    // 0 for the first apply of a tick, 1 for its first repeat, and so on, held at 255 instead of
    // wrapping to 0.
    s_pad.sio_repeat[slot] = again ? u8(s_pad.sio_repeat[slot] < 255 ? s_pad.sio_repeat[slot] + 1 : 255) : 0;
    s_pad.sio_seen[slot] = true;
    s_pad.last_sio[slot] = buttons;
    s_pad.sio_tick[slot] = sim;
    if (from != buttons)
        edge_line("sio", slot, sim, from, buttons);
    if (!pad_trace_on())
        return;
    char ctx[96];
    context(ctx, sizeof ctx);
    // A repeat with Start still held counts as pressed although the word did not change; this is
    // what the dup_sio verdict below reports.
    const bool pressed = ((from & ~buttons) & k_start) || (again && !(buttons & k_start));
    std::fprintf(stderr, "corvane: rb pad-trace sio sim=%u slot=%d buttons=%04x→%04x apply_n=%u%s%s %s\n", sim, slot,
                 from, buttons, unsigned(s_pad.sio_repeat[slot]), (from & ~buttons) & k_start ? " START↓" : "",
                 (buttons & ~from) & k_start ? " START↑" : "", ctx);
    if (again && pressed && !(buttons & k_start))
        std::fprintf(stderr,
                     "corvane: rb pad-trace VERDICT dup_sio slot=%d sim=%u apply_n=%u (same sim Start↓ re-applied — "
                     "§63 class) %s\n",
                     slot, sim, unsigned(s_pad.sio_repeat[slot]), ctx);
    const int delay = psx_netplay_input_delay();
    // With a press staged at tick 100 and delay 2, an apply at 100 or 102 matches and prints delta
    // 0 or 2. The >= 0 test keeps the -1 marker from being cast to tick 0xFFFFFFFF.
    if (!again && ((from & ~buttons) & k_start) && s_pad.start_press_stage >= 0 &&
        (u32(s_pad.start_press_stage) == sim || u32(s_pad.start_press_stage) + u32(delay) == sim))
        std::fprintf(stderr,
                     "corvane: rb pad-trace VERDICT sample_vs_apply stage_sim=%u sio_sim=%u delta=%u D=%d (real-delay "
                     "pair — not a double press) %s\n",
                     u32(s_pad.start_press_stage), sim, sim - u32(s_pad.start_press_stage), delay, ctx);
}

bool psx_start_bisect_enabled(void)
{
    return once(s_bisect, psx_switch_text("PSX_START_BISECT"),
                "corvane: start-bisect ON (PSX_START_BISECT=1 — every SDL/cap/stage/sio Start sample; hold Start 1s "
                "offline + online; compare streams)\n");
}

void psx_start_bisect_log(const char* path, u32 sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim)
{
    if (!psx_start_bisect_enabled())
        return;
    std::fprintf(stderr,
                 "corvane: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 ++s_bisect_n, psx_netplay_active() ? "online" : "offline", path ? path : "?", wall_ms(), sim,
                 sample(sdl), sample(cap), sample(deb), sample(sio), latch, tip_hold, resim);
}

bool psx_start_bisect_spin_log(void) { return once(s_spin, psx_switch_text("PSX_START_BISECT_SPIN"), nullptr); }

bool psx_start_bisect_no_gc_update_in_admit(void)
{
    return once(s_no_gc, psx_switch_text("PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT"),
                "corvane: start-bisect NO GameControllerUpdate in admit spin\n");
}

bool psx_start_bisect_no_tiphold_capture(void)
{
    return once(s_no_tiphold, psx_switch_text("PSX_START_BISECT_NO_TIPHOLD_CAPTURE"),
                "corvane: start-bisect NO TipHold capture refresh\n");
}

bool psx_start_bisect_no_catchup(void)
{
    return once(s_no_catchup, psx_switch_text("PSX_START_BISECT_NO_CATCHUP"),
                "corvane: start-bisect NO catch-up budget\n");
}

bool psx_start_bisect_no_replay_produce(void)
{
    return once(s_no_replay, psx_switch_text("PSX_START_BISECT_NO_REPLAY_PRODUCE"),
                "corvane: start-bisect NO Replay tip produce\n");
}

bool psx_start_consumer_enabled(void)
{
    return once(s_consumer, psx_switch_text("PSX_START_CONSUMER"),
                "corvane: start-consumer ON (PSX_START_CONSUMER=1 — per-sim Start bit at SIO apply; hold Start "
                "offline + online; compare game-visible timelines)\n");
}

// Numbers offline frames from 1 and does not advance while the switch is off, when it returns 0;
// np_diag_reset starts it over.
u32 psx_start_consumer_offline_frame(void) { return psx_start_consumer_enabled() ? ++s_cons.offline : 0; }

void psx_start_consumer_note(u32 slot, u32 sim, u16 buttons)
{
    if (!psx_start_consumer_enabled() || slot > 2)
        return;
    const int start = !(buttons & k_start);
    // A new tick prints even without a change, which gives one level per tick to compare. Only a
    // repeat of the slot's last tick with the same level is dropped; if the level differs, the
    // tick prints again.
    if (s_cons.seen[slot] && s_cons.tick[slot] == sim && s_cons.start[slot] == start)
        return;
    // The edge is taken against the last note for the slot, whichever tick that had; a first note
    // prints "-" even with Start held.
    const char* edge = s_cons.seen[slot] && s_cons.start[slot] != start ? (start ? "↓" : "↑") : "-";
    s_cons.seen[slot] = true;
    s_cons.tick[slot] = sim;
    s_cons.start[slot] = start;
    std::fprintf(stderr,
                 "corvane: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                 "resim=%d\n",
                 ++s_cons.lines, psx_netplay_active() ? "online" : "offline", sim, int(slot), start, edge, buttons,
                 wall_ms(), psx_netplay_is_resimulating());
}

