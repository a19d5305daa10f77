// Start-button and pad traces of a match on standard error, for comparing two peers tick by
// tick: PSX_START_BISECT (every Start sample at each stage), PSX_START_CONSUMER (the Start
// bit of every pad applied), PSX_RB_PAD_LOG and PSX_RB_PAD_TRACE (button edges and the
// applied pads with their verdicts), and the CD bisect window the CD-ROM drive asks about.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_cd_bisect.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u16 k_start = 0x0008; // active low

bool exactly_one(const char* name_value) { return name_value && !std::strcmp(name_value, "1"); }

// Each switch read once, on only for the exact value "1", announced once.
struct OnceSwitch {
    bool read = false, on = false;
};
bool once(OnceSwitch& s, const char* value, const char* announce)
{
    if (!s.read) {
        s.read = true;
        s.on = exactly_one(value);
        if (s.on && announce)
            std::fputs(announce, stderr);
    }
    return s.on;
}

OnceSwitch s_bisect, s_consumer, s_pad_log, s_pad_trace;
u32 s_bisect_n;

struct Consumer {
    u32 lines, offline;
    u32 tick[3];
    int start[3];
    bool seen[3];
};
Consumer s_cons;

struct PadDiag {
    u16 last_stage = 0xFFFF;
    bool stage_seen = false;
    u16 last_sio[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    u32 sio_tick[3] = {};
    u8 sio_repeat[3] = {};
    bool sio_seen[3] = {};
    s64 start_press_stage = -1;
};
PadDiag s_pad;

struct CdBisect {
    bool read = false, enabled = false;
    u32 lo = 150, hi = 250, span = 48, armed_until = 0;
};
CdBisect s_cd;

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
    s_cons = Consumer{};
    s_pad = PadDiag{};
    s_cd.armed_until = 0;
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
    const u16 from = s_pad.stage_seen ? s_pad.last_stage : 0xFFFF, to = pad->buttons;
    s_pad.stage_seen = true;
    if (from == to)
        return;
    s_pad.last_stage = to;
    edge_line("local", psx_netplay_local_slot(), sim, from, to);
    if ((from & ~to) & k_start)
        s_pad.start_press_stage = sim;
    if (pad_trace_on()) {
        char ctx[96];
        context(ctx, sizeof ctx);
        std::fprintf(stderr, "corvane: rb pad-trace stage sim=%u buttons=%04x→%04x latch=new%s%s %s\n", sim, from, to,
                     (from & ~to) & k_start ? " START↓" : "", (to & ~from) & k_start ? " START↑" : "", ctx);
    }
}

void np_pad_diag_sio(int slot, u32 sim, u16 buttons)
{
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
    if (from == buttons && !again)
        return;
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

bool psx_start_consumer_enabled(void)
{
    return once(s_consumer, psx_switch_text("PSX_START_CONSUMER"),
                "corvane: start-consumer ON (PSX_START_CONSUMER=1 — per-sim Start bit at SIO apply; hold Start "
                "offline + online; compare game-visible timelines)\n");
}

u32 psx_start_consumer_offline_frame(void) { return psx_start_consumer_enabled() ? ++s_cons.offline : 0; }

void psx_start_consumer_note(u32 slot, u32 sim, u16 buttons)
{
    if (!psx_start_consumer_enabled() || slot > 2)
        return;
    const int start = !(buttons & k_start);
    if (s_cons.seen[slot] && s_cons.tick[slot] == sim && s_cons.start[slot] == start)
        return;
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

namespace {

void cd_read(void)
{
    if (s_cd.read)
        return;
    s_cd.read = true;
    const char* v = psx_switch_text("PSX_RB_CD_BISECT");
    s_cd.enabled = v && *v && std::strcmp(v, "0") != 0;
    if (!s_cd.enabled)
        return;
    char* end = nullptr;
    const unsigned long lo = std::strtoul(v, &end, 10);
    if (end != v && *end == '-') {
        const char* h = end + 1;
        const unsigned long hi = std::strtoul(h, &end, 10);
        if (end != h && !*end && lo <= hi && hi <= 0xFFFFFFFFul) {
            s_cd.lo = u32(lo);
            s_cd.hi = u32(hi);
        }
    }
    const s64 arm = psx_switch_int("PSX_RB_CD_BISECT_ARM");
    if (arm >= 1 && arm <= 4095)
        s_cd.span = u32(arm);
    std::fprintf(stderr,
                 "corvane: rb CD bisect ON sim=%u..%u +arm=%u after media flush_resume (per-tick crumbs + cd-cmd "
                 "ISSUE/QUEUE/DONE; diff peer lines by cyc, ignore resim=1)\n",
                 s_cd.lo, s_cd.hi, s_cd.span);
}

} // namespace

void np_cd_bisect_window(u32* lo, u32* hi, u32* span)
{
    cd_read();
    *lo = s_cd.lo;
    *hi = s_cd.hi;
    *span = s_cd.span;
}

void psx_netplay_cd_bisect_arm(u32 tick, u32 span)
{
    cd_read();
    if (!s_cd.enabled)
        return;
    const u32 add = span ? span : s_cd.span;
    s_cd.armed_until = tick > 0xFFFFFFFFu - add ? 0xFFFFFFFFu : tick + add;
    std::fprintf(stderr, "corvane: rb CD bisect arm sim=%u..%u (media flush_resume)\n", tick, s_cd.armed_until);
}

int psx_netplay_cd_bisect_active(void)
{
    cd_read();
    if (!s_cd.enabled || !g_np.active || !g_np.session)
        return 0;
    const u32 t = psx_netplay_sim_tick();
    return (t >= s_cd.lo && t <= s_cd.hi) || t < s_cd.armed_until;
}
