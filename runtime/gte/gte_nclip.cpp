// NCLIP (signed area of the screen triangle) with its precise-sign services: an optional
// sign override from PGXP's precise coordinates, the memory of the last two NCLIPs that the
// widescreen backface rescue queries, and per-function / per-site statistics for diagnostics.
// Called by the command dispatch, the widescreen cull sites and the debug server.
#include "host/host_shell.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_math.h"
#include "runtime/gte/gte_nclip.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay.h"

namespace {

// Computes the signed area of the screen triangle into MAC0 and remembers what precise coordinates
// say about its sign. Each NCLIP moves the last result to the previous one, then records its own
// value and, when widescreen precision is on and no sandbox or speculation is active, the precise
// sign. Later queries present a MAC0 value, and a remembered sign is used only if that value
// matches. Two fixed tables count outcomes by function and by site.
struct NclipMemory {
    s32 native;
    u8 precise_valid;
    s8 precise_sign;
    u8 horizontal_saturated;
    u32 generation;
};

NclipMemory s_nclip_last, s_nclip_previous;
u8 s_nclip_exact_enabled = 1;
u64 s_nclip_precise_hits, s_nclip_fallbacks, s_nclip_disagreements;
u32 s_nclip_func_dropped, s_nclip_site_dropped;
GteNclipStat s_nclip_func[256], s_nclip_site[256];

int sign_of(s64 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

bool precise_blocked() { return gte_replay_sandbox_active() || gte_precision_speculative_depth() != 0; }

// The top eight bits of the product choose the first slot, and probing wraps through the table.
// Key 0 marks a free slot. Entries are never removed singly, so the first free slot proves the key
// is absent. A full table counts a drop and returns null.
GteNclipStat* stat_slot(GteNclipStat* table, u32* dropped, u32 key) {
    u32 i = (key * 0x9E3779B1u) >> 24;
    for (int n = 0; n < 256; n++, i = (i + 1) & 0xFF) {
        if (table[i].key == key)
            return &table[i];
        if (table[i].key == 0) {
            table[i].key = key;
            return &table[i];
        }
    }
    ++*dropped;
    return nullptr;
}

// Items come in table order, not by count, and copying stops at `capacity`.
u32 stats_copy(const GteNclipStat* table, GteNclipStat* items, u32 capacity) {
    u32 n = 0;
    for (int i = 0; i < 256 && n < capacity; i++)
        if (table[i].key != 0)
            items[n++] = table[i];
    return n;
}

bool at_clamp_limit(s32 v) { return v == -0x400 || v == 0x3FF; }

// Precise sign and horizontal clamping of the current triangle (widescreen rescue).
void take_precise_sign(const Corvane::GTE::GTEState* s, s32 native) {
    s32 x[3], y[3];
    // One vertex without precise coordinates abandons the attempt; precise_valid stays 0, as
    // gte_nclip cleared it beforehand.
    for (int i = 0; i < 3; i++)
        if (!pgxp_get_gte_sxy_checked(i, s->sxy[i], 1, &x[i], &y[i])) {
            s_nclip_fallbacks++;
            return;
        }
    s_nclip_precise_hits++;
    // The cross product of the two edges from vertex 0, with the same sign convention as MAC0:
    // (0,0), (1,0), (0,1) is positive in both.
    s64 w = s64(x[1] - s64(x[0])) * (y[2] - s64(y[0])) - s64(x[2] - s64(x[0])) * (y[1] - s64(y[0]));
    s_nclip_last.precise_sign = s8(sign_of(w));
    s_nclip_last.precise_valid = 1;
    // Ties the sign to the current geometry; wide_sign refuses it once the generation has moved
    // on.
    s_nclip_last.generation = gte_geometry_generation();

    const u32 hs = gte_scaled_h(s->h);
    bool all_valid = true, any_saturated = false, touched = false;
    for (int i = 0; i < 3; i++) {
        const u32 depth = s->sz[i + 1];
        const s32 sx = s16(s->sxy[i]), sy = s16(s->sxy[i] >> 16);
        const s32 px = x[i] >> 16, py = y[i] >> 16;
        const bool usable = depth >= hs / 2 && depth != 0 && px >= -0xFFF && px <= 0xFFF && py == sy;
        // The native x sits on a limit while the precise x lies beyond it, such as 0x3FF against
        // 0x450. A vertex that really is at 0x3FF does not count.
        const bool saturated = (sx == 0x3FF && px >= 0x400) || (sx == -0x400 && px < -0x400);
        // Unsaturated vertices must agree exactly in x, so the flag set below means horizontal
        // clamping alone separates the native triangle from the precise one.
        all_valid = all_valid && usable && (saturated || px == sx);
        any_saturated = any_saturated || saturated;
        touched = touched || at_clamp_limit(sx) || at_clamp_limit(sy);
    }
    s_nclip_last.horizontal_saturated = all_valid && any_saturated;

    // A native area of 0 disagrees with any nonzero precise one; a precise area of 0 never
    // disagrees.
    const bool disagree = (w < 0 && native >= 0) || (w > 0 && native <= 0);
    if (disagree)
        s_nclip_disagreements++;
    // Key 0 would look like a free slot, so an unknown function is counted under 1.
    u32 key = g_debug_last_store_pc ? g_debug_last_store_pc : 1;
    if (GteNclipStat* e = stat_slot(s_nclip_func, &s_nclip_func_dropped, key)) {
        e->count++;
        e->disagree += disagree;
        e->extra += touched;
        e->last_frame = u32(s_frame_count);
    }
}

} // namespace

namespace Corvane::GTE {

void gte_nclip(GTEState* s, u32) {
    s->flag = 0;
    const s64 x0 = s16(s->sxy[0]), y0 = s16(s->sxy[0] >> 16);
    const s64 x1 = s16(s->sxy[1]), y1 = s16(s->sxy[1] >> 16);
    const s64 x2 = s16(s->sxy[2]), y2 = s16(s->sxy[2] >> 16);
    const s64 m = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    // The flags follow the integer area, even if the value itself is replaced below.
    gte_check_mac0(s, m);
    s32 native = s32(m);

    const bool sandbox = gte_replay_sandbox_active();
    const bool speculating = gte_precision_speculative_depth() != 0;
    if (gte_geometry_correction_enabled() && !sandbox && !speculating && !psx_overlay_shadow_diff_active()) {
        s64 p;
        // The override needs a nonzero precise area of a different sign, which includes a native
        // 0.
        if (pgxp_gte_nclip_precise(s->sxy, &p) && p != 0 && sign_of(p) != sign_of(native)) {
            const int culling = pgxp_culling();
            if (culling) {
                // p carries 32 more fraction bits than MAC0.
                u64 mag = p < 0 ? u64(0) - u64(p) : u64(p);
                u64 q = (mag + 0x80000000ull) >> 32;
                // Rounding could reach 0 and lose the sign, so the magnitude is at least 1: p =
                // -0x40000000 rounds to 0 and becomes -1.
                q = q < 1 ? 1 : q > 0x7FFFFFFF ? 0x7FFFFFFF : q;
                native = s32(sign_of(p) * s64(q));
            }
            pgxp_note_nclip(1, culling);
        }
    }

    // The copy must precede the writes to s_nclip_last, or both memories would describe this
    // triangle.
    s_nclip_previous = s_nclip_last;
    s_nclip_previous.precise_valid = s_nclip_last.precise_valid && !sandbox && !speculating;
    // Stores the value after any override, the same one that goes to MAC0, so later queries with
    // MAC0 match.
    s_nclip_last.native = native;
    s_nclip_last.precise_valid = 0;
    s_nclip_last.horizontal_saturated = 0;
    if (gpu_ws_precise_nclip_enabled() && !sandbox && !speculating)
        take_precise_sign(s, native);

    s->mac[0] = native;
    gte_finish_flag(s);
}

} // namespace Corvane::GTE

// Returns 0 and leaves out_sign untouched unless the value and generation match and horizontal
// clamping was confirmed.
static int wide_sign(const NclipMemory& m, s32 native, int* out_sign) {
    if (!m.precise_valid || !m.horizontal_saturated || m.native != native ||
        m.generation != gte_geometry_generation() || precise_blocked())
        return 0;
    *out_sign = m.precise_sign;
    return 1;
}

int gte_nclip_native_wide_sign(s32 native, int* out_sign) { return wide_sign(s_nclip_last, native, out_sign); }

int gte_nclip_native_wide_previous_sign(s32 native, int* out_sign) {
    return wide_sign(s_nclip_previous, native, out_sign);
}

// Falls back to the native sign when the value is not the last NCLIP's or has no precise sign. In
// the site table `extra` counts such value mismatches.
int gte_nclip_exact_sign(s32 native, u32 site) {
    const int native_sign = sign_of(native);
    const bool matched = native == s_nclip_last.native;
    int answer = native_sign;
    if (s_nclip_exact_enabled && s_nclip_last.precise_valid && matched)
        answer = s_nclip_last.precise_sign;
    if (!precise_blocked())
        if (GteNclipStat* e = stat_slot(s_nclip_site, &s_nclip_site_dropped, site)) {
            e->count++;
            e->extra += !matched;
            e->disagree += matched && answer != native_sign;
            e->last_frame = u32(s_frame_count);
        }
    return answer;
}

void gte_nclip_exact_set_enabled(int flag) { s_nclip_exact_enabled = flag != 0; }
int gte_nclip_exact_enabled() { return s_nclip_exact_enabled; }

void gte_nclip_precise_stats(u64* hits, u64* fallbacks, u64* disagreements) {
    if (hits)
        *hits = s_nclip_precise_hits;
    if (fallbacks)
        *fallbacks = s_nclip_fallbacks;
    if (disagreements)
        *disagreements = s_nclip_disagreements;
}

u32 gte_nclip_func_stats(GteNclipStat* items, u32 capacity) { return stats_copy(s_nclip_func, items, capacity); }
u32 gte_nclip_site_stats(GteNclipStat* items, u32 capacity) { return stats_copy(s_nclip_site, items, capacity); }

// Clears both tables and their drop counts; the hit, fallback and disagreement totals keep
// running.
void gte_nclip_stats_reset() {
    for (int i = 0; i < 256; i++)
        s_nclip_func[i] = s_nclip_site[i] = GteNclipStat{};
    s_nclip_func_dropped = s_nclip_site_dropped = 0;
}

u32 gte_nclip_dropped(int site_table) { return site_table ? s_nclip_site_dropped : s_nclip_func_dropped; }

// The native values stay, so exact-sign queries still match but answer with the native sign.
void gte_nclip_clear_precise() { s_nclip_last.precise_valid = s_nclip_previous.precise_valid = 0; }
