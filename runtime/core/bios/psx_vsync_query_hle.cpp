// The vsync-query HLE: the native query path of the game's wait-for-vsync routine, charged
// instruction by instruction as its translation would be, and the event horizon at the
// configured call sites while the game loads from the disc. Owns the routine's five
// addresses, the two site lists, the switches and the statistics. Emulation thread only.
#include "runtime/core/bios/psx_vsync_query_hle.h"

#include <cstdio>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"

namespace {

constexpr u32 k_max_sites = 48;
constexpr u32 k_gpustat_reg = 0x1F801814u;
constexpr u32 k_timer1_reg = 0x1F801110u;
// Both bounds are inclusive: a distance of 65 or 1,200,000 cycles may be jumped, 64 or 1,200,001
// may not.
constexpr u32 k_horizon_min = 65, k_horizon_max = 1200000;

// MIPS register numbers, used both as indexes into gpr and as bit positions in the masks given to
// the timing calls.
enum : u32 { R_V0 = 2, R_V1 = 3, R_A0 = 4, R_S0 = 16, R_S1 = 17, R_SP = 29, R_RA = 31 };

// The first count entries of ra are valid, nonzero and distinct, as long as they are added through
// add(). hits and cycles record the jumps credited to this list.
struct SiteList {
    u32 ra[k_max_sites];
    u32 count;
    u64 hits, cycles;

    bool has(u32 a) const
    {
        for (u32 i = 0; i < count; i++)
            if (ra[i] == a)
                return true;
        return false;
    }
    void add(u32 a)
    {
        if (a != 0 && !has(a) && count < k_max_sites)
            ra[count++] = a;
    }
};

struct Config {
    u32 func, counter, gpustat_ptr, timer1_ptr, timer1_cache;
};

// Each call that reaches psx_vsync_query_hle_enter raises calls and exactly one of the other four,
// so calls equals their sum.
struct Stats {
    u64 calls, handled, fallback_mode, fallback_diagnostic, fallback_layout;
};

} // namespace

static Config s_cfg;
static int s_enabled = 1, s_horizon_enabled = 1, s_extra_horizon_enabled = 1, s_horizon_any = 0;
static SiteList s_horizon_sites, s_extra_horizon_sites;
static Stats s_stats;

void psx_vsync_query_hle_configure(u32 routine, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache)
{
    s_cfg = Config{routine, counter, gpustat_ptr, timer1_ptr, timer1_cache};
}

int psx_vsync_query_hle_try(CPUState* cpu, u32 pc)
{
    // The zero test must stay: without it an unconfigured routine would match a call at pc 0.
    if (s_cfg.func == 0 || pc != s_cfg.func)
        return 0;
    return psx_vsync_query_hle_enter(cpu, pc, s_cfg.counter, s_cfg.gpustat_ptr, s_cfg.timer1_ptr, s_cfg.timer1_cache);
}

// The comparison binds before the assignment, so a flag of 4 is stored and returned as 1.
int psx_vsync_query_hle_set_enabled(int flag) { return s_enabled = flag != 0; }
int psx_vsync_query_hle_set_horizon_enabled(int flag) { return s_horizon_enabled = flag != 0; }
int psx_vsync_query_hle_set_extra_horizon_enabled(int flag) { return s_extra_horizon_enabled = flag != 0; }
int psx_vsync_query_hle_set_horizon_any(int flag) { return s_horizon_any = flag != 0; }

void psx_vsync_query_hle_add_event_horizon_site(u32 ra) { s_horizon_sites.add(ra); }
void psx_vsync_query_hle_add_extra_event_horizon_site(u32 ra) { s_extra_horizon_sites.add(ra); }

