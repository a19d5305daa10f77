// PGXP and the GTE: where precise values are born and used. RTPS/RTPT push their 16.16
// results into the SXY FIFO's shadows (with the exact perspective division when projection
// is preserved), SWC2 and LWC2 carry them to and from memory, NCLIP and MVMVA get precise
// results, and the GPU asks for the precise position of each vertex word it draws. Callers:
// the GTE commands and register writes, the GTE's precision store, the GPU's preparation.
#include <cmath>
#include <initializer_list>

#include "runtime/gte/gte_geometry_notes.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp_internal.h"

using namespace pgxp_internal;

namespace {

// In 16.16 units these are -4096 pixels and just under +4096. Clamping happens on the double,
// before the conversion to s32 could go out of range.
constexpr s32 k_clamp_lo = -0x10000000, k_clamp_hi = 0x0FFFFFFF;

s32 clamp_floor(double v)
{
    const double f = std::floor(v);
    return f < k_clamp_lo ? k_clamp_lo : f > k_clamp_hi ? k_clamp_hi : s32(f);
}

inline s32 sext11(u32 v) { return s32(v << 21) >> 21; }

// One half of a precise vertex against its native coordinate n (the half h of word).
PSX_FORCE_INLINE bool half_consistent(s32 p, int n, u32 half, bool derived)
{
    // The windows match those of carry_half, so a half accepted there is not refused here for its
    // distance alone.
    const s64 d = s64(p) - s64(n) * 65536;
    if (derived)
        return d >= -0xFFFF && d <= 0x1FFFF;
    // The wider window needs bits 11 and 12 to agree with the sign of n, so a half that wrapped
    // past 11 bits does not qualify. With n = 100, a precise 103.0 passes in this mode and fails
    // the integer test below.
    const u32 top = (half >> 11) & 3;
    if (g_pgxp_preserve_projection && n >= -1023 && n <= 1022 && top == (n < 0 ? 3u : 0u))
        return d >= -0x3FFFF && d <= 0x4FFFF;
    return (p >> 16) == n;
}

// How far a precise half lies from its native coordinate n, in 16.16 units: for a derived
// half only below n or more than one pixel above it.
PSX_FORCE_INLINE s64 deviation(s32 p, int n, bool derived)
{
    const s64 d = s64(p) - s64(n) * 65536;
    if (!derived)
        return d < 0 ? -d : d;
    // A derived 101.5 over a native 100 is 98304 units up and counts as 32768, half a pixel, since
    // the first pixel above is free.
    return d < 0 ? -d : d > 65536 ? d - 65536 : 0;
}

// pgxp_accept: 0 accepted, 1 inconsistent, 2 beyond the tolerance (compared in 16.16 units,
// which is exact: the tolerance times 65536 is a double without rounding).
PSX_FORCE_INLINE int accept(s32 px, s32 py, int nx, int ny, u32 word, u32 flags)
{
    if (!half_consistent(px, nx, word & 0xFFFF, flags & PGXP_FLAG_X_DERIVED) ||
        !half_consistent(py, ny, word >> 16, flags & PGXP_FLAG_Y_DERIVED))
        return 1;
    // A negative tolerance switches the distance check off and leaves only the consistency test.
    if (!(s_tolerance >= 0.0f))
        return 0;
    const double tol = double(s_tolerance) * 65536.0;
    if (double(deviation(px, nx, flags & PGXP_FLAG_X_DERIVED)) > tol ||
        double(deviation(py, ny, flags & PGXP_FLAG_Y_DERIVED)) > tol)
        return 2;
    return 0;
}

// The wrap adjustment: the GPU sees 11-bit coordinates while the word holds 16-bit halves.
s32 unwrap(s32 p, int n, u32 half)
{
    const s32 full = s16(half);
    const u32 top = (half >> 11) & 0x1F;
    // Half 0x0805 is 2053 as 16 bits but 5 as 11 bits, so a precise 2053.5 is moved down by 2048
    // to 5.5. If bits 11 to 15 are all equal, nothing is moved.
    if (n == sext11(half) && n != full && top != 0 && top != 0x1F)
        return s32(u32(p) + (u32(n - full) << 16));
    return p;
}

// With Probe set the body is empty, so a probe leaves the statistics as they were.
template <bool Probe>
PSX_FORCE_INLINE void count(Stat s)
{
    if constexpr (!Probe)
        s_stats[s]++;
}

// The lookup; the probe form counts nothing and asks the cache's probe.
template <bool Probe>
int precise_vertex(u32 addr, u32 word, int nx, int ny, s32* x16, s32* y16, u16* depth)
{
    count<Probe>(ST_LOOKUPS);
    s32 px = 0, py = 0;
    s16 z = 0;
    u16 flags = 0;
    int kind = 0;
    bool try_cache = true;
    u32 bit;
    // The address 0xFFFFFFFF means that the vertex has none, so only the cache can answer.
    const PGXPValue* s = addr != 0xFFFFFFFFu && s_enabled ? mem_shadow(addr, &bit) : nullptr;
    if (s && current(*s) && (s->flags & (PGXP_FLAG_X | PGXP_FLAG_Y))) {
        // The whole word must match, not just one half. A current shadow that fails here counts as
        // stale and leaves the cache to be tried.
        if ((s->flags & (PGXP_FLAG_X | PGXP_FLAG_Y)) == (PGXP_FLAG_X | PGXP_FLAG_Y) && s->value == word) {
            px = s->x;
            py = s->y;
            flags = s->flags;
            z = (flags & PGXP_FLAG_Z) ? s->z : 0;
            kind = 2;
            try_cache = false;
        } else {
            count<Probe>(ST_STALE);
        }
    }
    // Cache positions have no flags and no depth, so they are judged by the rules for halves that
    // are not derived. A shadow that matched the word rules the cache out, even if it is rejected
    // below.
    if (try_cache && g_pgxp_position_fallback &&
        (Probe ? gte_geometry_correction_lookup_probe(word, &px, &py) : gte_geometry_correction_lookup(word, &px, &py)))
        kind = 1;
    if (kind != 0) {
        px = unwrap(px, nx, word & 0xFFFF);
        py = unwrap(py, ny, word >> 16);
        const int verdict = accept(px, py, nx, ny, word, flags);
        if (verdict == 0) {
            count<Probe>(kind == 2 ? ST_HIT_SHADOW : ST_HIT_CACHE);
            if (z != 0)
                count<Probe>(ST_HIT_DEPTH);
            if (x16) {
                *x16 = px;
                *y16 = py;
                *depth = u16(z);
            }
            return kind;
        }
        // An inconsistent shadow loses its depth too. One that is merely beyond the tolerance
        // keeps it, so the fallback below can return native coordinates with the precise depth.
        if (verdict == 1) {
            count<Probe>(ST_INCONSISTENT);
            z = 0;
        } else {
            count<Probe>(ST_TOLERANCE);
            if (z != 0)
                count<Probe>(ST_TOLERANCE_DEPTH);
        }
    }
    count<Probe>(ST_MISSES);
    if (x16) {
        *x16 = s32(u32(nx) << 16);
        *y16 = s32(u32(ny) << 16);
        *depth = kind == 2 ? u16(z) : 0;
    }
    return 0;
}

// SXY i (0-2) as a current shadow with both halves valid, or null.
const PGXPValue* sxy_shadow(int i)
{
    if (i < 0 || i > 2)
        return nullptr;
    const PGXPValue& s = s_gte[k_sxy0 + i];
    const u16 both = PGXP_FLAG_X | PGXP_FLAG_Y;
    return current(s) && (s.flags & both) == both ? &s : nullptr;
}

// A precise matrix element or vector component: half h of shadow s against native n.
double precise_element(const PGXPValue& s, int h, s16 n, bool* precise)
{
    const u16 vb = h ? PGXP_FLAG_Y : PGXP_FLAG_X, db = h ? PGXP_FLAG_Y_DERIVED : PGXP_FLAG_X_DERIVED;
    // The precise flag is set to true here but not cleared, so a caller can pass one flag through
    // many elements and learn whether at least one was precise.
    if (current(s) && (s.flags & vb) && s16(h ? s.value >> 16 : s.value) == n) {
        const s32 p = h ? s.y : s.x;
        const double v = p / 65536.0;
        const bool close = (s.flags & db) ? v > n - 1.0 && v < n + 2.0 : (p >> 16) == n;
        if (close) {
            *precise = true;
            return v;
        }
    }
    return n;
}

// The precise value of a 32-bit GTE register: its scalar, else its shadow as a 16-bit quantity.
bool precise_register(const PGXPValue& s, const PgxpScalar& sc, u32 v, double* out)
{
    if (scalar_current(sc, v)) {
        *out = sc.scalar;
        return true;
    }
    return quantity16(s, v, out);
}

} // namespace

