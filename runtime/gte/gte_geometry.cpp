// Perspective transformation and geometry commands: RTPS/RTPT with the console's table-seeded
// Newton-Raphson division, AVSZ3/AVSZ4, OP, SQR, GPF, GPL and MVMVA. Called by the command
// dispatch (gte_exec.cpp). RTPS/RTPT are also where the enhancements (render pose, field of
// view, widescreen squash and sky dome, precise vertices) act; each is guarded by a cheap test
// so the default configuration costs only comparisons. Owns the projection settings record.
#include <cstdio>

#include "netplay/session/netplay.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_geometry_notes.h"
#include "runtime/gte/gte_math.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/gte/gte_regs_inline.h"
#include "runtime/gte/pgxp.h"

GteProjectionSettings g_gte_projection;

namespace Corvane::GTE {

namespace {

// Seed table of the unsigned Newton-Raphson reciprocal; entry 256 repeats entry 255.
struct DivTable {
    u8 e[257];
    constexpr DivTable() : e() {
        for (int i = 0; i < 256; i++) {
            int v = (0x40000 / (0x100 + i) + 1) / 2 - 0x101;
            e[i] = u8(v < 0 ? 0 : v);
        }
        e[256] = e[255];
    }
};
constexpr DivTable s_gte_div_table;

} // namespace

// Quotient of H by SZ3; an overflow (H >= 2 * SZ3, SZ3 = 0 included) gives 0x1FFFF and bit 17.
static GTE_INLINE u32 gte_unr_divide(u32& flag, u32 h, u32 sz3) {
    if (__builtin_expect(h >= 2 * sz3, 0)) {
        flag |= GTE_FLAG_DIV;
        return 0x1FFFF;
    }
    int z = __builtin_clz(sz3) - 16;
    u32 d = sz3 << z;
    s32 u = s32(s_gte_div_table.e[((d & 0x7FC0) + 0x40) >> 7]) + 0x101;
    s32 d2 = (0x2000080 - s32(d) * u) >> 8;
    s32 d3 = (0x80 + d2 * u) >> 8;
    u64 q = ((u64(h) << z) * u64(d3) + 0x8000) >> 16;
    return q > 0x1FFFF ? 0x1FFFF : u32(q);
}

static inline u32 divide(GTEState* s, u32 h, u32 sz3) { return gte_unr_divide(s->flag, h, sz3); }

u32 gte_divide(GTEState* s, u32 h, u32 sz3) { return divide(s, h, sz3); }

} // namespace Corvane::GTE

using namespace Corvane::GTE;

static bool s_fov_netplay_warned = false;

u32 gte_scaled_h_slow(u32 h) {
    const GteProjectionSettings& p = g_gte_projection;
    if (h == 0)
        return 0;
    if (psx_netplay_active()) {
        // Both peers must project alike, so the field-of-view scale waits for offline play.
        if (!s_fov_netplay_warned) {
            s_fov_netplay_warned = true;
            fputs("corvane: fov_scale ignored while netplay is active\n", stderr);
        }
        return h;
    }
    u64 t = u64(h) * p.h_scale_num;
    if (t < p.h_scale_den)
        return 1;
    u64 q = t / p.h_scale_den;
    return q > 0xFFFF ? 0xFFFF : u32(q);
}

