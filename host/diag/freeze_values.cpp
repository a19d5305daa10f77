// The values the freeze heartbeat and the dumps show, and their header members as one table
// (see freeze_state.h). The emulation's counters are read without locks from the watchdog's
// thread; each read is a single relaxed load.
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/freeze_state.h"
#include "host/psx_fatal.h"
#include "host/host_shell.h"
#include "host/present/present.h"
#include "platform/plat_clock.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/ports/sio.h"

// Carries the watchdog's numbers from the running emulation to text. freeze_values_read copies the
// counters into one FreezeValues, and everything after it works on that copy: freeze_sample_from
// cuts it down to a ring entry, and freeze_append_header prints it through the k_members table. A
// heartbeat pass makes its sample and its header from the same copy, so the two agree. A new
// header value therefore needs a field in FreezeValues, a read in freeze_values_read and a row in
// the table. The shared state defined here also holds the sample ring, whose order
// freeze_ring_index gives.
FreezeWatch g_freeze_watch;

namespace {

// The builtin reads a plain variable atomically although its owner does not declare it atomic.
// Relaxed loads set no order among themselves, so a value read later may belong to an earlier
// moment than its neighbour.
template <typename T> T load(const T& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }

// The first four formats print the number from get; the last four ignore it and take their text
// elsewhere. A new format needs its own case in append_member, or its row returns 0 and the whole
// header is reported as not fitting.
enum MemberFormat : u8 { F_DEC, F_SDEC, F_HEX8, F_HEX4, F_BACKEND, F_WEDGE_NAME, F_CAPS, F_FATAL };

struct Member {
    const char* key;
    // Flags, 1 when the row appears in that file. A row may be in both.
    u8 heartbeat, dump;
    MemberFormat format;
    // Called for every row that is printed, whatever its format, so it must not be null.
    u64 (*get)(const FreezeValues&);
};

// A lambda without captures converts to the plain function pointer in Member. The cast to u64
// extends the sign: an s32 of -1 becomes 18446744073709551615, which F_SDEC turns back into -1 but
// F_DEC would print as it is. Fields that can be negative need F_SDEC.
#define V(field) [](const FreezeValues& v) { return u64(v.field); }
// For rows whose format does not use the number.
#define NONE [](const FreezeValues&) { return u64(0); }

// Both files' header members, in their order; each file shows the rows marked for it.
const Member k_members[] = {
    { "backend", 1, 1, F_BACKEND, NONE },
    { "wall_clock_epoch", 1, 1, F_SDEC, V(wall) },
    { "frame_count", 1, 1, F_DEC, V(frame) },
    { "psx_cycle_count", 1, 1, F_DEC, V(cycles) },
    { "current_func", 1, 1, F_HEX8, V(current_func) },
    { "last_store_pc", 1, 1, F_HEX8, V(last_store_pc) },
    { "total_checks", 1, 1, F_DEC, V(total_checks) },
    { "dispatch_count", 1, 1, F_DEC, V(dispatch_count) },
    { "in_exception", 1, 1, F_DEC, V(in_exception) },
    { "post_exception_cooldown", 1, 0, F_DEC, V(cooldown) },
    { "exception_entries", 1, 1, F_DEC, V(exception_entries) },
    { "exception_reentry_blocks", 1, 1, F_DEC, V(reentry_blocks) },
    { "sio_irq_pending", 1, 0, F_SDEC, V(sio_irq_pending) },
    { "sio_irq_countdown", 1, 0, F_SDEC, V(sio_irq_countdown) },
    { "sio_stat", 1, 1, F_HEX4, V(sio_stat) },
    { "sio_ctrl", 1, 1, F_HEX4, V(sio_ctrl) },
    { "sio_card_active", 1, 1, F_DEC, V(sio_card_active) },
    { "i_stat", 1, 1, F_HEX8, V(i_stat) },
    { "i_mask", 1, 1, F_HEX8, V(i_mask) },
    { "mc_max_state", 1, 1, F_DEC, V(mc_max_state) },
    { "tx_writes", 1, 1, F_DEC, V(tx_writes) },
    { "dirty_ram_blocks", 1, 1, F_DEC, V(dirty_blocks) },
    { "dirty_ram_insns", 1, 1, F_DEC, V(dirty_insns) },
    { "dirty_pump_max_gap_insns", 1, 1, F_DEC, V(pump_max_gap) },
    { "dirty_pump_count", 1, 1, F_DEC, V(pump_count) },
    { "t1_count", 1, 0, F_DEC, V(t1_count) },
    { "t1_target", 1, 0, F_DEC, V(t1_target) },
    { "t1_mode", 1, 0, F_HEX4, V(t1_mode) },
    { "t1_clock_src", 1, 0, F_DEC, [](const FreezeValues& v) { return u64((v.t1_mode >> 8) & 3); } },
    { "t1_irq_on_target", 1, 0, F_DEC, [](const FreezeValues& v) { return u64((v.t1_mode >> 4) & 1); } },
    { "t1_irq_fired", 1, 0, F_DEC, V(t1_irq_fired) },
    { "bail_top_site_ra", 1, 0, F_HEX8, V(bail_top_site_ra) },
    { "bail_top_wild_pc", 1, 0, F_HEX8, V(bail_top_wild_pc) },
    { "bail_top_site_sp", 1, 0, F_HEX8, V(bail_top_site_sp) },
    { "bail_top_guest_sp", 1, 0, F_HEX8, V(bail_top_guest_sp) },
    { "bail_top_count", 1, 0, F_DEC, V(bail_top_count) },
    { "bail_unique_keys", 1, 0, F_DEC, V(bail_unique_keys) },
    { "bail_first_site_ra", 1, 0, F_HEX8, V(bail_first_site_ra) },
    { "bail_first_wild_pc", 1, 0, F_HEX8, V(bail_first_wild_pc) },
    { "bail_first_frame", 1, 0, F_DEC, V(bail_first_frame) },
    { "bail_first_in_exc", 1, 0, F_DEC, V(bail_first_in_exc) },
    { "ra_tw_latched", 1, 0, F_DEC, V(ra_tw_latched) },
    { "ra_tw_site", 1, 0, F_DEC, V(ra_tw_site) },
    { "ra_tw_pc", 1, 0, F_HEX8, V(ra_tw_pc) },
    { "ra_tw_prev_ra", 1, 0, F_HEX8, V(ra_tw_prev_ra) },
    { "ra_tw_frame", 1, 0, F_DEC, V(ra_tw_frame) },
    { "ra_tw_in_exc", 1, 0, F_DEC, V(ra_tw_in_exc) },
    { "ra_tw_sp", 1, 0, F_HEX8, V(ra_tw_sp) },
    { "vblank_raise_count", 1, 0, F_DEC, V(vblank_raise) },
    { "vblank_deliver_count", 1, 0, F_DEC, V(vblank_deliver) },
    { "vblank_ack_count", 1, 0, F_DEC, V(vblank_ack) },
    { "irq_deliver_count", 1, 0, F_DEC, V(irq_deliver) },
    { "tcp_send_stall_ms", 1, 1, F_DEC, V(tcp_stall_ms) },
    { "tcp_clients_dropped", 1, 1, F_DEC, V(tcp_drops) },
    { "bail_first", 1, 1, F_DEC, V(bail_first) },
    { "bail_resolved", 1, 1, F_DEC, V(bail_resolved) },
    { "bail_flattened", 1, 1, F_DEC, V(bail_flattened) },
    { "bail_anomaly", 1, 1, F_DEC, V(bail_anomaly) },
    { "present_slow_count", 0, 1, F_DEC, V(present_slow_count) },
    { "present_vsync_disabled", 0, 1, F_DEC, V(present_vsync_disabled) },
    { "wedge_kind", 0, 1, F_DEC, V(wedge_kind) },
    { "wedge_kind_name", 0, 1, F_WEDGE_NAME, NONE },
    { "caps", 0, 1, F_CAPS, NONE },
    { "automatic_freeze_dumps", 1, 0, F_DEC, V(dumps_written) },
    { "failed_freeze_dumps", 1, 0, F_DEC, V(dumps_failed) },
    { "suppressed_freeze_events", 1, 0, F_DEC, V(suppressed) },
    { "automatic_freeze_dump_limit", 1, 0, F_DEC, [](const FreezeValues&) { return u64(2); } },
    { "fatal", 1, 0, F_FATAL, NONE },
};

#undef V
#undef NONE

// Each row ends with a comma, so a header can never be the last thing in its object; both files
// follow it with their sample list. Returns 0 when the row did not fit.
int append_member(char* b, size_t cap, size_t* len, const Member& m, const FreezeValues& v)
{
    const u64 x = m.get(v);
    switch (m.format) {
    case F_DEC:
        return append_fmt(b, cap, len, "  \"%s\":%llu,\n", m.key, (unsigned long long)x);
    case F_SDEC:
        return append_fmt(b, cap, len, "  \"%s\":%lld,\n", m.key, (long long)x);
    // Prints the low 32 bits, enough for the 32-bit fields that use it.
    case F_HEX8:
        return append_fmt(b, cap, len, "  \"%s\":\"0x%08X\",\n", m.key, unsigned(x));
    // The mask matters for t1_mode, which is held in 32 bits: 0x00010248 would print as 0x0248.
    case F_HEX4:
        return append_fmt(b, cap, len, "  \"%s\":\"0x%04X\",\n", m.key, unsigned(x & 0xFFFF));
    case F_BACKEND:
        return append_fmt(b, cap, len, "  \"%s\":\"%s\",\n", m.key, g_freeze_watch.backend);
    case F_WEDGE_NAME:
        return append_fmt(b, cap, len, "  \"%s\":\"%s\",\n", m.key, freeze_wedge_kind_name(v.wedge_kind));
    // Fixed text that has to match the capacities in k_sections of freeze_dump.cpp, since nothing
    // ties the two together.
    case F_CAPS:
        return append_fmt(b, cap, len,
            "  \"%s\":{\"wtrace_all\":262144,\"wtrace\":65536,\"frames\":3600,\"sio_pc\":65536,"
            "\"thread\":65536,\"restore\":65536,\"fn_entry\":65536,\"dirty_block\":262144},\n",
            m.key);
    // A bare null tells "no fatal stop" apart from a reason that is an empty string. The reason
    // was escaped when it was read, so it goes in unchanged.
    case F_FATAL:
        return v.has_fatal ? append_fmt(b, cap, len, "  \"%s\":\"%s\",\n", m.key, v.fatal)
                           : append_fmt(b, cap, len, "  \"%s\":null,\n", m.key);
    }
    return 0;
}

} // namespace