// Lets guest time jump to the next device event when the call comes from a horizon site.
static void event_horizon(u32 ra)
{
    const bool in_sites = s_horizon_sites.has(ra);
    // An address on both lists counts as a main site, so the extra switch does not hold it back.
    const bool in_extra = !in_sites && s_extra_horizon_sites.has(ra);
    if (!s_horizon_enabled || !cdrom_load_in_progress())
        return;
    // s_horizon_any admits every caller, even an extra site whose own switch is off; the load and
    // horizon tests above still apply.
    if (!s_horizon_any && !in_sites && !(in_extra && s_extra_horizon_enabled))
        return;
    u32 g = cycles_to_next_event();
    // When the next event is too near to be worth a jump, the CD-ROM interrupt is tried instead.
    // With g = 40 and the interrupt 5,000 cycles away, g becomes 5,000; with the interrupt 30
    // away, g stays 40 and the next test declines.
    if (g < k_horizon_min) {
        const u32 h = cdrom_cycles_to_irq(0xFFFFFFFFu);
        if (h >= k_horizon_min && h <= 0xFFFFFFFEu)
            g = h;
    }
    if (g < k_horizon_min || g > k_horizon_max)
        return;
    psx_advance_cycles(g);
    // Callers on neither list, admitted by s_horizon_any, are credited to the main list.
    SiteList& list = in_extra ? s_extra_horizon_sites : s_horizon_sites;
    list.hits++;
    list.cycles += g;
}

namespace {

// One bit per register number: mask2(R_V0, R_V1) is 0xC.
constexpr u32 mask2(u32 a, u32 b) { return (1u << a) | (1u << b); }

// The routine's loads and plain instructions with their translation's timing.
u32 load_word(CPUState* cpu, u32 addr, u32 rt, u32 base)
{
    return psx_cyc_load_word(cpu, addr, rt, 1u << base);
}

void store_word(CPUState* cpu, u32 pc, u32 addr, u32 rt)
{
    psx_cyc_step(cpu, mask2(rt, R_SP));
    // Set before the write, so whatever runs inside write_word already sees this store's address.
    g_debug_last_store_pc = pc;
    cpu->write_word(addr, cpu->gpr[rt]);
}

} // namespace

int psx_vsync_query_hle_enter(CPUState* cpu, u32 pc, u32 counter, u32 gpustat_ptr, u32 timer1_ptr, u32 timer1_cache)
{
    u32* const r = cpu->gpr;
    s_stats.calls++;
    // Declining returns 0 before this function has changed a register or charged a cycle, so the
    // caller can still run the routine the ordinary way. The two tests below rely on the same
    // order.
    if (!s_enabled || r[R_A0] != 0xFFFFFFFFu) {
        s_stats.fallback_mode++;
        return 0;
    }
    if (g_precise_mode) {
        s_stats.fallback_diagnostic++;
        return 0;
    }
    // The native path charges its device reads to these two fixed registers, so it is valid only
    // while the guest's pointer variables really hold those addresses.
    if (psx_read_word_raw(gpustat_ptr) != k_gpustat_reg || psx_read_word_raw(timer1_ptr) != k_timer1_reg) {
        s_stats.fallback_layout++;
        return 0;
    }
    s_stats.handled++;
    // Jumps before the routine's own instructions are charged, so the vblank counter is loaded
    // after the jump.
    event_horizon(r[R_RA]);

    const u32 f = pc;
    // F: the two register-address variables.
    psx_icache_fetch(cpu, f);
    psx_cyc_step(cpu, 1u << R_V0);
    // Stands in the register only until the load replaces it; the load takes its address from
    // gpustat_ptr, not from this value.
    r[R_V0] = 0x80090000u;
    r[R_V0] = load_word(cpu, gpustat_ptr, R_V0, R_V0);
    psx_cyc_step(cpu, 1u << R_V1);
    r[R_V1] = 0x80090000u;
    r[R_V1] = load_word(cpu, timer1_ptr, R_V1, R_V1);
    // F+16: the frame and the saved registers.
    psx_icache_fetch(cpu, f + 16);
    psx_cyc_step(cpu, 1u << R_SP);
    // With sp at 0x801FFF00 the frame starts at 0x801FFEE0, and ra, s1 and s0 go to 0x801FFEF8,
    // 0x801FFEF4 and 0x801FFEF0.
    r[R_SP] -= 32;
    store_word(cpu, f + 20, r[R_SP] + 24, R_RA);
    store_word(cpu, f + 24, r[R_SP] + 20, R_S1);
    store_word(cpu, f + 28, r[R_SP] + 16, R_S0);
    // F+32: GPUSTAT and counter 1, timed but not read.
    psx_icache_fetch(cpu, f + 32);
    psx_cyc_load_word_timing_only(cpu, k_gpustat_reg, R_S0, 1u << R_V0);
    // The zeros are placeholders for the values not read: s0 is reloaded from the frame below, and
    // v0 is overwritten by the vblank counter.
    r[R_S0] = 0;
    psx_cyc_load_word_timing_only(cpu, k_timer1_reg, R_V0, 1u << R_V1);
    r[R_V0] = 0;
    psx_cyc_step(cpu, 1u << R_V1);
    r[R_V1] = 0x80090000u;
    r[R_V1] = load_word(cpu, timer1_cache, R_V1, R_V1);
    // F+48: the counter's distance from the cached value, then the query test.
    psx_icache_fetch(cpu, f + 48);
    psx_cyc_step(cpu, 0);
    psx_cyc_step(cpu, mask2(R_V0, R_V1));
    r[R_V0] -= r[R_V1];
    psx_cyc_step(cpu, 1u << R_A0); // the query test, s1 in its delay slot
    psx_cyc_step(cpu, mask2(R_S1, R_V0));
    // The subtraction wraps and the mask keeps 16 bits: with v0 = 0 and a cached value of 1, s1
    // becomes 0xFFFF.
    r[R_S1] = r[R_V0] & 0xFFFFu;
    psx_check_interrupts_at(cpu, f + 64);
    // F+64: the vblank counter is the result.
    psx_icache_fetch(cpu, f + 64);
    psx_cyc_step(cpu, 1u << R_V0);
    r[R_V0] = 0x80090000u;
    r[R_V0] = load_word(cpu, counter, R_V0, R_V0);
    psx_cyc_step(cpu, 0);
    psx_cyc_step(cpu, 0);
    psx_check_interrupts_at(cpu, f + 304);
    // F+304: the saved registers back, the frame released, the return.
    psx_icache_fetch(cpu, f + 304);
    // The registers come back from guest memory, not from host copies, so the return goes wherever
    // the stack slot now points. sp must stay lowered until all three loads are done.
    r[R_RA] = load_word(cpu, r[R_SP] + 24, R_RA, R_SP);
    r[R_S1] = load_word(cpu, r[R_SP] + 20, R_S1, R_SP);
    r[R_S0] = load_word(cpu, r[R_SP] + 16, R_S0, R_SP);
    psx_cyc_step(cpu, 1u << R_RA);
    // Three loads and the return occupy f + 304 to f + 316, so the delay slot that releases the
    // frame lies at f + 320 and needs its own fetch.
    psx_icache_fetch(cpu, f + 320);
    psx_cyc_step(cpu, 1u << R_SP);
    r[R_SP] += 32;
    psx_check_interrupts_at(cpu, r[R_RA]);
    // Written after the interrupt check, so pc holds the return address when 1 is returned.
    cpu->pc = r[R_RA];
    return 1;
}