namespace Corvane::GTE {

static bool dome_site_configured(const GteProjectionSettings& p, u32 site) {
    for (u32 i = 0; i < p.ws_dome_call_sites_n; i++)
        if (p.ws_dome_call_sites[i] == site)
            return true;
    return false;
}

static void note_depth(GteProjectionSettings& p, s32 sz3) {
    if (sz3 < p.ws_sz_min)
        p.ws_sz_min = sz3;
    if (sz3 > p.ws_sz_max)
        p.ws_sz_max = sz3;
    p.ws_sz_n++;
}

static void dome_probe_note(GteProjectionSettings& p, u32 site, u32 sz3) {
    GteDomeProbeEntry* hit = nullptr;
    for (GteDomeProbeEntry& e : p.dome_probe)
        if (e.count != 0 && e.site == site) {
            hit = &e;
            break;
        }
    if (!hit)
        for (GteDomeProbeEntry& e : p.dome_probe)
            if (e.count == 0) {
                hit = &e;
                break;
            }
    if (!hit)
        return;
    hit->site = site;
    hit->count++;
    if (sz3 > hit->max_sz)
        hit->max_sz = sz3;
}

// Widescreen horizontal squash or sky-dome expansion of x = IR1 * n; returns the ratio applied.
static void widescreen_x(GteProjectionSettings& p, s64* x, s32 sz3, u32 site, bool sandbox, s64* num,
                         s64* den) {
    *num = *den = 1;
    bool active = p.ws_xnum != p.ws_xden && !gpu_ws_present_native_43();
    bool squash = false;
    if (!dome_site_configured(p, site) && active) {
        squash = true;
        if (p.ws_suppress) {
            if (!sandbox)
                note_depth(p, sz3);
            squash = sz3 < p.ws_far_threshold;
            if (!squash && !sandbox)
                p.ws_sz_far++;
        }
    }
    if (squash) {
        *x = *x * p.ws_xnum / p.ws_xden;
        *num = p.ws_xnum;
        *den = p.ws_xden;
        return;
    }
    if (p.ws_dome_on && p.ws_dome_num != p.ws_dome_den && !gpu_ws_present_native_43()) {
        if (!sandbox)
            note_depth(p, sz3);
        if (sz3 >= p.ws_far_threshold) {
            *x = *x * p.ws_dome_num / p.ws_dome_den;
            *num = p.ws_dome_num;
            *den = p.ws_dome_den;
            if (!sandbox)
                p.ws_sz_far++;
        }
    }
}

// True when no setting changes the projection's arithmetic: the console registers come out,
// and the precision services (precise vertices, projection tracking, the geometry-correction
// cache) can only read its values.
static bool projection_console() {
    const GteProjectionSettings& p = g_gte_projection;
    return !p.render_rotate && (p.render_view[0] | p.render_view[1] | p.render_view[2]) == 0 &&
           p.ws_xnum == p.ws_xden && !p.ws_dome_on && !p.dome_probe_on && !p.render_pose.custom_projection &&
           p.h_scale_num == p.h_scale_den;
}

// The GTE reads the correction switch itself, not through gte_geometry_correction_enabled():
// a call per command, for an answer that only decides whether the cache is offered a note.
static bool precision_notes_wanted() { return pgxp_active() || g_gte_geometry_correction; }

// True when no setting or service touches the projection, so the console path can run alone.
static bool projection_plain() { return projection_console() && !precision_notes_wanted(); }

// One projected vertex as the precision services see it.
struct RtpNote {
    s64 sum[3];   // camera-space rows before the shift
    s64 X, Y;     // screen position, 16.16, before the clamp
    s32 mac1, mac2, ir1, ir2;
    u32 sz3, hs;  // depth and the H it was divided into
    u32 sxy;      // the screen word pushed
    s64 num, den; // the widescreen ratio x was scaled by
    bool custom;  // a custom projection gave X and Y
};

// Each vertex's values for the precision notes, in vertex order.
struct RtpVertices {
    RtpNote v[3];
};

// What every precision note reads of each vertex: the screen position in 16.16 (also clamped
// as PGXP keeps it), the depth and the screen word. Filled by the kernel from its registers.
struct RtpScreen {
    s32 px[3], py[3];
    u32 z[3], sxy[3];
    s64 X[3], Y[3];
};

// What the frame-generation sources keep of each vertex, as fgsrc_note_run reads it: filled
// by the kernel from its registers, so nothing is gathered again afterwards.
struct RtpSources {
    u32 sxy[3];
    GTEVec v[3];
    s32 pos[3][3]; // the rows before the shift: the camera-space position
};

// The precision services' switches; noting a vertex changes none of them, so a command reads
// them once.
struct RtpNoteSwitches {
    bool pgxp, preserve, tracking, correction;
};

// Preserve and tracking matter only under PGXP, so they are read only then.
static GTE_INLINE RtpNoteSwitches note_switches() {
    const bool pgxp = pgxp_active() != 0;
    return {pgxp, pgxp && pgxp_preserve_projection() != 0, pgxp && pgxp_projection_tracking() != 0,
            g_gte_geometry_correction && gte_precision_speculative_depth() == 0 && pgxp_position_fallback()};
}

// The precise vertex, the projection record and the geometry-correction entry of one vertex.
// They read only their arguments, so a command may note its vertices after computing them all.
static void rtp_precision_note(const RtpNote& v, const RtpNoteSwitches& on, int shift, s32 lo, s32 ofx, s32 ofy) {
    if (on.pgxp) {
        s32 px = gte_clamp(v.X, -0x10000000, 0x0FFFFFFF), py = gte_clamp(v.Y, -0x10000000, 0x0FFFFFFF);
        s32 qx, qy;
        if (!v.custom && on.preserve &&
            pgxp_project_precise(v.sum[0], v.sum[1], v.sum[2], shift, v.ir1, v.ir2, v.sz3, v.hs, ofx, ofy, v.num,
                                 v.den, &qx, &qy) &&
            pgxp_ppp_accept(qx, qy, v.sxy)) {
            px = qx;
            py = qy;
        }
        pgxp_gte_push_sxy(px, py, v.sz3, v.sxy);
        if (!v.custom && shift == 12 && lo != 0 && on.tracking) {
            double zf = double(v.sum[2] >> 12);
            double k = double(v.num) / double(v.den);
            GteProjectionRecord r;
            r.x = float(zf * ofx / 65536.0 + double(v.mac1) * v.hs * k);
            r.y = float(zf * ofy / 65536.0 + double(v.mac2) * v.hs);
            r.z = float(zf);
            r.w = float(v.hs * 0.5);
            pgxp_gte_set_projection(&r);
        }
    }
    const s32 csx = s16(v.sxy), csy = s16(v.sxy >> 16);
    if (on.correction && csx >= -0x3FF && csx <= 0x3FE && csy >= -0x3FF && csy <= 0x3FE)
        gte_geometry_correction_note(csx, csy, v.X, v.Y);
}

// The notes of a command's vertices, in order. Without projection tracking (whose records
// go between the pushes) PGXP's pushes and the cache's entries are made inline, all pushes
// first: they touch disjoint state, so only the order within each matters. `pv` holds the whole
// notes, needed (and given) only for tracking or preserved projections.
static GTE_INLINE void rtp_precision_notes(const RtpVertices* pv, const RtpScreen& sc, int count,
                                           const RtpNoteSwitches& on, int shift, s32 lo, s32 ofx, s32 ofy) {
    if (on.tracking) {
        for (int i = 0; i < count; i++)
            rtp_precision_note(pv->v[i], on, shift, lo, ofx, ofy);
        return;
    }
    if (on.pgxp && on.preserve) {
        s32 px[3], py[3];
        for (int i = 0; i < count; i++) {
            const RtpNote& v = pv->v[i];
            px[i] = sc.px[i];
            py[i] = sc.py[i];
            s32 qx, qy;
            if (!v.custom &&
                pgxp_project_precise(v.sum[0], v.sum[1], v.sum[2], shift, v.ir1, v.ir2, v.sz3, v.hs, ofx, ofy,
                                     v.num, v.den, &qx, &qy) &&
                pgxp_ppp_accept(qx, qy, v.sxy)) {
                px[i] = qx;
                py[i] = qy;
            }
        }
        pgxp_internal::push_sxy_run(px, py, sc.z, sc.sxy, count);
    } else if (on.pgxp) {
        pgxp_internal::push_sxy_run(sc.px, sc.py, sc.z, sc.sxy, count);
    }
    if (on.correction && gte_geometry_noting()) {
        for (int i = 0; i < count; i++) {
            const s32 csx = s16(sc.sxy[i]), csy = s16(sc.sxy[i] >> 16);
            if (csx >= -0x3FF && csx <= 0x3FE && csy >= -0x3FF && csy <= 0x3FE)
                gte_geometry_note_entry(csx, csy, sc.X[i], sc.Y[i]);
        }
    }
}

// One vertex of RTPS/RTPT. Enhanced = false compiles the console arithmetic alone, for the
// common case that projection_plain() detects; both instances compute identical registers.
template <bool Enhanced>
static GTE_INLINE void rtp_vertex(GTEState* s, int vertex, bool last, u32 cmd, u32 site) {
    GteProjectionSettings& p = g_gte_projection;
    const GTEVec v = s->v[vertex];
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    const bool sandbox = Enhanced && gte_replay_sandbox_active();

    // Camera space; a render pose either offsets the translation or rotates the result.
    s64 sum[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        s64 t = s->tr[k];
        if (Enhanced && !p.render_rotate)
            t += p.render_view[k];
        sum[k] = gte_row(s, k + 1, t, &s->rt[3 * k], v.x, v.y, v.z);
    }
    if (Enhanced && p.render_rotate) {
        const s32* m = p.render_pose.m;
        s64 x = sum[0], y = sum[1], z = sum[2];
        for (int k = 0; k < 3; k++)
            sum[k] = ((x * m[3 * k] + y * m[3 * k + 1] + z * m[3 * k + 2]) >> 12) + s64(p.render_view[k]) * 0x1000;
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        gte_check_mac(s, k + 1, sum[k]);
        s->mac[k + 1] = s32(sum[k] >> shift);
    }
    gte_set_ir(s, 1, s->mac[1], lo);
    gte_set_ir(s, 2, s->mac[2], lo);
    s->ir[3] = s16(gte_clamp(s->mac[3], lo, 0x7FFF));
    const s32 z = s32(sum[2] >> 12);
    if (z < -0x8000 || z > 0x7FFF)
        s->flag |= 1u << 22;

    // Depth FIFO and division.
    s->sz[0] = s->sz[1];
    s->sz[1] = s->sz[2];
    s->sz[2] = s->sz[3];
    if (z < 0 || z > 0xFFFF)
        s->flag |= GTE_FLAG_SZ3_OTZ;
    const u32 sz3 = u32(gte_clamp(z, 0, 0xFFFF));
    s->sz[3] = u16(sz3);
    const u32 hs = Enhanced ? gte_scaled_h(s->h) : s->h;
    const u32 n = divide(s, hs, sz3);

    s64 x = s64(s->ir[1]) * n;
    s64 num = 1, den = 1;
    bool custom = false;
    s64 X, Y;
    if constexpr (Enhanced) {
        if (p.ws_xnum != p.ws_xden || p.ws_dome_on)
            widescreen_x(p, &x, s32(sz3), site, sandbox, &num, &den);
        if (!sandbox && p.dome_probe_on && s32(sz3) >= p.dome_probe_thr)
            dome_probe_note(p, site, sz3);
        const GteRenderPose& pose = p.render_pose;
        custom = pose.custom_projection != 0 && sz3 != 0;
        if (custom) {
            X = s64(s->ir[1]) * pose.custom_gain_x / s64(sz3);
            Y = s64(s->ir[2]) * pose.custom_gain_y / s64(sz3);
            if (pose.custom_divisor != 0) {
                X = X * hs / pose.custom_divisor;
                Y = Y * hs / pose.custom_divisor;
            }
            X += s64(s->ofx) + pose.custom_offset_x;
            Y += s64(s->ofy) + pose.custom_offset_y;
        }
    }

    // Screen position, 16.16.
    if (!custom) {
        X = x + s->ofx;
        Y = s64(s->ir[2]) * n + s->ofy;
    }
    gte_check_mac0(s, X);
    gte_check_mac0(s, Y);
    const s64 sx = X >> 16, sy = Y >> 16;
    const s32 csx = gte_clamp(sx, -0x400, 0x3FF), csy = gte_clamp(sy, -0x400, 0x3FF);
    if (csx != sx)
        s->flag |= GTE_FLAG_SX2;
    if (csy != sy)
        s->flag |= GTE_FLAG_SY2;
    s->sxy[0] = s->sxy[1];
    s->sxy[1] = s->sxy[2];
    s->sxy[2] = s->sxyp = u32(csy) << 16 | u32(csx & 0xFFFF);

    // Precise vertices, projection tracking and the geometry-correction cache.
    if (Enhanced && !sandbox)
        rtp_precision_note({{sum[0], sum[1], sum[2]}, X, Y, s->mac[1], s->mac[2], s->ir[1], s->ir[2], sz3, hs,
                            s->sxy[2], num, den, custom},
                           note_switches(), shift, lo, s->ofx, s->ofy);

    if (last) {
        s64 m0 = s64(n) * s->dqa + s->dqb;
        gte_check_mac0(s, m0);
        s->mac[0] = s32(m0);
        s32 i0 = s32(m0 >> 12);
        if (i0 < 0 || i0 > 0x1000)
            s->flag |= GTE_FLAG_IR0;
        s->ir[0] = s16(gte_clamp(i0, 0, 0x1000));
    }
}

void gte_rtps_internal(GTEState* s, int vertex, bool last, u32 cmd, u32 site) {
    if (projection_plain())
        rtp_vertex<false>(s, vertex, last, cmd, site);
    else
        rtp_vertex<true>(s, vertex, last, cmd, site);
}

// What the console arithmetic of RTPS/RTPT reads, from a record or straight from the
// backing words (with the unpack's truncations), and what it produces.
struct RtpRecordIn {
    const GTEState* s;
    s64 m(int k) const { return s->rt[k]; }
    s64 t(int k) const { return s->tr[k]; }
    s64 v(int i, int j) const { return j == 0 ? s->v[i].x : j == 1 ? s->v[i].y : s->v[i].z; }
    u32 h() const { return s->h; }
    s64 ofx() const { return s->ofx; }
    s64 ofy() const { return s->ofy; }
    s64 dqa() const { return s->dqa; }
    s64 dqb() const { return s->dqb; }
    u32 sz(int k) const { return s->sz[k]; }
    u32 sxy(int k) const { return s->sxy[k]; }
};

// Rotation words hold i16 pairs, first entry in the low half.
struct RtpWordsIn {
    const u32* d;
    const u32* c;
    s64 m(int k) const { return k < 8 ? s16(c[k >> 1] >> (k & 1) * 16) : s16(c[4]); }
    s64 t(int k) const { return s32(c[5 + k]); }
    s64 v(int i, int j) const { return j == 2 ? s16(d[2 * i + 1]) : s16(d[2 * i] >> j * 16); }
    u32 h() const { return u16(c[26]); }
    s64 ofx() const { return s32(c[24]); }
    s64 ofy() const { return s32(c[25]); }
    s64 dqa() const { return s16(c[27]); }
    s64 dqb() const { return s32(c[28]); }
    u32 sz(int k) const { return u16(d[16 + k]); }
    u32 sxy(int k) const { return d[12 + k]; }
};

struct RtpOut {
    u32 sz[4], sxy[3];
    s32 mac[4], ir[4];
    u32 flag;
};

// The console arithmetic alone, for a translation under 2^30 in magnitude: no row leaves
// the 44-bit range, so the rows need no checks, and everything stays in registers with the
// flags gathered in a local. Gives exactly what rtp_vertex<false> gives.
// Each vertex's values are kept for the precision notes: all of them in `pv`, what every note
// reads in `sc`; in `ps` what the frame-generation sources keep.
template <int Count, int Shift, s32 Lo, class In>
static GTE_INLINE void rtp_kernel(const In& in, RtpOut& o, RtpVertices* pv, RtpScreen* sc, RtpSources* ps) {
    const s64 t1 = in.t(0) * 0x1000, t2 = in.t(1) * 0x1000, t3 = in.t(2) * 0x1000;
    u32 flag = 0;
    s32 mac1[Count], mac2[Count], mac3[Count], ir1[Count], ir2[Count], ir3[Count];
    u32 z[Count], n[Count], sxy[Count];
    // In three passes over the vertices, so that their long division chains overlap.
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) {
        const s64 vx = in.v(i, 0), vy = in.v(i, 1), vz = in.v(i, 2);
        const s64 s1 = t1 + in.m(0) * vx + in.m(1) * vy + in.m(2) * vz;
        const s64 s2 = t2 + in.m(3) * vx + in.m(4) * vy + in.m(5) * vz;
        const s64 s3 = t3 + in.m(6) * vx + in.m(7) * vy + in.m(8) * vz;
        mac1[i] = s32(s1 >> Shift);
        mac2[i] = s32(s2 >> Shift);
        mac3[i] = s32(s3 >> Shift);
        ir1[i] = gte_saturate(mac1[i], Lo, 0x7FFF, flag, 1u << 24);
        ir2[i] = gte_saturate(mac2[i], Lo, 0x7FFF, flag, 1u << 23);
        ir3[i] = gte_saturate(mac3[i], Lo, 0x7FFF, flag, 0);
        const s32 depth = s32(s3 >> 12);
        if (__builtin_expect(u32(depth + 0x8000) > 0xFFFF, 0))
            flag |= 1u << 22;
        z[i] = u32(gte_saturate(depth, 0, 0xFFFF, flag, GTE_FLAG_SZ3_OTZ));
        if (pv)
            pv->v[i] = {{s1, s2, s3}, 0, 0, mac1[i], mac2[i], ir1[i], ir2[i], z[i], in.h(), 0, 1, 1, false};
        if (ps) {
            ps->v[i] = {s16(vx), s16(vy), s16(vz)};
            ps->pos[i][0] = s32(s1 >> 12);
            ps->pos[i][1] = s32(s2 >> 12);
            ps->pos[i][2] = depth;
        }
    }
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++)
        n[i] = gte_unr_divide(flag, in.h(), z[i]);
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) {
        const s64 X = s64(ir1[i]) * n[i] + in.ofx(), Y = s64(ir2[i]) * n[i] + in.ofy();
        gte_mac0_flags(flag, X);
        gte_mac0_flags(flag, Y);
        const s32 sx = gte_saturate(s32(X >> 16), -0x400, 0x3FF, flag, GTE_FLAG_SX2);
        const s32 sy = gte_saturate(s32(Y >> 16), -0x400, 0x3FF, flag, GTE_FLAG_SY2);
        sxy[i] = u32(sy) << 16 | u32(sx & 0xFFFF);
        if (pv) {
            pv->v[i].X = X;
            pv->v[i].Y = Y;
            pv->v[i].sxy = sxy[i];
        }
        if (sc) {
            sc->px[i] = gte_clamp(X, -0x10000000, 0x0FFFFFFF);
            sc->py[i] = gte_clamp(Y, -0x10000000, 0x0FFFFFFF);
            sc->z[i] = z[i];
            sc->sxy[i] = sxy[i];
            sc->X[i] = X;
            sc->Y[i] = Y;
        }
        if (ps)
            ps->sxy[i] = sxy[i];
    }
    // The depth and screen FIFOs after Count pushes.
    const u32 sz_all[7] = {0, in.sz(1), in.sz(2), in.sz(3), z[0], z[Count > 1 ? 1 : 0], z[Count - 1]};
    const u32 sxy_all[6] = {0, in.sxy(1), in.sxy(2), sxy[0], sxy[Count > 1 ? 1 : 0], sxy[Count - 1]};
    for (int k = 0; k < 4; k++)
        o.sz[k] = sz_all[k + Count];
    for (int k = 0; k < 3; k++)
        o.sxy[k] = sxy_all[k + Count];
    const int last = Count - 1;
    o.mac[1] = mac1[last];
    o.mac[2] = mac2[last];
    o.mac[3] = mac3[last];
    o.ir[1] = ir1[last];
    o.ir[2] = ir2[last];
    o.ir[3] = ir3[last];
    const s64 m0 = s64(n[last]) * in.dqa() + in.dqb();
    gte_mac0_flags(flag, m0);
    o.mac[0] = s32(m0);
    o.ir[0] = gte_saturate(s32(m0 >> 12), 0, 0x1000, flag, GTE_FLAG_IR0);
    o.flag = flag & GTE_FLAG_ERROR_MASK ? flag | GTE_FLAG_ERROR : flag;
}