void freeze_values_read(FreezeValues* v)
{
    // The zeros count: without a fatal reason nothing below sets fatal or has_fatal.
    std::memset(v, 0, sizeof *v);
    v->wall = plat_wall_seconds();
    v->frame = load(s_frame_count);
    // Charges still pending in the batch are added, as the main counter alone would lag behind the
    // guest.
    v->cycles = load(psx_cycle_count) + load(g_psx_cyc_batch);
    v->current_func = load(g_debug_current_func_addr);
    v->last_store_pc = load(g_debug_last_store_pc);
    // Signed locals because psx_get_freeze_diag fills signed variables, while FreezeValues holds
    // these two as u32. The SIO call below is handled the same way.
    s32 dispatch_count = 0;
    int in_exc = 0;
    psx_get_freeze_diag(
        &v->total_checks, &dispatch_count, &in_exc, &v->cooldown, &v->exception_entries, &v->reentry_blocks);
    v->dispatch_count = u32(dispatch_count);
    v->in_exception = u32(in_exc);
    int pending = 0, countdown = 0, card = 0;
    sio_get_freeze_diag(&pending, &countdown, &v->sio_stat, &v->sio_ctrl, &card);
    v->sio_irq_pending = pending;
    v->sio_irq_countdown = countdown;
    v->sio_card_active = u32(card);
    v->i_stat = load(i_stat);
    v->i_mask = load(i_mask);
    v->mc_max_state = u32(sio_get_mc_max_state());
    v->tx_writes = u32(sio_get_tx_writes());
    v->dirty_blocks = load(g_dirty_ram_blocks_run);
    v->dirty_insns = load(g_dirty_ram_insns_run);
    // Not shown in either file. The classifier compares it between samples, so that native game
    // code looping without a change in function or store pc is not taken for a spin freeze.
    v->game_entries = load(g_psx_exec_total.native_entries);
    v->pump_max_gap = load(g_dirty_pump_max_gap_insns);
    v->pump_count = load(g_dirty_pump_count);
    timers_get_debug(1, &v->t1_count, &v->t1_target, &v->t1_mode, &v->t1_irq_fired);
    psx_bail_ledger_top(&v->bail_top_site_ra, &v->bail_top_wild_pc, &v->bail_top_site_sp, &v->bail_top_guest_sp,
        &v->bail_top_count, &v->bail_unique_keys);
    v->bail_first_site_ra = load(g_bail_first_site_ra);
    v->bail_first_wild_pc = load(g_bail_first_wild_pc);
    v->bail_first_frame = load(g_bail_first_frame);
    v->bail_first_in_exc = u32(load(g_bail_first_in_exc));
    v->ra_tw_latched = load(g_ra_tw_latched);
    v->ra_tw_site = load(g_ra_tw_site);
    v->ra_tw_pc = load(g_ra_tw_pc);
    v->ra_tw_prev_ra = load(g_ra_tw_prev_ra);
    v->ra_tw_frame = load(g_ra_tw_frame);
    v->ra_tw_in_exc = u32(load(g_ra_tw_in_exc));
    v->ra_tw_sp = load(g_ra_tw_sp);
    v->vblank_raise = load(g_vblank_raise_count);
    v->vblank_ack = load(g_vblank_ack_count);
    // Fills three members at once, among them bail_anomaly, which is printed with the other bail
    // counts.
    psx_irq_delivery_counts(&v->irq_deliver, &v->vblank_deliver, &v->bail_anomaly);
    v->tcp_stall_ms = debug_server_get_tcp_stall_ms();
    v->tcp_drops = debug_server_get_tcp_drops();
    v->bail_first = load(g_psx_bail_first);
    v->bail_resolved = load(g_psx_bail_resolved);
    v->bail_flattened = load(g_psx_bail_flattened);
    v->present_slow_count = load(g_present_slow_count);
    v->present_vsync_disabled = u32(load(g_present_vsync_disabled));
    // These four are the state before the current pass has decided anything. The pass replaces
    // them before it writes the heartbeat file, and a dump replaces the wedge kind with the one it
    // was started for.
    v->wedge_kind = g_freeze_watch.last_kind.load();
    v->dumps_written = g_freeze_watch.policy.dumps_written;
    v->dumps_failed = g_freeze_watch.policy.dumps_failed;
    v->suppressed = g_freeze_watch.policy.suppressed;
    // The pointer is loaded once, so the text that is tested is also the text that is escaped.
    if (const char* fatal = g_psx_fatal_reason.load()) {
        diag_escape(v->fatal, sizeof v->fatal, fatal, DIAG_ESCAPE_SPACE_CONTROL);
        // Besides filling the "fatal" member, this flag makes the dump policy refuse further wedge
        // dumps.
        v->has_fatal = 1;
    }
}

