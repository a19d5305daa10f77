// The lockstep verifier: one access trace shared by shadow runs, function checks and block
// checks; the bus feeds it through the hooks, the interpreter replays against it. Owns the
// trace, the latched divergences and their JSON reports. Emulation thread only.
#include "runtime/dispatch/lockstep.h"

#include <cstdio>
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

// Each check runs in two passes. While g_ls_mode is 1 the hooks append bus accesses to the trace;
// while it is 2 they answer reads from that trace and compare writes with it; 0 leaves both hooks
// idle. Function and block checks snapshot the CPU at a leader, let the code run, then step the
// interpreter over a copy of that snapshot. All of them share one trace and one mode, so each
// entry point first tests whether another user holds them.
int g_ls_mode;
int g_ls_replay_active;
int g_ls_suppress_record;
int g_ls_leader_wanted;
int g_ls_dirty_observe;

namespace {

// Accesses past this many are dropped and flagged as overflow, which makes shadow runs and
// function checks refuse the replay.
constexpr u32 k_trace_cap = 65536;
constexpr u32 k_trace_copy = 48;
// Bounds a function replay that never arrives at its end address; hitting it is reported as
// path-cap.
constexpr u32 k_func_step_cap = 250000;
constexpr u32 k_block_step_cap = 512;

struct LsRecord {
    u8 kind; // 0 read, 1 write
    u8 size;
    u32 addr;
    u32 value;
};

// A latched divergence with the first records of its trace.
struct LsDivergence {
    // For an address mismatch, expected is the address the interpreter used and actual is the one
    // in the trace.
    u32 found, kind, frame, entry, pc, addr, expected, actual, reg;
    u32 trace_ops, replay_ops, steps;
    LsRecord trace[k_trace_copy];
    u32 trace_n, div_idx;
};

struct LsFuncCounters {
    u64 checked, skipped_irq, skipped_overflow, skipped_unhandled, skipped_conflict, skipped_disabled;
};

// Indexed by LsDivergence::kind, so the order must match the numbers passed to latch(). Block
// checks number their kinds differently: write-val is 5 here but 4 in the table below.
const char* const k_func_kinds[] = {"none",         "gpr",       "hi",       "lo",
                                    "pc",           "write-val", "read-addr", "write-addr",
                                    "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};
const char* const k_block_kinds[] = {"none",       "reg",        "hi",          "lo",
                                     "write-val",  "read-addr",  "write-addr",  "trace-exhausted",
                                     "compiled-extra-ops", "path-cap"};

} // namespace

static LsRecord s_ls_trace[k_trace_cap];
static u32 s_ls_trace_n;
static u32 s_ls_trace_idx;
static int s_ls_overflow;
// Cleared when a shadow recording begins; once set, that recording cannot be replayed.
static int s_ls_unreplayable;
// Set when a replay asks for an access after the last recorded one; it does not mean that the
// replay succeeded.
static int s_ls_replay_done;
static int s_ls_mismatch;
static u32 s_ls_m_kind, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp, s_ls_m_act;
static u32 s_ls_cur_pc;

// 0 when no shadow run is open, 1 while one records, 2 while one replays.
static int s_ls_shadow_owner;
static int s_ls_shadow_saw_exception;

u32 g_ls_func_frame_hi;
int g_ls_func_active;
static u32 s_lsf_frame_lo;
static int s_lsf_record_only;
static int s_lsf_recording, s_lsf_saw_irq;
// The dispatch entry pairs enter with exit. s_lsf_entry starts out equal to it but is replaced by
// the first leader reached, which is where the replay starts.
static u32 s_lsf_dispatch_entry, s_lsf_entry, s_lsf_frame;
static CPUState s_lsf_R0;
static LsDivergence s_lsf_div;
static LsFuncCounters s_lsf_count;

static u32 s_ls_frame_lo, s_ls_frame_hi;
static int s_ls_record_only;
// True while s_ls_R0 and s_ls_block describe a block whose recording is still open.
static int s_ls_prev_valid;
static CPUState s_ls_R0;
static u32 s_ls_block;
static LsDivergence s_ls_div;
static u64 s_ls_blocks_checked;

static u32 current_frame(void) { return u32(s_frame_count); }

// Must run after either input changes, since g_ls_leader_wanted is a cached result and not
// recomputed on use.
static void leader_wanted_refresh(void) { g_ls_leader_wanted = g_ls_func_active || s_ls_frame_hi != 0; }

// Rewinds the replay but keeps the records and the overflow flag, so a finished recording can be
// replayed after it.
static void replay_reset(void)
{
    s_ls_trace_idx = 0;
    s_ls_replay_done = 0;
    s_ls_mismatch = 0;
    s_ls_m_kind = s_ls_m_pc = s_ls_m_addr = s_ls_m_exp = s_ls_m_act = 0;
}

static void trace_reset(void)
{
    s_ls_trace_n = 0;
    s_ls_overflow = 0;
    replay_reset();
}

static void trace_append(u8 kind, u32 addr, u32 size, u32 value)
{
    if (s_ls_trace_n >= k_trace_cap) {
        s_ls_overflow = 1;
        return;
    }
    s_ls_trace[s_ls_trace_n++] = LsRecord{kind, u8(size), addr, value};
}

static void mismatch(u32 kind, u32 addr, u32 expected, u32 actual)
{
    // Only the first mismatch counts; later ones in the same step may just follow from it.
    if (s_ls_mismatch)
        return;
    s_ls_mismatch = 1;
    s_ls_m_kind = kind;
    s_ls_m_pc = s_ls_cur_pc;
    s_ls_m_addr = addr;
    s_ls_m_exp = expected;
    s_ls_m_act = actual;
}

// While recording, the value passes through unchanged. In a replay the passed value is ignored and
// the recorded one returned, so the interpreter sees the same inputs even if memory has changed
// since.
u32 ls_read_hook(u32 addr, u32 size, u32 value)
{
    if (g_ls_mode == 1) {
        trace_append(0, addr, size, value);
        return value;
    }
    if (g_ls_mode != 2)
        return value;
    if (s_ls_trace_idx >= s_ls_trace_n) {
        s_ls_replay_done = 1;
        return 0;
    }
    const LsRecord& r = s_ls_trace[s_ls_trace_idx];
    if (r.kind == 0 && r.size == size && r.addr == addr) {
        s_ls_trace_idx++;
        return r.value;
    }
    // The test covers kind and size too, so expected and actual can be equal: a 2-byte read
    // against a recorded 4-byte read at the same address still lands here.
    mismatch(1, addr, addr, r.addr);
    return 0;
}

void ls_write_hook(u32 addr, u32 size, u32 value)
{
    if (g_ls_mode == 1) {
        trace_append(1, addr, size, value);
        return;
    }
    if (g_ls_mode != 2)
        return;
    if (s_ls_trace_idx >= s_ls_trace_n) {
        s_ls_replay_done = 1;
        return;
    }
    const LsRecord& r = s_ls_trace[s_ls_trace_idx];
    if (r.kind == 1 && r.size == size && r.addr == addr) {
        s_ls_trace_idx++;
        // The index has already moved on, so after a value mismatch div_idx is one past the
        // differing record; after an address mismatch it points at the record itself.
        if (r.value != value)
            mismatch(3, addr, value, r.value);
        return;
    }
    mismatch(2, addr, addr, r.addr);
}

void ls_shadow_record_unreplayable(void) { s_ls_unreplayable = 1; }

// Function checks drop a run that took an exception and count it as skipped. A shadow recording
// only notes the fact and hands it to the caller at the end.
void ls_note_exception_entry(void)
{
    if (g_ls_func_active)
        s_lsf_saw_irq = 1;
    if (s_ls_shadow_owner == 1)
        s_ls_shadow_saw_exception = 1;
}

// ---- shadow runs ----

static bool block_recording_pending(void) { return s_ls_prev_valid && g_ls_mode == 1; }

// Returns 1 if recording started, or 0 without touching the trace if any other user has it.
int ls_shadow_record_begin(void)
{
    if (s_ls_shadow_owner || g_ls_mode != 0 || g_ls_replay_active || g_ls_func_active || block_recording_pending())
        return 0;
    trace_reset();
    s_ls_unreplayable = 0;
    s_ls_shadow_saw_exception = 0;
    s_ls_shadow_owner = 1;
    g_ls_mode = 1;
    return 1;
}

// Returns 1 only if the trace can be replayed. The outputs are filled in even for an overflowed or
// unreplayable trace, but not when no shadow recording is open.
int ls_shadow_record_end(u32* out_count, int* out_saw_exception)
{
    if (s_ls_shadow_owner != 1)
        return 0;
    g_ls_mode = 0;
    s_ls_shadow_owner = 0;
    if (out_count)
        *out_count = s_ls_trace_n;
    if (out_saw_exception)
        *out_saw_exception = s_ls_shadow_saw_exception;
    return !s_ls_unreplayable && !s_ls_overflow;
}

// Replays whatever the trace holds now, so it has to follow its own recording before another check
// resets the trace.
int ls_shadow_replay_begin(void)
{
    if (s_ls_shadow_owner || g_ls_mode != 0 || g_ls_replay_active || s_ls_overflow || s_ls_unreplayable)
        return 0;
    replay_reset();
    s_ls_shadow_owner = 2;
    g_ls_replay_active = 1;
    g_ls_mode = 2;
    return 1;
}

int ls_shadow_replay_end(u32* out_position, u32* out_kind, u32* out_pc, u32* out_address, u32* out_expected,
                         u32* out_actual)
{
    if (s_ls_shadow_owner != 2)
        return 0;
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_ls_shadow_owner = 0;
    const u32 outs[] = {s_ls_trace_idx, s_ls_mismatch ? s_ls_m_kind : 0, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp, s_ls_m_act};
    u32* const ptrs[] = {out_position, out_kind, out_pc, out_address, out_expected, out_actual};
    for (int i = 0; i < 6; i++)
        if (ptrs[i])
            *ptrs[i] = outs[i];
    // Success needs the whole trace consumed and no access beyond it. Running past the end returns
    // 0 with out_kind still 0, as that is not a mismatch.
    return s_ls_trace_idx == s_ls_trace_n && !s_ls_replay_done && !s_ls_mismatch;
}

void ls_shadow_abort(void)
{
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_ls_shadow_owner = 0;
    s_ls_shadow_saw_exception = 0;
}

// ---- replay on a scratch state ----

struct SavedUnsupported {
    u8 seen;
    u32 pc, insn;
    const char* reason;
};

static SavedUnsupported unsupported_save(void)
{
    return SavedUnsupported{g_unsupported_seen, g_unsupported_pc, g_unsupported_insn, g_unsupported_reason};
}

static void unsupported_restore(const SavedUnsupported& s)
{
    g_unsupported_seen = s.seen;
    g_unsupported_pc = s.pc;
    g_unsupported_insn = s.insn;
    g_unsupported_reason = s.reason;
}

// One interpreted step at *pc on the scratch state: -1 unsupported, else whether control moved.
static int replay_step(CPUState* s, u32* pc)
{
    // The hooks take the pc of a mismatch from here, so it must be set before the instruction
    // executes.
    s_ls_cur_pc = *pc;
    g_unsupported_seen = 0;
    // Default for straight-line code; the interpreter may change it through the pointer.
    u32 next = *pc + 4;
    const int moved = exec_one_fetched(s, *pc, fetch_word(*pc), &next);
    if (g_unsupported_seen)
        return -1;
    *pc = moved ? s->pc : next;
    // Keeps the scratch state's pc in step with the caller's, also when the instruction did not
    // move control.
    s->pc = *pc;
    return moved ? 1 : 0;
}

// Copies the records because the next recording overwrites the shared trace. Only the first 48 are
// kept: with div_idx 60, the report shows records 0 to 47 and not the differing one.
static void latch(LsDivergence* d, u32 kind, u32 frame, u32 entry, u32 pc, u32 addr, u32 expected, u32 actual)
{
    d->found = 1;
    d->kind = kind;
    d->frame = frame;
    d->entry = entry;
    d->pc = pc;
    d->addr = addr;
    d->expected = expected;
    d->actual = actual;
    d->trace_ops = s_ls_trace_n;
    d->replay_ops = s_ls_trace_idx;
    d->div_idx = s_ls_trace_idx;
    d->trace_n = s_ls_trace_n < k_trace_copy ? s_ls_trace_n : k_trace_copy;
    std::memcpy(d->trace, s_ls_trace, d->trace_n * sizeof(LsRecord));
}

// Drops the top three address bits so that the cached and uncached mirrors compare equal:
// 0x80010000 and 0xA0010000 both give 0x00010000.
static u32 phys(u32 a) { return a & 0x1FFFFFFFu; }

// Runs the interpreter from the snapshot in s_lsf_R0 until it reaches the pc where the real run
// ended, then compares gpr, hi and lo. The real state in cpu is only read. Globals that the
// interpreter may change are put back before any result is evaluated.
void lsf_replay_and_compare(CPUState* cpu, u32 frame, u32 entry)
{
    const u32 end = cpu->pc;
    CPUState s = s_lsf_R0;
    replay_reset();
    const SavedUnsupported unsupported = unsupported_save();
    const u32 saved_store_pc = g_debug_last_store_pc;
    const u32 saved_func = g_debug_current_func_addr;
    g_ls_replay_active = 1;
    g_ls_mode = 2;
    u32 pc = entry;
    s.pc = pc;
    u32 steps = 0;
    bool reached = false, unsupported_hit = false;
    while (!s_ls_mismatch && !s_ls_replay_done) {
        // Passing the end address is not enough while records remain, since a loop may go through
        // it several times. An end of 0 never matches.
        if (end != 0 && phys(pc) == phys(end) && s_ls_trace_idx == s_ls_trace_n) {
            reached = true;
            break;
        }
        if (steps >= k_func_step_cap)
            break;
        const u32 at = pc;
        if (replay_step(&s, &pc) < 0) {
            unsupported_hit = true;
            // Reports the instruction that failed.
            pc = at;
            break;
        }
        steps++;
    }
    unsupported_restore(unsupported);
    g_debug_last_store_pc = saved_store_pc;
    g_debug_current_func_addr = saved_func;
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    // Counts completed replays, including those that diverge.
    s_lsf_count.checked++;
    if (s_lsf_div.found)
        return;
    // Stored even without a divergence, so the report shows the length of the last replay.
    s_lsf_div.steps = steps;
    auto found = [&](u32 kind, u32 at, u32 addr, u32 exp, u32 act, u32 reg = 0) {
        latch(&s_lsf_div, kind, frame, entry, at, addr, exp, act);
        s_lsf_div.reg = reg;
        s_lsf_div.steps = steps;
    };
    if (s_ls_mismatch) {
        // Translates hook kinds to k_func_kinds: a differing write value is 3 in the hook, becomes
        // 5 here and prints as "write-val".
        const u32 kind = s_ls_m_kind == 1 ? 6 : s_ls_m_kind == 2 ? 7 : s_ls_m_kind == 3 ? 5 : 8;
        found(kind, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp, s_ls_m_act);
    } else if (s_ls_replay_done) {
        found(8, s_ls_cur_pc, 0, s_ls_trace_n, s_ls_trace_idx);
    } else if (unsupported_hit) {
        found(11, pc, 0, 0, 0);
    } else if (!reached) {
        found(10, pc, 0, end, pc);
    } else if (s_ls_trace_idx < s_ls_trace_n) {
        found(9, pc, 0, s_ls_trace_n, s_ls_trace_idx);
    } else if (phys(s.pc) != phys(cpu->pc)) {
        found(4, pc, 0, s.pc, cpu->pc);
    } else {
        // Stops at the lowest-numbered register that differs; hi and lo are compared only when all
        // 32 match.
        for (u32 r = 0; r < 32; r++)
            if (s.gpr[r] != cpu->gpr[r]) {
                found(1, pc, 0, s.gpr[r], cpu->gpr[r], r);
                return;
            }
        if (s.hi != cpu->hi)
            found(2, pc, 0, s.hi, cpu->hi);
        else if (s.lo != cpu->lo)
            found(3, pc, 0, s.lo, cpu->lo);
    }
}

// ---- function checks ----

void ls_func_set_window(u32 lo, u32 hi)
{
    s_lsf_frame_lo = lo;
    g_ls_func_frame_hi = hi;
}

void ls_func_set_record_only(int flag) { s_lsf_record_only = flag != 0; }

// Only arms the check; recording starts at the first leader reached afterwards. Once a divergence
// is latched, no further function is checked.
void ls_func_enter(u32 pc, CPUState* cpu)
{
    if (!cpu || g_ls_func_frame_hi == 0 || s_lsf_div.found)
        return;
    // A function entered while another is being checked is not checked itself, as there is only
    // one trace.
    if (g_ls_replay_active || g_ls_mode != 0 || g_ls_func_active) {
        s_lsf_count.skipped_conflict++;
        return;
    }
    if (psx_get_in_exception()) {
        s_lsf_count.skipped_irq++;
        return;
    }
    const u32 frame = current_frame();
    if (frame < s_lsf_frame_lo || frame > g_ls_func_frame_hi) {
        s_lsf_count.skipped_disabled++;
        return;
    }
    // Code in the first 64 KB or outside RAM is left out without being counted: 0x8000FFFC is
    // ignored, 0x80010000 is accepted.
    if (phys(pc) < 0x10000u || phys(pc) >= g_psx_ram_size)
        return;
    s_lsf_dispatch_entry = s_lsf_entry = pc;
    s_lsf_frame = frame;
    s_lsf_saw_irq = 0;
    s_lsf_recording = 0;
    g_ls_func_active = 1;
    leader_wanted_refresh();
}

void ls_func_exit(u32 pc, CPUState* cpu, int ran)
{
    if (!g_ls_func_active)
        return;
    // Recording stops before any early return below, so no path leaves the hooks appending.
    g_ls_mode = 0;
    g_ls_func_active = 0;
    leader_wanted_refresh();
    // The exit of a different function, such as a nested call, ends the outer check as a conflict.
    if (pc != s_lsf_dispatch_entry) {
        s_lsf_recording = 0;
        s_lsf_count.skipped_conflict++;
        return;
    }
    // Not recording here means that no leader was reached, so there is no snapshot to replay from.
    if (!s_lsf_recording || !ran) {
        s_lsf_count.skipped_unhandled++;
        return;
    }
    s_lsf_recording = 0;
    if (s_lsf_saw_irq)
        s_lsf_count.skipped_irq++;
    else if (s_ls_overflow)
        s_lsf_count.skipped_overflow++;
    else if (s_lsf_record_only)
        s_lsf_count.checked++;
    else
        lsf_replay_and_compare(cpu, s_lsf_frame, s_lsf_entry);
}

// ---- block checks ----

void ls_set_window(u32 lo, u32 hi)
{
    s_ls_frame_lo = lo;
    s_ls_frame_hi = hi;
    // Has to come before s_ls_prev_valid is cleared, because the pending test reads that flag.
    if (hi == 0 && block_recording_pending()) // switched off: the recording in progress goes
        g_ls_mode = 0;
    if (hi == 0)
        s_ls_prev_valid = 0;
    leader_wanted_refresh();
}

void ls_set_record_only(int flag) { s_ls_record_only = flag != 0; }

// Replays the block just finished; block_pc is the leader that follows it. The verdict rests on
// bus accesses alone, since registers are not compared here.
static void block_replay(u32 block_pc)
{
    CPUState s = s_ls_R0;
    replay_reset();
    const SavedUnsupported unsupported = unsupported_save();
    g_ls_replay_active = 1;
    g_ls_mode = 2;
    u32 pc = s_ls_block | 0x80000000u;
    s.pc = pc;
    for (u32 i = 0; i < k_block_step_cap && !s_ls_mismatch && !s_ls_replay_done; i++) {
        // The first step is exempt so that a block branching back to itself, where block_pc equals
        // its own start, still executes.
        if (i > 0 && phys(pc) == phys(block_pc))
            break;
        // Ends the block both when control moved and when the instruction is unsupported; the
        // latter latches nothing.
        if (replay_step(&s, &pc) != 0)
            break;
    }
    unsupported_restore(unsupported);
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_ls_blocks_checked++;
    if (s_ls_mismatch) {
        const u32 kind = s_ls_m_kind == 1 ? 5 : s_ls_m_kind == 2 ? 6 : s_ls_m_kind == 3 ? 4 : 7;
        latch(&s_ls_div, kind, current_frame(), s_ls_block, s_ls_m_pc, s_ls_m_addr, s_ls_m_exp, s_ls_m_act);
    } else if (s_ls_replay_done) {
        latch(&s_ls_div, 7, current_frame(), s_ls_block, s_ls_cur_pc, 0, s_ls_trace_n, s_ls_trace_idx);
    }
}

// Each leader closes the recording of the previous block and opens one for the block about to run,
// so a block is checked only when the next leader arrives. While a function check is active,
// leaders serve that check instead.
void ls_at_leader(u32 block_pc, const CPUState* state)
{
    if (g_ls_func_active) {
        // Only the first leader of a function takes the snapshot; later ones return here and the
        // recording goes on.
        if (s_lsf_recording || s_lsf_div.found || g_ls_mode != 0 || !state)
            return;
        s_lsf_R0 = *state;
        s_lsf_entry = block_pc | 0x80000000u;
        trace_reset();
        s_lsf_recording = 1;
        g_ls_mode = 1;
        return;
    }
    if (!state || s_ls_frame_hi == 0 || g_ls_mode == 2 || s_ls_div.found || s_ls_shadow_owner)
        return;
    const u32 frame = current_frame();
    if (frame < s_ls_frame_lo || frame > s_ls_frame_hi) {
        // Leaving the window discards the open recording without checking it.
        if (block_recording_pending())
            g_ls_mode = 0;
        s_ls_prev_valid = 0;
        return;
    }
    if (block_recording_pending()) {
        g_ls_mode = 0;
        if (s_ls_record_only)
            s_ls_blocks_checked++;
        else
            block_replay(block_pc);
    }
    s_ls_prev_valid = 0;
    // The divergence flag is tested again because block_replay() may just have set it.
    if (phys(block_pc) < 0x10000u || phys(block_pc) >= g_psx_ram_size || g_ls_dirty_observe || s_ls_div.found)
        return;
    s_ls_R0 = *state;
    s_ls_block = block_pc;
    // Must follow block_replay(), which still needs the old records.
    trace_reset();
    s_ls_prev_valid = 1;
    g_ls_mode = 1;
}

// ---- reports ----

namespace {

// Appends formatted text while room remains; tracks the length written.
struct JsonOut {
    char* buf;
    int size;
    int n = 0;
    template <class... A> void put(const char* f, A... a)
    {
        if (n >= size - 1)
            return;
        const int w = std::snprintf(buf + n, size_t(size - n), f, a...);
        // snprintf returns the untruncated length, so the sum is clamped. With size 16 and n 10, a
        // 9-character piece gives 15, and later calls then write nothing.
        n = w < 0 ? n : (n + w < size ? n + w : size - 1);
    }
    int room() const { return size - n; }
};

void put_trace(JsonOut& o, const LsDivergence& d)
{
    o.put("\"div_idx\":%u,\"trace\":[", d.div_idx);
    // A record takes about 23 characters with its comma, so stopping below 48 leaves room for the
    // closing brackets even after the last one.
    for (u32 i = 0; i < d.trace_n && o.room() >= 48; i++) {
        const LsRecord& r = d.trace[i];
        o.put("%s\"%c%d:%08X=%08X\"", i ? "," : "", r.kind ? 'W' : 'R', int(r.size), r.addr, r.value);
    }
    o.put("]}");
}

const char* kind_name(const char* const* table, u32 count, u32 kind) { return kind < count ? table[kind] : "none"; }

} // namespace

// Returns the length without the terminator. Text that does not fit is cut off, so a small buffer
// can yield incomplete JSON.
int ls_get_diverge_json(char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    JsonOut o{buf, size};
    const LsDivergence& d = s_ls_div;
    o.put("{\"found\":%u,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
          "\"interp_expected\":%u,\"compiled_actual\":%u,\"reg\":0,\"blocks_checked\":%llu,\"window\":[%u,%u],",
          d.found, kind_name(k_block_kinds, 10, d.kind), d.frame, d.entry, d.pc, d.addr, d.expected, d.actual,
          (unsigned long long)s_ls_blocks_checked, s_ls_frame_lo, s_ls_frame_hi);
    put_trace(o, d);
    return o.n;
}

// Works before any divergence too: found is 0, kind is "none", and the counters show why runs were
// skipped.
int ls_get_func_json(char* buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    JsonOut o{buf, size};
    const LsDivergence& d = s_lsf_div;
    const LsFuncCounters& c = s_lsf_count;
    o.put("{\"found\":%u,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
          "\"interp_expected\":%u,\"compiled_actual\":%u,\"reg\":%u,\"segments_checked\":%llu,\"skipped_irq\":%llu,"
          "\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,\"skipped_disabled\":%llu,"
          "\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,",
          d.found, kind_name(k_func_kinds, 12, d.kind), d.frame, d.entry, d.pc, d.addr, d.expected, d.actual, d.reg,
          (unsigned long long)c.checked, (unsigned long long)c.skipped_irq, (unsigned long long)c.skipped_overflow,
          (unsigned long long)c.skipped_unhandled, (unsigned long long)c.skipped_conflict,
          (unsigned long long)c.skipped_disabled, s_lsf_frame_lo, g_ls_func_frame_hi, d.trace_ops, d.replay_ops, d.steps);
    put_trace(o, d);
    return o.n;
}

// A counter, not a flag, so that begin and end pairs can nest; an end without a begin leaves it at
// 0.
void ls_suppress_begin(void) { g_ls_suppress_record++; }

void ls_suppress_end(void)
{
    if (g_ls_suppress_record > 0)
        g_ls_suppress_record--;
}