template <class In>
static GTE_INLINE void rtp_kernel(const In& in, RtpOut& o, u32 cmd, RtpVertices* pv, RtpScreen* sc = nullptr,
                                  RtpSources* ps = nullptr) {
    if (gte_cmd_op(cmd) == 0x30)
        gte_with_shift_lo(cmd, [&]<int Shift, s32 Lo>() __attribute__((always_inline)) {
            rtp_kernel<3, Shift, Lo>(in, o, pv, sc, ps);
        });
    else
        gte_with_shift_lo(cmd, [&]<int Shift, s32 Lo>() __attribute__((always_inline)) {
            rtp_kernel<1, Shift, Lo>(in, o, pv, sc, ps);
        });
}

static void rtp_plain_small(GTEState* s, u32 cmd) {
    const RtpRecordIn in{s};
    RtpOut o;
    rtp_kernel(in, o, cmd, nullptr);
    for (int k = 0; k < 4; k++) {
        s->sz[k] = u16(o.sz[k]);
        s->mac[k] = o.mac[k];
        s->ir[k] = s16(o.ir[k]);
    }
    for (int k = 0; k < 3; k++)
        s->sxy[k] = o.sxy[k];
    s->sxyp = o.sxy[2];
    s->flag = o.flag;
}

// The kernel on the backing words for Count vertices (RTPT 3, RTPS 1; 0: the command's), with
// the precision services' notes of its vertices in order when Precise, when Sources the
// frame-generation sources of the vertices from call site `site` (state of their own), the
// end-of-command note and the write-back. A constant count unrolls the notes' loops.
template <bool Precise, bool Sources, int Count>
static GTE_INLINE void rtp_on_cpu(CPUState* cpu, u32 cmd, u32 site, RtpNoteSwitches on) {
    const RtpWordsIn in{cpu->gte_data, cpu->gte_ctrl};
    RtpOut o;
    RtpVertices pv;
    RtpScreen sc;
    RtpSources ps;
    RtpVertices* const pvp = Precise && (on.tracking || on.preserve) ? &pv : nullptr;
    if constexpr (Count == 0)
        rtp_kernel(in, o, cmd, pvp, Precise ? &sc : nullptr, Sources ? &ps : nullptr);
    else
        gte_with_shift_lo(cmd, [&]<int Shift, s32 Lo>() __attribute__((always_inline)) {
            rtp_kernel<Count, Shift, Lo>(in, o, pvp, Precise ? &sc : nullptr, Sources ? &ps : nullptr);
        });
    static_assert(Count != 0 || (!Precise && !Sources), "the notes need the count");
    constexpr int count = Count;
    if constexpr (Precise)
        rtp_precision_notes(&pv, sc, count, on, gte_cmd_shift(cmd), gte_cmd_lo(cmd), s32(in.ofx()), s32(in.ofy()));
    if constexpr (Sources)
        fgsrc_note_run(ps.sxy, site, ps.v, ps.pos, s32(in.h()), count);
    gte_note_op_end(cmd & 0x3F);
    GTEState s;
    for (int k = 0; k < 4; k++) {
        s.mac[k] = o.mac[k];
        s.ir[k] = s16(o.ir[k]);
    }
    for (int k = 0; k < 3; k++)
        s.sxy[k] = o.sxy[k];
    s.sxyp = o.sxy[2];
    s.flag = o.flag;
    gte_write_groups<GTE_G_IR | GTE_G_SXY | GTE_G_MAC>(cpu, &s);
    // The depths are 16-bit already: written as words, without a trip through the record's
    // halfwords (whose repacking stalled the loads after it).
    for (int k = 0; k < 4; k++)
        cpu->gte_data[16 + k] = o.sz[k];
}