void pgxp_gte_push_sxy(s32 x, s32 y, u32 sz3, u32 sxy2)
{
    if (!g_pgxp_active)
        return;
    s_stats[ST_PUSHES]++;
    // The FIFO shifts from the oldest entry on; the other order would copy the new 13 into 12 and
    // lose a vertex.
    copy_shadow(s_gte[12], s_gte[13]);
    copy_shadow(s_gte[13], s_gte[k_sxy2]);
    const s16 z = s16(sz3);
    const u16 flags = z != 0 ? PGXP_FLAG_X | PGXP_FLAG_Y | PGXP_FLAG_Z : PGXP_FLAG_X | PGXP_FLAG_Y;
    for (PGXPValue* d : {&s_gte[k_sxy2], &s_gte[k_sxyp]}) {
        d->x = x;
        d->y = y;
        d->z = z;
        // The projection bit is absent here, so the projection bytes count only once
        // pgxp_gte_set_projection has run for this push.
        d->flags = flags;
        d->value = sxy2;
        d->generation = s_gen;
    }
    std::memcpy(s_gte[k_sxyp].projection, s_gte[k_sxy2].projection, sizeof s_gte[k_sxyp].projection);
}

// Has to follow the push for the same vertex, since the push rewrites the flags. Both SXY2 and
// SXYP receive the record.
void pgxp_gte_set_projection(const GteProjectionRecord* record)
{
    if (!g_pgxp_active || !g_pgxp_projection_tracking || !record)
        return;
    std::memcpy(s_gte[k_sxy2].projection, record, 16);
    s_gte[k_sxy2].flags |= PGXP_FLAG_PROJ;
    s_gte[k_sxyp] = s_gte[k_sxy2];
}

