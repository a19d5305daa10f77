// The confirmed frontier: how far past a tick every seat's input is known for certain, from
// the wire (promoted into the input history on the way) or from history frames that are not
// predictions; a tick still played on a prediction ends it. Target extensions, the ownership
// chain and the presentation of replays measure against it.
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_rb_state.h"

#include "netplay/lib/sknt_input_history.h"

namespace {

// The walk looks at most this many ticks ahead.
constexpr u32 k_frontier_window = 128;

bool seat_confirmed(int seat, u32 tick)
{
    SkntInputFrame f{};
    const bool held = sknt_ih_get(g_rb_bind.input_history, seat, tick, &f) && f.present;
    // A tick that ran on a prediction is the reconciliation's to settle (a rewind when the real
    // input differs): promoting the wire's input over it here would hide the misprediction, and
    // both machines would keep an input nobody gave.
    if (held && f.predicted)
        return false;
    return np_rb_host_promote_from_session(seat, tick, nullptr) || held;
}

} // namespace

u32 psx_netplay_rb_confirmed_frontier(u32 start)
{
    u32 through = start ? start - 1 : 0;
    if (!g_rb_bound || !g_rb_bind.input_history)
        return through;
    const int n = g_rb_bind.seat_count && *g_rb_bind.seat_count >= 1 ? *g_rb_bind.seat_count : 2;
    for (u32 i = 0; i < k_frontier_window; i++) {
        const u32 t = start + i;
        if (i && t == 0)
            return 0xFFFFFFFFu;
        for (int seat = 0; seat < n; seat++)
            if (!seat_confirmed(seat, t))
                return through;
        through = t;
    }
    return through;
}