// One function per combination, so that each keeps its values in registers. Without notes the
// count only shapes the kernel, which the command's own dispatch unrolls.
template <bool Precise, bool Sources>
[[gnu::noinline]] static void rtp_noted_on_cpu(CPUState* cpu, u32 cmd, u32 site, RtpNoteSwitches on) {
    if constexpr (!Precise && !Sources)
        rtp_on_cpu<false, false, 0>(cpu, cmd, site, on);
    else if (gte_cmd_op(cmd) == 0x30)
        rtp_on_cpu<Precise, Sources, 3>(cpu, cmd, site, on);
    else
        rtp_on_cpu<Precise, Sources, 1>(cpu, cmd, site, on);
}

int gte_rtp_plain_on_cpu(CPUState* cpu, u32 cmd, int sources, u32 site) {
    const u32* c = cpu->gte_ctrl;
    if (!gte_fits30(s32(c[5])) || !gte_fits30(s32(c[6])) || !gte_fits30(s32(c[7])) || !projection_console())
        return 0;
    // Without a sandbox the precision services note every vertex, in order, as the
    // one-vertex-at-a-time path does; the registers are the console's either way.
    // The switches are read once: noting a vertex changes none of them. With none on there is
    // nothing to note.
    RtpNoteSwitches on{};
    if (precision_notes_wanted() && !gte_replay_sandbox_active())
        on = note_switches();
    const bool precise = on.pgxp || on.correction;
    if (precise && sources)
        rtp_noted_on_cpu<true, true>(cpu, cmd, site, on);
    else if (precise)
        rtp_noted_on_cpu<true, false>(cpu, cmd, site, on);
    else if (sources)
        rtp_noted_on_cpu<false, true>(cpu, cmd, site, on);
    else
        rtp_noted_on_cpu<false, false>(cpu, cmd, site, on);
    return 1;
}

