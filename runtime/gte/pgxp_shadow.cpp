// PGXP's shadow stores and their lifecycle: the memory, register and scalar stores, the
// switches and the mod's request, enable (the stores are allocated at the first enable and
// kept), invalidation by generation, suppression, render-pass checkpoints with their undo
// log, and the saving and restoring of one word's shadow. The hooks of pgxp_cpu.cpp and
// pgxp_gte.cpp write memory shadows only through mem_logged, so a rollback can undo them.
#include <cmath>
#include <cstdlib>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gte/pgxp_internal.h"

namespace pgxp_internal {
// Keeps a shadow record for guest memory words and registers, holding precise values beside the
// 32-bit word they belong to. A record counts only while its generation equals s_gen, so raising
// s_gen once makes the older records stale without touching them. Suppression holds g_pgxp_active
// at 0 and puts off invalidation until its depth returns to zero. A checkpoint copies the register
// stores at its start, while memory shadows are logged one by one just before their first change.
// The outermost rollback puts both back, and falls back to invalidating everything when the log is
// incomplete.
PGXPValue* s_ram;
PGXPValue s_scratch[k_scratch_shadows];
PGXPValue s_gpr[34];
PGXPValue s_gte[32];
PGXPValue s_gtc[32];
PgxpScalar s_gpr_s[34];
PgxpScalar s_gte_s[32];
PgxpScalar s_gtc_s[32];
int s_enabled, s_cpu_mode, s_culling;
float s_tolerance = 0.5f;
// Starts at 1 because zero-filled records carry generation 0 and must read as stale.
u32 s_gen = 1;
int s_suppress;
u64 s_stats[PGXP_STAT_COUNT];
const PGXPValue kNoShadow{};
} // namespace pgxp_internal

using namespace pgxp_internal;

int g_pgxp_active, g_pgxp_projection_tracking, g_pgxp_preserve_projection, g_pgxp_position_fallback = 1;