int psx_vsync_query_hle_stats_json(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const int n = std::snprintf(
        buffer, size_t(size),
        "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
        "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
        "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
        "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
        s_enabled, s_horizon_enabled, s_extra_horizon_enabled, s_horizon_any, (unsigned long long)s_stats.calls,
        (unsigned long long)s_stats.handled, (unsigned long long)s_stats.fallback_mode,
        (unsigned long long)s_stats.fallback_diagnostic, (unsigned long long)s_stats.fallback_layout,
        s_horizon_sites.count, (unsigned long long)s_horizon_sites.hits, (unsigned long long)s_horizon_sites.cycles,
        s_extra_horizon_sites.count, (unsigned long long)s_extra_horizon_sites.hits,
        (unsigned long long)s_extra_horizon_sites.cycles);
    // snprintf reports the length the full text would need. If that is 400 and size is 10, 9
    // characters were written and 9 is returned, with the text cut short.
    return n < 0 ? 0 : (n < size ? n : size - 1);
}

// Each jump is credited to one list only, so the sums count none twice.
void psx_vsync_query_hle_horizon_totals(u64* out_hits, u64* out_cycles)
{
    if (out_hits)
        *out_hits = s_horizon_sites.hits + s_extra_horizon_sites.hits;
    if (out_cycles)
        *out_cycles = s_horizon_sites.cycles + s_extra_horizon_sites.cycles;
}

void psx_vsync_query_hle_reset_for_tests(void)
{
    s_cfg = Config{};
    s_enabled = s_horizon_enabled = s_extra_horizon_enabled = 1;
    s_horizon_any = 0;
    s_horizon_sites = SiteList{};
    s_extra_horizon_sites = SiteList{};
    s_stats = Stats{};
}