void gte_rtp_command(GTEState* s, u32 cmd, u32 site) {
    s->flag = 0;
    const int count = gte_cmd_op(cmd) == 0x30 ? 3 : 1;
    const bool plain = projection_plain();
    if (plain && gte_fits30(s->tr)) {
        rtp_plain_small(s, cmd);
        return;
    } else if (plain) {
        for (int i = 0; i < count; i++)
            rtp_vertex<false>(s, i, i == count - 1, cmd, site);
    } else {
        for (int i = 0; i < count; i++)
            rtp_vertex<true>(s, i, i == count - 1, cmd, site);
    }
    gte_finish_flag(s);
}

void gte_rtps(GTEState* s, u32 cmd) { gte_rtp_command(s, (cmd & ~0x3Fu) | 0x01, 0); }
void gte_rtpt(GTEState* s, u32 cmd) { gte_rtp_command(s, (cmd & ~0x3Fu) | 0x30, 0); }

static void average_z(GTEState* s, s64 v) {
    gte_check_mac0(s, v);
    s->mac[0] = s32(v);
    if (v < 0) {
        s->flag |= GTE_FLAG_SZ3_OTZ;
        s->otz = 0;
    } else if ((v >> 12) > 0xFFFF) {
        s->flag |= GTE_FLAG_SZ3_OTZ;
        s->otz = 0xFFFF;
    } else {
        s->otz = u16(v >> 12);
    }
}