namespace {

int s_mod_request, s_mod_request_cpu, s_mod_request_cull;
int s_deferred_invalidate;

// Checkpoint state.
struct LogEntry {
    PGXPValue* shadow;
    u32 bit;
    PGXPValue old;
};
int s_ck_depth;
u64* s_ck_bits;
LogEntry* s_ck_log;
// The log and its capacity outlive a rollback, so later checkpoints reuse the memory; a limit of 0
// means none.
u32 s_ck_n, s_ck_cap, s_ck_limit;
PGXPValue* s_ck_ram;
// Set once an old value could not be logged. Logging then stops, and the rollback ends by
// invalidating everything.
int s_ck_lossy;
PGXPValue s_ck_gpr[34], s_ck_gte[32], s_ck_gtc[32];
PgxpScalar s_ck_gpr_s[34], s_ck_gte_s[32], s_ck_gtc_s[32];
u32 s_ck_gen;
int s_ck_suppress, s_ck_deferred;

// 0x440000 + 256 = 4,456,704 bits, a multiple of 64, so exactly 69,636 u64 words hold the bitmap.
constexpr u32 k_ck_bits = k_ram_shadows + k_scratch_shadows;
constexpr u32 k_ck_log_start = 65536;

void update_active() { g_pgxp_active = s_enabled && s_suppress == 0; }

// The six register stores and their copies at checkpoint begin.
struct RegisterStore {
    void* live;
    void* saved;
    size_t size;
};
const RegisterStore k_register_stores[] = {
    {s_gpr, s_ck_gpr, sizeof s_gpr},       {s_gte, s_ck_gte, sizeof s_gte},       {s_gtc, s_ck_gtc, sizeof s_gtc},
    {s_gpr_s, s_ck_gpr_s, sizeof s_gpr_s}, {s_gte_s, s_ck_gte_s, sizeof s_gte_s}, {s_gtc_s, s_ck_gtc_s, sizeof s_gtc_s},
};

void save_registers()
{
    for (const RegisterStore& r : k_register_stores)
        std::memcpy(r.saved, r.live, r.size);
}

void restore_registers()
{
    for (const RegisterStore& r : k_register_stores)
        std::memcpy(r.live, r.saved, r.size);
}

// Zeroing sets each live record's generation to 0, which is never a current generation after a
// wrap.
void clear_stores()
{
    if (s_ram)
        std::memset(s_ram, 0, sizeof(PGXPValue) * k_ram_shadows);
    std::memset(s_scratch, 0, sizeof s_scratch);
    for (const RegisterStore& r : k_register_stores)
        std::memset(r.live, 0, r.size);
}

bool log_grow()
{
    const u32 cap = s_ck_cap ? s_ck_cap * 2 : k_ck_log_start;
    // Doubling 0x80000000 wraps to 0, which this catches before the realloc.
    if (cap < s_ck_cap)
        return false;
    // The result goes to a temporary first: on failure the old log stays allocated and the
    // rollback can still replay it.
    void* p = std::realloc(s_ck_log, sizeof(LogEntry) * size_t(cap));
    if (!p)
        return false;
    s_ck_log = static_cast<LogEntry*>(p);
    s_ck_cap = cap;
    return true;
}

// Must run before the shadow is changed, since it copies the present contents. Bit 130, for
// example, is bit 2 of bitmap word 2.
void log_shadow(PGXPValue* s, u32 bit)
{
    if (s_ck_depth == 0 || s_ck_lossy)
        return;
    // Entries hold raw pointers into the store, so a store first allocated inside the checkpoint
    // cannot be covered by it.
    if (!s_ck_bits || s_ram != s_ck_ram) {
        s_ck_lossy = 1;
        return;
    }
    u64& word = s_ck_bits[bit >> 6];
    const u64 mask = u64(1) << (bit & 63);
    // Only the value from before the first change matters to a rollback; later writes add no
    // entry.
    if (word & mask)
        return;
    if ((s_ck_limit && s_ck_n >= s_ck_limit) || (s_ck_n == s_ck_cap && !log_grow())) {
        s_ck_lossy = 1;
        return;
    }
    s_ck_log[s_ck_n++] = {s, bit, *s};
    word |= mask;
}

// The canonical physical address of a word that may carry a saved shadow, or ~0u.
u32 saveable_address(u32 address)
{
    // Only aligned words below 0xC0000000 qualify. The mirrors fold together: 0x80010000 and
    // 0xA0010000 both give 0x00010000.
    if ((address & 3) || address > 0xBFFFFFFFu)
        return ~0u;
    const u32 p = address & 0x1FFFFFFFu;
    if (p < 0x800000u)
        return p & g_psx_ram_mask;
    if ((p & 0xFFFFFC00u) == 0x1F800000u)
        return p;
    if (p >= 0x800000u && p < 0x1000000u && psx_mod_gpu_dma_memory_contains(p, 4))
        return p;
    return ~0u;
}

// Works only inside an intact checkpoint, and logs the target first so that the restore can itself
// be rolled back. Returns 1 on success and 0 on refusal.
int restore_word_shadow(u32 address, u32 value, const PGXPWordShadow* saved, bool relocated)
{
    if (!saved || s_ck_depth == 0 || s_ck_lossy)
        return 0;
    const u32 target = saveable_address(address);
    if (target == ~0u)
        return 0;
    const u32 from = saveable_address(saved->address);
    if (from == ~0u || from != saved->address || (!relocated && from != target))
        return 0;
    // The capture must describe the word now being restored and date from the generation in force
    // when the checkpoint began.
    if (saved->value != value || saved->valid > 1 || saved->generation != s_ck_gen)
        return 0;
    if (saved->valid && !s_enabled)
        return 0;
    u32 bit;
    PGXPValue* s = mem_shadow(target, &bit);
    // With no shadow at this address, a capture that was not valid has nothing to clear and
    // succeeds; a valid one has nowhere to go.
    if (!s)
        return saved->valid == 0;
    log_shadow(s, bit);
    if (s_ck_lossy)
        return 0;
    if (saved->valid) {
        s->x = saved->xy[0];
        s->y = saved->xy[1];
        s->z = saved->z;
        s->flags = saved->flags;
        s->value = saved->value;
        // Stamped with the present generation, not the captured one, so it is current even after
        // an invalidation inside the checkpoint.
        s->generation = s_gen;
        std::memcpy(s->projection, saved->projection, 16);
    } else {
        *s = kNoShadow;
    }
    return 1;
}

} // namespace

