// A rollback match's admission and frame finish inside the match layer (np_play_rb.cpp).
#pragma once

#include <cstdint>

// The live admission of the session's tick (1: admitted).
int np_try_admit_rollback(void);
// Whether the driver answers the admission (an episode or a pending load, unless it only holds
// at the tip), and that answer, the local tip produced first when it admits.
int np_rb_driver_admits(void);
int np_rb_admit_driver(void);
// The local tip of tick produced (a staged pad becomes the tip pad), unless the tick lies at or
// below the newest tick produced and the input it was played with is gone: that is refused,
// never sampled anew. A cleared input ring forgets the frontier.
void np_rb_produce_local_tip_for_sim(uint32_t tick);
void np_rb_forget_local_frontier(void);
// The finish of a frame the driver resimulates.
void np_rb_finish_resim_frame(void);
// The determinism self-test after a live tick (PSX_RB_DET_SELFTEST); its memory cleared.
void np_rb_det_selftest(uint32_t tick);
void np_rb_play_reset(void);
// Whether a live realignment may resume now (the driver's snapshot poll asks before applying it).
int psx_netplay_live_realign_admit(void);