void gte_avsz3(GTEState* s, u32) {
    s->flag = 0;
    average_z(s, s64(s->zsf3) * (s64(s->sz[1]) + s->sz[2] + s->sz[3]));
    gte_finish_flag(s);
}

void gte_avsz4(GTEState* s, u32) {
    s->flag = 0;
    average_z(s, s64(s->zsf4) * (s64(s->sz[0]) + s->sz[1] + s->sz[2] + s->sz[3]));
    gte_finish_flag(s);
}

// MAC1-3 from three 64-bit values shifted and truncated; IR1-3 saturated. No MAC range flags.
static void set_mac_ir3(GTEState* s, const s64 v[3], int shift, s32 lo) {
    for (int k = 1; k <= 3; k++) {
        s->mac[k] = s32(v[k - 1] >> shift);
        gte_set_ir(s, k, s->mac[k], lo);
    }
}

void gte_op(GTEState* s, u32 cmd) {
    s->flag = 0;
    const s64 d1 = s->rt[0], d2 = s->rt[4], d3 = s->rt[8];
    const s64 i1 = s->ir[1], i2 = s->ir[2], i3 = s->ir[3];
    const s64 v[3] = {i3 * d2 - i2 * d3, i1 * d3 - i3 * d1, i2 * d1 - i1 * d2};
    set_mac_ir3(s, v, gte_cmd_shift(cmd), gte_cmd_lo(cmd));
    gte_finish_flag(s);
}