// The returned pointer may be written at once, because its old contents are already logged or the
// checkpoint is marked lossy.
PGXPValue* pgxp_internal::mem_logged(u32 addr)
{
    u32 bit;
    PGXPValue* s = mem_shadow(addr, &bit);
    if (s && s_ck_depth)
        log_shadow(s, bit);
    return s;
}

void pgxp_set_enabled(int on)
{
    on = on != 0;
    bool fresh = false;
    if (on) {
        alloc_store_ring();
        if (!s_ram) {
            s_ram = static_cast<PGXPValue*>(std::calloc(k_ram_shadows, sizeof(PGXPValue)));
            if (!s_ram)
                return; // stays off
            fresh = true;
        }
    }
    // Repeating the current setting must not invalidate live shadows.
    if (!fresh && s_enabled == on)
        return;
    s_enabled = on;
    pgxp_invalidate_all();
    update_active();
}

int pgxp_enabled() { return s_enabled; }
void pgxp_set_cpu_mode(int on) { s_cpu_mode = on != 0; }
int pgxp_cpu_mode() { return s_cpu_mode; }

void pgxp_set_projection_tracking(int on)
{
    on = on != 0;
    if (on == g_pgxp_projection_tracking)
        return;
    g_pgxp_projection_tracking = on;
    pgxp_invalidate_all();
}

void pgxp_set_tolerance(float pixels) { s_tolerance = pixels; }
float pgxp_tolerance() { return s_tolerance; }
void pgxp_set_position_fallback(int on) { g_pgxp_position_fallback = on != 0; }
void pgxp_set_preserve_projection(int on) { g_pgxp_preserve_projection = on != 0; }
void pgxp_set_culling(int on) { s_culling = on != 0; }
int pgxp_culling() { return s_culling; }

void pgxp_mod_request(int enable, int cpu, int cull)
{
    s_mod_request = enable != 0;
    s_mod_request_cpu = s_mod_request && cpu;
    s_mod_request_cull = s_mod_request && cull;
}

int pgxp_mod_requested(int* cpu, int* cull)
{
    if (cpu)
        *cpu = s_mod_request_cpu;
    if (cull)
        *cull = s_mod_request_cull;
    return s_mod_request;
}

// Reads and clears in one step, so a second take without a new request returns 0.
int pgxp_mod_request_take(int* cpu, int* cull)
{
    const int request = pgxp_mod_requested(cpu, cull);
    s_mod_request = s_mod_request_cpu = s_mod_request_cull = 0;
    return request;
}

void pgxp_invalidate_all()
{
    if (s_suppress) {
        s_deferred_invalidate = 1;
        return;
    }
    // On wrap, very old records could match a reused generation, so the stores are cleared and
    // counting restarts at 1, skipping 0.
    if (s_gen++ == 0xFFFFFFFFu) {
        // The clearing bypasses the log, so an open checkpoint can no longer restore exactly.
        if (s_ck_depth)
            s_ck_lossy = 1;
        clear_stores();
        s_gen = 1;
    }
}

void pgxp_invalidate_word(u32 addr)
{
    if (!g_pgxp_active)
        return;
    if (PGXPValue* s = mem_logged(addr))
        s->generation = 0;
}

