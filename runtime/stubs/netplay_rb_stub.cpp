// Stand-in for the rollback driver until it is built: no episode, no hold, no media, the
// boot digests synced, no snapshot taken and no pc recovered. The driver deletes this file.

#include "netplay/session/netplay_rb.h"

void psx_netplay_poll_snap(CPUState*, u32) {}
int psx_netplay_rb_recover_null_pc(CPUState*, u32*) { return 0; }
u32 psx_netplay_rb_sticky_bb_pc(void) { return 0; }
int psx_netplay_rb_active(void) { return 0; }
int psx_netplay_rb_tip_holding(void) { return 0; }
u32 psx_netplay_rb_episode_count(void) { return 0; }
u64 psx_netplay_rb_replay_ticks_total(void) { return 0; }
u32 psx_netplay_rb_rtt_estimate_ms(void) { return 0; }
int psx_netplay_rb_lockstep_no_invent(void) { return 0; }
int psx_netplay_rb_fmv_media_active(void) { return 0; }
int psx_netplay_rb_fmv_desync_hold(void) { return 0; }
int psx_netplay_rb_post_fmv_heal_sticky(void) { return 0; }
int psx_netplay_rb_fmv_settle_active(void) { return 0; }
int psx_netplay_rb_boot_dig0_gate(void) { return 0; }
u32 psx_netplay_rb_confirmed_remaining(void) { return 0; }
u32 psx_netplay_rb_episode_target(void) { return 0; }
void psx_netplay_rb_flush_resume(void) {}
u32 psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
