// Instruction cache model: tag table, fetch miss costs, isolated-cache tag stores and the
// shadow copies that native overlay shadow runs record and replay from.
#include "runtime/core/cpu/psx_icache.h"

#include <cstring>

#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/util/psx_switches.h"

// A fetch hits when the table entry equals its address; since an invalid entry has bit 1 set, that
// single comparison tests tag and validity together. Misses refill tags and charge cycles,
// isolated stores rewrite tags, and both advance the epoch. The shadow calls run in the order
// record, replay begin, replay end, and in lockstep replay the model works only while that shadow
// replay is on.
u32 g_psx_icache_tv[1024];
int g_psx_icache_active = -1;
u64 g_psx_icache_epoch = 1;
static int s_icache_enabled_cached;

static u32 s_icache_shadow_entry[1024];
static u32 s_icache_shadow_live[1024];
static int s_icache_shadow_state; // 0 idle, 1 recorded, 2 replaying

static void tags_changed(void) { g_psx_icache_epoch++; }

static int icache_switch(void)
{
    if (g_psx_icache_active < 0) {
        g_psx_icache_active = psx_switch_on("PSX_ICACHE");
        s_icache_enabled_cached = g_psx_icache_active;
    }
    return g_psx_icache_active;
}

int psx_icache_enabled(void)
{
    icache_switch();
    return s_icache_enabled_cached;
}

void psx_icache_reset(void)
{
    g_psx_icache_active = -1;
    icache_switch();
    // An entry of 1 can never equal a word-aligned address, so the first fetch of every word
    // misses.
    for (u32& e : g_psx_icache_tv)
        e = 1;
    tags_changed();
}

void psx_icache_fetch_miss(CPUState* cpu, u32 a)
{
    if (g_ls_replay_active && s_icache_shadow_state != 2)
        return;
    if (!icache_switch())
        return;
    u32* entry = &g_psx_icache_tv[(a & 0xFFCu) >> 2];
    // Repeats the inline test, so a direct call for a cached word costs nothing.
    if (*entry == a)
        return;
    u8* credits = psx_load_credit_table(cpu);
    credits[cpu->load_active] = 0;
    cpu->load_active = 0;
    u32 cost;
    if (a >= 0xA0000000u) {
        cost = 4; // uncached: every fetch goes to the bus
    } else {
        u32 base = a & ~0xFu;
        u32* line = &g_psx_icache_tv[(a & 0xFF0u) >> 2];
        u32 k = (a >> 2) & 3;
        tags_changed(); // the line refills; an uncached fetch leaves the tags alone
        // The refill runs from the missed word to the end of the line. For 0x80010048 the word
        // index is 2: words 2 and 3 become valid, 0 and 1 stay invalid, and the cost is 7 - 2 = 5.
        for (u32 i = 0; i < 4; i++)
            line[i] = (base + 4 * i) | 2u;
        for (u32 i = k; i < 4; i++)
            line[i] &= ~2u;
        cost = 7 - k;
    }
    psx_cpu_charge(cost);
}

void psx_icache_fetch(CPUState* cpu, u32 pc) { psx_icache_fetch_inl(cpu, pc); }
void psx_icache_fetch_fn(CPUState* cpu, u32 pc) { psx_icache_fetch_inl(cpu, pc); }

void psx_icache_isc_store(u32 control, u32 a, u32 value)
{
    if (g_ls_replay_active && s_icache_shadow_state != 2)
        return;
    if (!icache_switch())
        return;
    if ((control & 7) == 0 || !(control & 0x800u))
        return;
    tags_changed();
    // With control bit 2 set, the low four bits give each word's validity: 5 makes words 0 and 2
    // valid. Otherwise the whole line becomes invalid.
    u32 v = (control & 4) ? value << ((a & 3) * 8) : 0;
    u32 base = a & ~0xFu;
    u32* line = &g_psx_icache_tv[(a & 0xFF0u) >> 2];
    for (u32 k = 0; k < 4; k++)
        line[k] = (base + 4 * k) | ((v >> k) & 1 ? 0u : 2u);
}

int psx_icache_shadow_record_begin(void)
{
    if (s_icache_shadow_state != 0)
        return 0;
    std::memcpy(s_icache_shadow_entry, g_psx_icache_tv, sizeof g_psx_icache_tv);
    s_icache_shadow_state = 1;
    return 1;
}

int psx_icache_shadow_replay_begin(void)
{
    if (s_icache_shadow_state != 1)
        return 0;
    // The live tags are set aside and the recorded ones installed, so the replay meets the same
    // hits and misses.
    std::memcpy(s_icache_shadow_live, g_psx_icache_tv, sizeof g_psx_icache_tv);
    std::memcpy(g_psx_icache_tv, s_icache_shadow_entry, sizeof g_psx_icache_tv);
    tags_changed();
    s_icache_shadow_state = 2;
    return 1;
}

void psx_icache_shadow_replay_end(void)
{
    if (s_icache_shadow_state != 2)
        return;
    std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
    tags_changed();
    s_icache_shadow_state = 0;
}

// Works from any state; the live tags need putting back only if a replay had swapped them out.
void psx_icache_shadow_abort(void)
{
    if (s_icache_shadow_state == 2) {
        std::memcpy(g_psx_icache_tv, s_icache_shadow_live, sizeof g_psx_icache_tv);
        tags_changed();
    }
    s_icache_shadow_state = 0;
}