// Returns the depth before this call; each begin needs its own end.
int pgxp_suppress_begin()
{
    const int before = s_suppress++;
    update_active();
    return before;
}

void pgxp_suppress_end()
{
    if (s_suppress == 0)
        return;
    // The depth drops first: pgxp_invalidate_all would otherwise see suppression and defer again.
    if (--s_suppress == 0 && s_deferred_invalidate) {
        s_deferred_invalidate = 0;
        pgxp_invalidate_all();
    }
    update_active();
}

// Nested begins only raise the depth, so the saved state is that of the outermost one.
void pgxp_checkpoint_begin()
{
    if (s_ck_depth++ != 0)
        return;
    if (!s_ck_bits) {
        s_ck_bits = static_cast<u64*>(std::calloc(k_ck_bits / 64, sizeof(u64)));
        if (!s_ck_bits)
            s_ck_lossy = 1;
    }
    s_ck_ram = s_ram;
    s_ck_n = 0;
    save_registers();
    s_ck_gen = s_gen;
    s_ck_suppress = s_suppress;
    s_ck_deferred = s_deferred_invalidate;
}

// Inner calls only lower the depth; the last one undoes everything since the outermost begin.
void pgxp_checkpoint_rollback()
{
    if (s_ck_depth == 0 || --s_ck_depth != 0)
        return;
    for (u32 i = s_ck_n; i-- > 0;) {
        const LogEntry& e = s_ck_log[i];
        *e.shadow = e.old;
        // Clearing just the logged bits empties the bitmap without sweeping all of it.
        s_ck_bits[e.bit >> 6] &= ~(u64(1) << (e.bit & 63));
    }
    s_ck_n = 0;
    restore_registers();
    s_gen = s_ck_gen;
    s_suppress = s_ck_suppress;
    s_deferred_invalidate = s_ck_deferred;
    update_active();
    // Comes after the restored generation and suppression depth, so the invalidation counts on
    // from the saved generation, or is deferred if suppression was active at begin.
    if (s_ck_lossy || s_ram != s_ck_ram) {
        s_ck_lossy = 0;
        pgxp_invalidate_all();
    }
}

// Returns 1 for any saveable address, even without a usable shadow; valid then stays 0, and a
// restore clears the target's shadow.
int pgxp_capture_word_shadow(u32 address, u32 value, PGXPWordShadow* out)
{
    if (!out)
        return 0;
    const u32 canonical = saveable_address(address);
    if (canonical == ~0u)
        return 0;
    *out = {};
    out->address = canonical;
    out->value = value;
    out->generation = s_gen;
    u32 bit;
    const PGXPValue* s = s_enabled ? mem_shadow(canonical, &bit) : nullptr;
    if (s && current(*s) && s->value == value) {
        out->valid = 1;
        out->xy[0] = s->x;
        out->xy[1] = s->y;
        out->z = s->z;
        out->flags = s->flags;
        std::memcpy(out->projection, s->projection, 16);
    }
    return 1;
}

int pgxp_restore_word_shadow(u32 address, u32 value, const PGXPWordShadow* shadow)
{
    return restore_word_shadow(address, value, shadow, false);
}

// Differs from the plain restore only in letting the captured address and the target differ; the
// word's value must still match.
int pgxp_restore_relocated_word_shadow(u32 address, u32 value, const PGXPWordShadow* shadow)
{
    return restore_word_shadow(address, value, shadow, true);
}

int pgxp_test_suppress_depth() { return s_suppress; }
int pgxp_test_active() { return g_pgxp_active; }
int pgxp_test_checkpoint_depth() { return s_ck_depth; }
u32 pgxp_test_generation() { return s_gen; }
void pgxp_test_set_generation(u32 g) { s_gen = g; }
void pgxp_test_limit_checkpoint_log(u32 entries) { s_ck_limit = entries; }