int pgxp_project_precise(s64 s1, s64 s2, s64 s3, int shift, s32 ir1, s32 ir2, u32 sz3, u32 hs, s32 ofx, s32 ofy,
                         s64 num, s64 den, s32* out_x, s32* out_y)
{
    // Refuses inputs where the native result was clamped: IR1, IR2 and SZ3 must equal the
    // unsaturated sums shifted by 12, and hs must stay below twice SZ3, the limit of the GTE's
    // division.
    if (den < 1 || shift != 12 || ir1 != (s1 >> 12) || ir2 != (s2 >> 12) || s64(sz3) != (s3 >> 12) ||
        u64(hs) >= 2 * u64(sz3) || s3 < 4096 || s3 > 0x0FFFFFFF)
        return 0;
    // The 12 fraction bits of s1 and s3 cancel, and 65536 makes the result 16.16. With s1 =
    // 409600, s3 = 819200 and hs = 100, k is 8 and the offset from ofx is 3276800, or 50 pixels.
    // The ratio num / den scales X only.
    const double k = double(hs) * 65536.0 / double(s3);
    *out_x = clamp_floor(double(s1) * k * double(num) / double(den) + double(ofx));
    *out_y = clamp_floor(double(s2) * k + double(ofy));
    return 1;
}

int pgxp_ppp_accept(s32 x, s32 y, u32 sxy2)
{
    bool ok = true;
    for (int h = 0; h < 2; h++) {
        const u32 half = h ? sxy2 >> 16 : sxy2 & 0xFFFF;
        const s64 n = s16(half), p = h ? y : x;
        // Both halves must pass, with no window for derived values, as a fresh projection has no
        // derived halves.
        ok = ok && (g_pgxp_preserve_projection && clean11(half) ? p - n * 65536 >= -0x3FFFF && p - n * 65536 <= 0x4FFFF
                                                           : (p >> 16) == n);
    }
    s_stats[ok ? ST_PPP_ACCEPT : ST_PPP_REJECT]++;
    return ok;
}

