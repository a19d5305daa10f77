// Delay-sync starvation and the catch-up budget (see np_starv.h).
#include "netplay/session/np_starv.h"

#include "netplay/session/np_config.h"

#include <cstdio>

// Tracks refused admissions in an NpStarv record that the caller owns. While unlatched,
// np_starv_poll calls admit and counts consecutive refusals; at enter it latches, and admit is not
// called again until the runway has held for exit polls in a row. The first admission tried after
// that either stores a burst or forfeits it. np_catchup_budget_of keeps no state and gets the
// burst from its caller.
NpStarvTuning np_starv_tuning(void)
{
    NpStarvTuning t;
    t.enter = np_starv_env_int("PSX_NET_STARVATION_ENTER_FRAMES", 4);
    t.exit = np_starv_env_int("PSX_NET_STARVATION_EXIT_FRAMES", 3);
    t.recovery_burst = np_starv_env_int("PSX_NET_STARVATION_RECOVERY_BURST", 0);
    t.hr_lead = np_starv_env_int("PSX_NET_STARVATION_EXIT_HR_LEAD", 0);
    const int diag = psx_switch_on("PSX_NET_DELAY_SYNC_DIAG");
    // A negative answer from the first switch leaves the choice to the second; zero or more
    // decides alone.
    t.log = diag >= 0 ? diag != 0 : psx_switch_on("PSX_NET_STARVATION_DIAG") != 0;
    return t;
}

void np_starv_reset(NpStarv* st)
{
    st->exit_count = 0;
    st->latched = 0;
    st->miss_count = 0;
    st->cleared = 0;
}

int np_starv_runway_ok(int lead, int delay, int hr_lead) { return lead >= (delay ? delay : 2) + hr_lead; }

int np_starv_poll(NpStarv* st, const NpStarvTuning& t, unsigned sim, int lead, int delay, int (*admit)(void*),
                  void* user)
{
    const int d = delay ? delay : 2;
    if (st->latched) {
        if (!np_starv_runway_ok(lead, delay, t.hr_lead)) {
            // One short poll restarts the count, so with exit 3 the good polls must be
            // consecutive. The third one falls through and tries admit in the same call.
            st->exit_count = 0;
            return 0;
        }
        if (++st->exit_count < t.exit)
            return 0;
        st->latched = 0;
        st->exit_count = 0;
        st->logged = 0;
        st->cleared = 1;
    }
    if (admit(user)) {
        st->miss_count = 0;
        if (st->cleared) {
            st->cleared = 0;
            st->burst = t.recovery_burst;
            if (t.log && st->burst > 0)
                std::printf("corvane: delay_sync_starvation cleared sim=%u lead=%d D=%d — recovery burst %d\n", sim,
                            lead, d, st->burst);
            else if (t.log)
                std::printf("corvane: delay_sync_starvation cleared sim=%u lead=%d D=%d — resume 1:1 (rebuild input "
                            "buffer)\n",
                            sim, lead, d);
        }
        return 1;
    }
    // A refusal right after the latch lifts drops the pending burst.
    st->cleared = 0;
    if (++st->miss_count >= t.enter) {
        st->latched = 1;
        st->miss_count = 0;
        if (!st->logged) {
            if (t.log)
                std::printf("corvane: delay_sync_starvation latched sim=%u lead=%d D=%d (enter=%d)\n", sim, lead, d,
                            t.enter);
            st->logged = 1;
        }
    }
    return 0;
}

int np_catchup_budget_of(int cap, int burst, int lead, int delay)
{
    if (cap <= 0)
        return 0;
    // Delay is used as given here, so 0 does not count as 2. Lead 7, delay 2, burst 3 and cap 4
    // want 5 and yield 4.
    int want = lead - delay;
    if (burst > want)
        want = burst;
    if (want < 0)
        want = 0;
    return want < cap ? want : cap;
}