// Takes its numbers only from v and reads no counter again. game_entries is kept for the
// classifier although the sample line leaves it out.
void freeze_sample_from(const FreezeValues& v, HeartbeatSample* s)
{
    s->frame = v.frame;
    s->cyc = v.cycles;
    s->exc_re = v.reentry_blocks;
    s->dirty_insns = v.dirty_insns;
    s->game_entries = v.game_entries;
    s->cur_fn = v.current_func;
    s->store_pc = v.last_store_pc;
    s->i_stat = v.i_stat;
    s->sio_stat = v.sio_stat;
    s->sio_ctrl = v.sio_ctrl;
    // This and the next cast keep the low 8 bits, so 0x102 would be stored as 2.
    s->in_exc = u8(v.in_exception);
    s->mc_max = u8(v.mc_max_state);
    s->wall = v.wall;
    s->tcp_ms = v.tcp_stall_ms;
    s->t1_count = v.t1_count;
    s->t1_irq_fired = v.t1_irq_fired;
}

// The order of the table is the order in the file, and dump selects which of the two flags is
// tested.
int freeze_append_header(char* buffer, size_t capacity, size_t* length, const FreezeValues& v, int dump)
{
    int ok = 1;
    // The append stands before "&& ok" so that it runs even after a failure. The other way round,
    // one row that did not fit would drop all the rows after it, though a shorter one might still
    // have room.
    for (const Member& m : k_members)
        if (dump ? m.dump : m.heartbeat)
            ok = append_member(buffer, capacity, length, m, v) && ok;
    return ok;
}