// A plain register write replaces the shadow by its native value. Writing SXYP pushes the FIFO
// instead of overwriting one entry, and SXY2 and SXYP end up equal either way. Nothing changes
// while s_suppress is nonzero.
void pgxp_gte_reg_written(u32 index, u32 value)
{
    if (index > 31 || s_suppress != 0)
        return;
    if (index == k_sxyp) {
        s_gte[12] = s_gte[13];
        s_gte[13] = s_gte[k_sxy2];
        s_gte[k_sxy2] = reset_value(value);
    } else {
        s_gte[index] = reset_value(value);
    }
    if (index == k_sxy2 || index == k_sxyp)
        s_gte[k_sxyp] = s_gte[k_sxy2];
}

int pgxp_accept(s32 px, s32 py, int nx, int ny, u32 word, u32 flags) { return accept(px, py, nx, ny, word, flags); }

int pgxp_get_precise_vertex(u32 addr, u32 word, int x, int y, s32* x16, s32* y16, u16* depth)
{
    // The lookup always gets real locals, so each of the caller's outputs may be null on its own.
    s32 px, py;
    u16 z;
    const int kind = precise_vertex<false>(addr, word, x, y, &px, &py, &z);
    if (x16)
        *x16 = px;
    if (y16)
        *y16 = py;
    if (depth)
        *depth = z;
    return kind;
}

int pgxp_probe_precise_vertex(u32 addr, u32 word, int x, int y)
{
    return precise_vertex<true>(addr, word, x, y, nullptr, nullptr, nullptr);
}

int pgxp_load_projection(u32 addr, u32 word, GteProjectionRecord* out)
{
    if (!s_enabled || !g_pgxp_projection_tracking || !out)
        return 0;
    u32 bit;
    const PGXPValue* s = mem_shadow(addr, &bit);
    const u16 need = PGXP_FLAG_X | PGXP_FLAG_Y | PGXP_FLAG_PROJ;
    if (!s || !current(*s) || s->value != word || (s->flags & need) != need)
        return 0;
    std::memcpy(out, s->projection, 16);
    return 1;
}

int pgxp_gte_nclip_precise(const u32 sxy[3], s64* out)
{
    if (!g_pgxp_active)
        return 0;
    s64 x[3], y[3];
    for (int i = 0; i < 3; i++) {
        const PGXPValue* s = sxy_shadow(i);
        // All three vertices must be precise and match their native words; a mix of precise and
        // rounded corners could turn the sign of the area.
        if (!s || s->value != sxy[i] || accept(s->x, s->y, s16(sxy[i]), s16(sxy[i] >> 16), sxy[i], s->flags) != 0)
            return 0;
        x[i] = s->x;
        y[i] = s->y;
    }
    *out = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    s_stats[ST_NCLIP]++;
    return 1;
}