void gte_sqr(GTEState* s, u32 cmd) {
    s->flag = 0;
    const s64 v[3] = {s64(s->ir[1]) * s->ir[1], s64(s->ir[2]) * s->ir[2], s64(s->ir[3]) * s->ir[3]};
    set_mac_ir3(s, v, gte_cmd_shift(cmd), gte_cmd_lo(cmd));
    gte_finish_flag(s);
}

void gte_gpf(GTEState* s, u32 cmd) {
    s->flag = 0;
    const s64 i0 = s->ir[0];
    const s64 v[3] = {s->ir[1] * i0, s->ir[2] * i0, s->ir[3] * i0};
    set_mac_ir3(s, v, gte_cmd_shift(cmd), gte_cmd_lo(cmd));
    gte_push_colour(s);
    gte_finish_flag(s);
}

void gte_gpl(GTEState* s, u32 cmd) {
    s->flag = 0;
    const int shift = gte_cmd_shift(cmd);
    const s64 i0 = s->ir[0];
    s64 v[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        s64 base = s->mac[k + 1];
        v[k] = (shift ? base * 0x1000 : base) + s->ir[k + 1] * i0;
    }
    set_mac_ir3(s, v, shift, gte_cmd_lo(cmd));
    gte_push_colour(s);
    gte_finish_flag(s);
}

