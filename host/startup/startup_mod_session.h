// The start of every session as the mod runtime sees it: every host setting a mod may own
// goes back to the user's value, the enhancement resources of the last session go, and the
// committed plan's plugins are activated again. Called after the mod commit at launch and
// once per lobby rematch, on the main thread.
#pragma once

// pad_mode: the session's two pad modes (1 analog, 2 digital), replaced by a mod's
// controller-mode overrides. False after "corvane: cannot reset enhancement resources at
// session start" (the caller ends the process with status 1).
bool reset_mod_owned_state(int pad_mode[2], bool netplay);
// A rematch's launcher shows and edits the user's own pacing values, not the ones a mod chose
// for the match that ended: the baseline is put back before the launcher is seeded, and the
// launcher's answer becomes the baseline the next reset restores.
void mod_owned_baseline_restore(void);
void mod_owned_baseline_take_user_values(void);
// The next call captures the baseline again, as the first of a process does.
void reset_mod_owned_baseline_for_tests(void);