// With check at 0 the native word is not compared, and the caller gets whatever current pair the
// register holds.
int pgxp_get_gte_sxy_checked(int index, u32 sxy, int check, s32* out_x, s32* out_y)
{
    const PGXPValue* s = sxy_shadow(index);
    if (!s || (check && s->value != sxy))
        return 0;
    *out_x = s->x;
    *out_y = s->y;
    return 1;
}

int pgxp_get_gte_sxy(int index, s32* out_x, s32* out_y) { return pgxp_get_gte_sxy_checked(index, 0, 0, out_x, out_y); }

int pgxp_get_gte_projection(int index, u32 word, GteProjectionRecord* out)
{
    const PGXPValue* s = sxy_shadow(index);
    if (!s || !out || s->value != word || !(s->flags & PGXP_FLAG_PROJ))
        return 0;
    std::memcpy(out, s->projection, 16);
    return 1;
}

void pgxp_store_gte_reg(u32 address, u32 index)
{
    if (!g_pgxp_active || index > 31 || !current(s_gte[index]))
        return;
    if (PGXPValue* m = mem_logged(address)) {
        *m = s_gte[index];
        s_stats[ST_GTE_STORES]++;
    }
}

int pgxp_store_flagged_gte_sxy(u32 address, u32 index, u32 gte_value, u32 stored_value)
{
    const u16 need = PGXP_FLAG_X | PGXP_FLAG_Y | PGXP_FLAG_Z;
    // The stored word may differ from the register only above the 11-bit coordinates, as when a
    // game puts flag bits there.
    if (!g_pgxp_active || index < k_sxy0 || index > k_sxyp || ((gte_value ^ stored_value) & 0x07FF07FFu))
        return 0;
    const PGXPValue& r = s_gte[index];
    if (!current(r) || r.z == 0 || (r.flags & need) != need)
        return 0;
    PGXPValue* m = mem_logged(address);
    if (!m)
        return 0;
    PGXPValue s = r;
    // Moves each half by the whole-pixel change of its native half, so that the shadow agrees with
    // the stored word: X going from 0x0005 to 0x0805 turns 5.5 into 2053.5.
    s.x = s32(u32(s.x) + (u32(s32(s16(stored_value)) - s32(s16(gte_value))) << 16));
    s.y = s32(u32(s.y) + (u32(s32(s16(stored_value >> 16)) - s32(s16(gte_value >> 16))) << 16));
    s.value = stored_value;
    *m = s;
    return 1;
}

int pgxp_load_precise_word(u32 address, u32 word, s32* x, s32* y, s16* z)
{
    if (!s_enabled)
        return 0;
    s_stats[ST_WORD_LOADS]++;
    u32 bit;
    const PGXPValue* s = mem_shadow(address, &bit);
    u32 reason = 0;
    if (!s || !current(*s))
        reason = 1;
    else if (s->value != word)
        reason = 2;
    else if ((s->flags & (PGXP_FLAG_X | PGXP_FLAG_Y)) != (PGXP_FLAG_X | PGXP_FLAG_Y))
        reason = 3;
    else {
        *x = s->x;
        *y = s->y;
        *z = s->z;
        // A word without depth still fills x, y and z but returns 0, so callers must go by the
        // return value.
        if (!(s->flags & PGXP_FLAG_Z) || s->z == 0)
            reason = 4;
    }
    if (reason) {
        // The four miss counters must stay consecutive and in the order of the reason codes.
        s_stats[ST_WORD_MISS_NONE + reason - 1]++;
        note_word_miss(address, word, s, reason);
        return 0;
    }
    s_stats[ST_WORD_LOADS_DEPTH]++;
    return 1;
}