// With every number at its widest the line has 367 characters, so the 512-byte buffers of both
// callers hold it. A new member has to fit in what is left.
int freeze_format_sample(char* out, size_t size, const HeartbeatSample& s)
{
    return diag_format(out, size,
        "{\"wall\":%lld,\"frame\":%llu,\"cyc\":%llu,\"exc_re\":%llu,\"dirty_insns\":%llu,\"cur_fn\":"
        "\"0x%08X\",\"store_pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"sio_stat\":\"0x%04X\",\"sio_ctrl\":"
        "\"0x%04X\",\"in_exc\":%u,\"mc_max\":%u,\"t1_count\":%u,\"t1_irq_fired\":%llu,\"tcp_ms\":%llu}",
        (long long)s.wall, (unsigned long long)s.frame, (unsigned long long)s.cyc, (unsigned long long)s.exc_re,
        (unsigned long long)s.dirty_insns, s.cur_fn, s.store_pc, s.i_stat, unsigned(s.sio_stat), unsigned(s.sio_ctrl),
        unsigned(s.in_exc), unsigned(s.mc_max), unsigned(s.t1_count), (unsigned long long)s.t1_irq_fired,
        (unsigned long long)s.tcp_ms);
}

// i must be below count. The oldest sample lies count slots behind head: with head 10 and count 2,
// i = 0 gives (10 + 64 - 2) % 64 = 8 and i = 1 gives 9. In a full ring the oldest is at head
// itself, the slot to be overwritten next. Adding the ring size first keeps the unsigned
// difference from going below zero when the samples wrap round the end.
u32 freeze_ring_index(u32 i)
{
    const FreezeWatch& w = g_freeze_watch;
    return (w.head + k_freeze_ring_samples - w.count + i) % k_freeze_ring_samples;
}
