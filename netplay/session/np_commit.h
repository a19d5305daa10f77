// The frame commits of a match: every admitted tick's state digest, kept in parts for the
// reports, fed to the confirmation record and sent to the peers (each again with the next two
// sends, so one lost datagram does not hold the confirmation); the peers' commits taken in;
// and the reaction to a mismatch (a replay aborted, the host's recovery rewind of a fork that
// persists, the first divergence reported once per match).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// One tick's digests; the audio-video, CD-ROM, SPU, MDEC and auxiliary ones only on ticks
// that are multiples of 32 (0 on the others).
struct NpPartRecord {
    u32 tick;
    u32 cpu, clocks, timers, ram, dirty, mod, core;
    u32 av, cd, spu, mdec, aux;
    u8 valid;
};

void np_emit_frame_commit(u32 tick);
void np_drain_peer_frame_commits(void);
int np_check_core_diverge(void);
// The ring, the first-divergence report, the last digest line and the watched fork cleared
// (a start and a committed synchronised load).
void np_divergence_reset(void);
// 1 with the ring's record of tick while it still holds it.
int np_part_record(u32 tick, NpPartRecord* out);

// PSX_TEST_POKE_RAM ("tick:address:byte"): the byte written into RAM once, after the tick ran,
// before its digest (1 when written now).
int np_test_poke_ram(u32 tick);

void psx_netplay_hc_fork_recovery_restart(void);
void psx_netplay_hc_fork_recovery_clear(void);
