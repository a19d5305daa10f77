// Delay-sync starvation and the catch-up budget as plain steps over their own record, so the
// running match and its tests drive them alike: a run of failed admissions latches
// starvation, enough runway for a few polls clears it, and the first good admission after
// that may grant a burst of catch-up frames.
#pragma once

struct NpStarv {
    int latched, miss_count, exit_count, burst, logged, cleared;
};

struct NpStarvTuning {
    int enter, exit, recovery_burst, hr_lead;
    bool log;
};

// The tuning as the switches give it now (read on every call).
NpStarvTuning np_starv_tuning(void);
// The resets of the synchronisation phases and the early ticks (burst stays).
void np_starv_reset(NpStarv* st);
// 1 when the remote lead covers the input delay (0 counts as 2) plus hr_lead.
int np_starv_runway_ok(int lead, int delay, int hr_lead);
// One poll from the starvation step on: admit is the delay-sync admission, tried only when
// starvation allows it. Returns the poll's answer; the latch and clear lines name sim, lead
// and delay.
int np_starv_poll(NpStarv* st, const NpStarvTuning& t, unsigned sim, int lead, int delay, int (*admit)(void*),
                  void* user);
// min(cap, max(0, burst, lead - delay)); 0 with cap 0.
int np_catchup_budget_of(int cap, int burst, int lead, int delay);