void gte_mvmva(GTEState* s, u32 cmd) {
    s->flag = 0;
    const u32 mx = (cmd >> 17) & 3, vsel = (cmd >> 15) & 3, cv = (cmd >> 13) & 3;
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    s16 reserved[9];
    const s16* m;
    if (mx == 0) {
        m = s->rt;
    } else if (mx == 1) {
        m = s->llm;
    } else if (mx == 2) {
        m = s->lcm;
    } else {
        const s16 r = s16(s->rgbc.r);
        const s16 rows[9] = {s16(-0x10 * r), s16(0x10 * r), s->ir[0], s->rt[2], s->rt[2], s->rt[2],
                             s->rt[4], s->rt[4], s->rt[4]};
        for (int i = 0; i < 9; i++)
            reserved[i] = rows[i];
        m = reserved;
    }
    const s16 vec[3] = {vsel == 3 ? s->ir[1] : s->v[vsel].x, vsel == 3 ? s->ir[2] : s->v[vsel].y,
                        vsel == 3 ? s->ir[3] : s->v[vsel].z};
    const s32 zero[3] = {0, 0, 0};
    const s32* t = cv == 0 ? s->tr : cv == 1 ? s->bk : cv == 2 ? s->fc : zero;

    if (cv != 2) {
        for (int k = 0; k < 3; k++)
            gte_store_mac_ir(s, k + 1, gte_row(s, k + 1, t[k], &m[3 * k], vec[0], vec[1], vec[2]), shift, lo);
    } else {
        // Far colour: the first column with FC only raises flags; the result omits both.
        for (int k = 0; k < 3; k++) {
            const s16* row = &m[3 * k];
            s64 first = s64(t[k]) * 0x1000 + s64(row[0]) * vec[0];
            gte_check_mac(s, k + 1, first);
            s64 shifted = gte_wrap44(first) >> shift;
            if (shifted < -0x8000 || shifted > 0x7FFF)
                s->flag |= 1u << (24 - k);
            s->mac[k + 1] = s32(gte_wrap44(s64(row[1]) * vec[1] + s64(row[2]) * vec[2]) >> shift);
            gte_set_ir(s, k + 1, s->mac[k + 1], lo);
        }
    }

    if (!gte_replay_sandbox_active()) {
        GteMvmvaRecord r;
        r.mx = mx;
        r.v = vsel;
        r.cv = cv;
        r.shift = u32(shift);
        for (int i = 0; i < 9; i++)
            r.m[i] = m[i];
        for (int k = 0; k < 3; k++) {
            r.vec[k] = vec[k];
            r.t[k] = s64(t[k]) * 0x1000;
            r.mac[k] = s->mac[k + 1];
            r.ir[k] = s->ir[k + 1];
        }
        gte_finish_flag(s);
        r.flag = s->flag;
        pgxp_gte_mvmva(&r);
    }
    gte_finish_flag(s);
}

} // namespace Corvane::GTE