void pgxp_gte_mvmva(const GteMvmvaRecord* r)
{
    if (!g_pgxp_active || !r)
        return;
    // MAC1 to MAC3 and IR1 to IR3 start from their native results, so each early exit below leaves
    // them without precision.
    for (int i = 0; i < 3; i++) {
        s_gte[25 + i] = reset_value(u32(r->mac[i]));
        s_gte[9 + i] = reset_value(u32(r->ir[i]));
        drop(s_gte_s[25 + i]);
        drop(s_gte_s[9 + i]);
    }
    if (!s_cpu_mode || r->mx > 2 || r->cv == 2)
        return;
    bool any = false;
    double m[9], v[3], t[3];
    // The matrices start at control registers 0, 8 and 16 and hold two elements per register, the
    // odd one in the upper half. Element 5 of matrix 1 is the upper half of register 10.
    const u32 base = r->mx * 8;
    for (int e = 0; e < 9; e++)
        m[e] = precise_element(s_gtc[base + e / 2], e & 1, r->m[e], &any);
    for (int c = 0; c < 3; c++) {
        if (r->v < 3) {
            v[c] = precise_element(s_gte[r->v * 2 + (c == 2)], c == 1, r->vec[c], &any);
        } else {
            const u32 n = u32(s32(r->vec[c]));
            double p;
            v[c] = precise_register(s_gte[9 + c], s_gte_s[9 + c], n, &p) ? (any = true, p) : double(r->vec[c]);
        }
        t[c] = double(r->t[c]);
        if (r->cv < 2) {
            // The translation starts at control register 5 and the background colour at 13. r->t
            // is already scaled by 4096, hence the division to compare and the multiplication to
            // store.
            const u32 reg = (r->cv == 0 ? 5 : 13) + c;
            double p;
            if (precise_register(s_gtc[reg], s_gtc_s[reg], u32(s32(r->t[c] / 4096)), &p)) {
                t[c] = p * 4096.0;
                any = true;
            }
        }
    }
    if (!any)
        return;
    // FLAG bits per row: positive and negative overflow of MAC1 to MAC3, then saturation of IR1 to
    // IR3.
    static const u32 k_mac_overflow[3] = {0x48000000u, 0x24000000u, 0x12000000u};
    static const u32 k_ir_saturated[3] = {0x1000000u, 0x800000u, 0x400000u};
    for (int i = 0; i < 3; i++) {
        s64 sum = r->t[i];
        double p = t[i];
        for (int j = 0; j < 3; j++) {
            sum += s64(r->m[i * 3 + j]) * r->vec[j];
            p += m[i * 3 + j] * v[j];
        }
        // The native sum is computed again next to the precise one. If it does not reproduce MAC,
        // or the row overflowed, that row stays without a scalar.
        if ((r->flag & k_mac_overflow[i]) || (sum >> r->shift) != r->mac[i])
            continue;
        // Brings the sum to MAC's scale: with shift 12, a sum of 6144 is 1 in the register and 1.5
        // here.
        const double value = p / (r->shift == 12 ? 4096.0 : 1.0);
        set_scalar(s_gte_s[25 + i], value, u32(r->mac[i]));
        // IR takes the same scalar only when it was not clamped and equals MAC.
        if (!(r->flag & k_ir_saturated[i]) && r->ir[i] == r->mac[i])
            set_scalar(s_gte_s[9 + i], value, u32(r->ir[i]));
    }
}

void pgxp_gte_op_end(u32 command)
{
    if (!g_pgxp_active)
        return;
    drop(s_gte_s[24]);
    const u32 op = command & 0x3F;
    // NCLIP, AVSZ3 and AVSZ4 leave the IR and MAC1 to MAC3 registers alone, and MVMVA has just set
    // their scalars in pgxp_gte_mvmva. After other commands those scalars are out of date and are
    // dropped.
    if (op == 0x06 || op == 0x12 || op == 0x2D || op == 0x2E)
        return;
    for (u32 i = 8; i <= 11; i++)
        drop(s_gte_s[i]);
    for (u32 i = 25; i <= 27; i++)
        drop(s_gte_s[i]);
}
