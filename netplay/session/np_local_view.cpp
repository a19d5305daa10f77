// The local player's view rectangle in VRAM for split-screen cropping, and own-view shedding:
// a peer running behind presents the shared frame until it catches up.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include <cstdio>

namespace {

struct LocalView {
    u32 x, y, w, h, tick;
    u8 valid;
};
LocalView s_local_view;

struct Shedding {
    int on;
    u32 until;
    unsigned long long checks;
};
Shedding s_shed;

} // namespace

void psx_netplay_present_local_view(u32 x, u32 y, u32 w, u32 h)
{
    if (!g_np.active || x >= 1024 || y >= 512 || w == 0 || h == 0 || x + w > 1024 || y + h > 512)
        return;
    const u32 now = psx_netplay_sim_tick();
    u32 tick = now;
    // A re-simulation does not move a tick already recorded ahead back.
    if (s_local_view.valid && s_local_view.tick - now >= 1 && s_local_view.tick - now <= 64)
        tick = s_local_view.tick;
    s_local_view = LocalView{x, y, w, h, tick, 1};
}

int psx_netplay_local_view(int display_w, int display_h, int* x, int* y, int* w, int* h)
{
    const LocalView& v = s_local_view;
    if (!g_np.active || !v.valid)
        return 0;
    const u32 now = psx_netplay_sim_tick();
    if (v.tick - now > 64 && now - v.tick > 8)
        return 0;
    if (display_w < 0 || display_h < 0 || v.x + v.w > u32(display_w) || v.y + v.h > u32(display_h))
        return 0;
    if (x)
        *x = int(v.x);
    if (y)
        *y = int(v.y);
    if (w)
        *w = int(v.w);
    if (h)
        *h = int(v.h);
    return 1;
}

void psx_netplay_local_view_clear(void) { s_local_view = LocalView{}; }

int np_shed_step(int lead, int delay, u32 now)
{
    const int d = delay ? delay : 2;
    const int gap = lead - d;
    const int was = s_shed.on;
    if (gap >= 4) {
        if (!s_shed.on)
            s_shed.checks = 0;
        s_shed.on = 1;
        s_shed.until = now + 60;
    } else if (s_shed.on) {
        // Only a deadline far ahead (a tick that went back) is pulled in; one already passed
        // lets shedding end.
        if (s32(s_shed.until - now) > 120)
            s_shed.until = now + 60;
        if (!(gap > 1 || s32(now - s_shed.until) < 0))
            s_shed.on = 0;
    }
    if (s_shed.on != was)
        std::fprintf(stderr, "corvane: netplay own view %s (sim=%u remote_lead=%d D=%d; %llu checks shed)\n",
                     s_shed.on ? "SHED: this peer is behind, presenting the shared frame" : "restored: caught up",
                     now, lead, d, s_shed.checks);
    if (s_shed.on)
        s_shed.checks++;
    return s_shed.on;
}

int psx_netplay_local_view_shed(void)
{
    if (!g_np.active || !g_np.session || !psx_switch_on("PSX_NET_LOCAL_VIEW_SHED"))
        return 0;
    SkntSessionStats stats{};
    sknt_session_get_stats(g_np.session, &stats);
    return np_shed_step(stats.remote_lead, stats.committed_delay, stats.sim_tick);
}

void np_local_view_reset(void)
{
    s_local_view = LocalView{};
    s_shed = Shedding{};
}
