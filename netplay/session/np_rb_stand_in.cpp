// Stand-in rows (see np_rb_stand_in.h). A sealed row of this machine's own seat is a stand-in
// when it is flagged predicted: the input-row callback had no produced input for that tick and
// invented an idle frame. The wire row carries the flag, so a peer knows the row is not yet
// that seat's input; taking it as one would make both machines commit an input nobody gave.
#include "netplay/session/np_rb_stand_in.h"

#include "netplay/lib/sknt_input_history.h"
#include "netplay/lib/sknt_session.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/core/util/psx_host.h"

#include <cstdio>

namespace {

constexpr u64 k_rexmit_ms = 40;

// Set once a local stand-in was re-signed in this episode; its export is repeated until the
// peers' post-replay digests are in (a lost datagram would hold their replay at that tick).
u8 s_resigned;
u64 s_last_rexmit_ms;

int local_slot(void) { return g_rb_bound && g_rb_bind.local_slot ? *g_rb_bind.local_slot : 0; }

// With delay 0 the input of a tick is produced only as it is played: no stand-in can be
// replaced before its arm.
bool delayed(void)
{
    SkntSession* s = rb_session();
    return s && sknt_session_committed_delay(s) >= 1;
}

bool stand_in_row(u32 seat, u32 tick)
{
    SkntInputFrame f{};
    return sknt_rb_get_sealed_frame(g_rb, seat, tick, &f) && f.predicted;
}

} // namespace

int rb_stand_in_holds(u32 seat, u32 tick)
{
    if (!g_rb || !delayed() || int(seat) == local_slot() || !stand_in_row(seat, tick))
        return 0;
    // The seat's real input may have come on the wire before its re-signed row.
    sknt_rb_resign_slot_range(g_rb, seat, tick, tick);
    return stand_in_row(seat, tick) ? 1 : 0;
}

int rb_stand_in_resign_local(u32 tick)
{
    const u32 seat = u32(local_slot());
    if (!g_rb || !delayed() || !stand_in_row(seat, tick))
        return 0;
    sknt_rb_resign_slot_range(g_rb, seat, tick, tick);
    if (stand_in_row(seat, tick))
        return 0;
    std::fprintf(stderr, "corvane: rb stand-in resign sim=%u slot=%u\n", tick, seat);
    export_local_seals();
    s_resigned = 1;
    s_last_rexmit_ms = psx_host_mono_ms();
    return 1;
}

void rb_stand_in_take_peer_rows(u32 tick)
{
    SkntInputHistory* h = g_rb_bound ? g_rb_bind.input_history : nullptr;
    if (!g_rb || !h)
        return;
    for (u32 seat = 0; seat < g_rb->config.seats; seat++) {
        SkntInputFrame f{};
        if (int(seat) == local_slot() || !sknt_rb_get_sealed_frame(g_rb, seat, tick, &f) || f.predicted)
            continue;
        f.tick = tick;
        sknt_ih_promote(h, int(seat), &f);
    }
}

void rb_stand_in_rexmit_step(void)
{
    if (!s_resigned || !g_rb || g_peer_post_ok)
        return;
    const u32 phase = sknt_rb_get_phase(g_rb);
    if (phase != SKNT_RB_PHASE_REPLAY && phase != SKNT_RB_PHASE_VERIFY)
        return;
    const u64 now = psx_host_mono_ms();
    if (now >= s_last_rexmit_ms && now - s_last_rexmit_ms < k_rexmit_ms)
        return;
    s_last_rexmit_ms = now;
    export_local_seals();
}

void rb_stand_in_clear(void)
{
    s_resigned = 0;
    s_last_rexmit_ms = 0;
}
