// What the freeze heartbeat and the freeze dump writer share (freeze_heartbeat.cpp,
// freeze_dump.cpp, freeze_values.cpp): the watchdog's state, the values both files show and
// the formatting of their header members and sample lines. Nothing else includes this.
#pragma once

#include <atomic>
#include <cstddef>

#include "host/diag/freeze_heartbeat.h"

constexpr int k_freeze_ring_samples = 64;
constexpr int k_freeze_window = 19; // samples between now and then: 1.9 s

struct FreezeWatch {
    char backend[32] = "psx-runtime";
    u64 main_thread = 0;
    std::atomic<int> main_known { 0 };
    std::atomic<int> started { 0 };
    std::atomic<int> paused { 0 };
    std::atomic<u32> last_kind { 0 };
    HeartbeatSample ring[k_freeze_ring_samples] = {};
    u32 head = 0; // next slot to write
    u32 count = 0; // samples held since the ring was last emptied
    FreezeDumpPolicy policy = {};
    std::atomic_flag dump_lock = ATOMIC_FLAG_INIT;
    std::atomic<u32> dump_sequence { 0 };
    std::atomic<int> fatal_dumped { 0 };
};
extern FreezeWatch g_freeze_watch;

// Every value the two files' headers show, read at one moment.
struct FreezeValues {
    s64 wall;
    u64 frame, cycles;
    u32 current_func, last_store_pc;
    u64 total_checks;
    u32 dispatch_count, in_exception;
    u64 cooldown, exception_entries, reentry_blocks;
    s32 sio_irq_pending, sio_irq_countdown;
    u16 sio_stat, sio_ctrl;
    u32 sio_card_active;
    u32 i_stat, i_mask;
    u32 mc_max_state, tx_writes;
    u64 dirty_blocks, dirty_insns, pump_max_gap, pump_count;
    u64 game_entries; // game translations entered
    u16 t1_count, t1_target;
    u32 t1_mode;
    u64 t1_irq_fired;
    u32 bail_top_site_ra, bail_top_wild_pc, bail_top_site_sp, bail_top_guest_sp;
    u64 bail_top_count;
    u32 bail_unique_keys;
    u32 bail_first_site_ra, bail_first_wild_pc, bail_first_frame, bail_first_in_exc;
    u32 ra_tw_latched, ra_tw_site, ra_tw_pc, ra_tw_prev_ra, ra_tw_frame, ra_tw_in_exc, ra_tw_sp;
    u64 vblank_raise, vblank_deliver, vblank_ack, irq_deliver;
    u64 tcp_stall_ms, tcp_drops;
    u64 bail_first, bail_resolved, bail_flattened, bail_anomaly;
    u32 present_slow_count, present_vsync_disabled;
    u32 wedge_kind;
    u32 dumps_written, dumps_failed, suppressed;
    char fatal[384]; // the escaped fatal reason; empty with has_fatal 0 when none
    int has_fatal;
};

// Reads every value now (from any thread, without locks; a mix of moments is tolerated).
void freeze_values_read(FreezeValues* v);
// The sample of these values.
void freeze_sample_from(const FreezeValues& v, HeartbeatSample* s);
// Appends the header members of the heartbeat file (dump 0) or of a dump (dump 1), one a
// line ("  \"key\":value,\n"). Returns 1 when all fitted.
int freeze_append_header(char* buffer, size_t capacity, size_t* length, const FreezeValues& v, int dump);
// One sample as a compact object.
int freeze_format_sample(char* out, size_t size, const HeartbeatSample& s);
// The index of the i-th sample held, oldest first.
u32 freeze_ring_index(u32 i);
