// Camera fit between two real frames: per view, pairs the source frame's vertices with the
// other frame's by identity, finds one rigid motion from the other frame to the source by
// random sampling of three pairs and refinement (closed-form absolute orientation with unit
// quaternions), checks it against the plausibility limits and marks every source vertex with
// how it moves. Caller: the real-frame plan (through fg_fit_pair) on the render thread.
// Temporary arrays live for one view; the result and the marks are the caller's.
#include "render/pipeline/fg_internal.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// A vertex of one view with an identity (order: its place in the gather, so that sorting
// keeps the first of equal points); after the gather, one distinct source point.
struct SrcPoint {
    uint32_t id;
    float x, y, z;
    float proj;
    uint32_t order;
    uint32_t key[3];  // float_key of x, y, z
};

// The pairs of one view in structure-of-arrays form: P (other frame), Q (source frame), the
// squared inlier tolerance at Q's depth and the source point's index.
struct Pairs {
    double* p[3];
    double* q[3];
    double* tol2;
    uint32_t* src;
    uint32_t count;
};

// Positions are ordered by unsigned keys: ascending floats, both zeros equal, every NaN equal
// to every other and above all numbers, so that sorting and duplicate removal stay well
// defined on any input.
inline uint32_t float_key(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    if ((bits & 0x7FFFFFFFu) > 0x7F800000u)
        return 0xFFFFFFFFu;
    if (bits == 0x80000000u)
        bits = 0;
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

SrcPoint make_point(uint32_t id, const float* pos, float proj, uint32_t order)
{
    return {id, pos[0], pos[1], pos[2], proj, order, {float_key(pos[0]), float_key(pos[1]), float_key(pos[2])}};
}

inline int point_cmp(const SrcPoint& a, const SrcPoint& b)
{
    if (a.id != b.id)
        return a.id < b.id ? -1 : 1;
    for (int c = 0; c < 3; c++)
        if (a.key[c] != b.key[c])
            return a.key[c] < b.key[c] ? -1 : 1;
    return 0;
}

inline bool same_point(const SrcPoint& a, const SrcPoint& b)
{
    return a.id == b.id && a.key[0] == b.key[0] && a.key[1] == b.key[1] && a.key[2] == b.key[2];
}

// Identity ascending (unsigned), then x, y, z ascending; equal points keep their gather order.
bool src_cmp(const SrcPoint& a, const SrcPoint& b)
{
    int c = point_cmp(a, b);
    return c ? c < 0 : a.order < b.order;
}

bool prim_has_source(const FgPrim& p) { return p.source_id[0] || p.source_id[1] || p.source_id[2]; }

constexpr uint32_t kRecent = 8192;   // slots of the gather's recent-vertex memory
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Scratch for gathering one list of one view (capacity: its vertices with identities): the
// distinct-looking vertices in gather order, their sort keys (identity above, place below),
// the radix sort's second buffer, each one's point after the sort, and the recent vertices.
struct GatherMem {
    SrcPoint* raw;
    uint64_t* keys;
    uint64_t* spare;
    uint32_t* raw_point;
    uint32_t* recent;
};

// Stable by identity, least significant byte first; a byte that all keys share costs no pass.
// Returns the buffer holding the sorted keys.
uint64_t* radix_by_id(uint64_t* keys, uint64_t* spare, uint32_t n)
{
    for (int shift = 32; shift < 64; shift += 8) {
        uint32_t counts[257] = {};
        for (uint32_t i = 0; i < n; i++)
            counts[((keys[i] >> shift) & 255) + 1]++;
        if (n && counts[((keys[0] >> shift) & 255) + 1] == n)
            continue;
        for (int b = 0; b < 256; b++)
            counts[b + 1] += counts[b];
        for (uint32_t i = 0; i < n; i++)
            spare[counts[(keys[i] >> shift) & 255]++] = keys[i];
        std::swap(keys, spare);
    }
    return keys;
}

uint32_t recent_slot(const SrcPoint& p)
{
    uint32_t h = p.id * 0x9E3779B1u ^ p.key[0] * 0x85EBCA77u ^ p.key[1] * 0xC2B2AE3Du ^ p.key[2] * 0x27D4EB2Fu;
    return (h ^ h >> 15) & (kRecent - 1);
}

// The gathered vertex of prev (its raw index in at) with the identity and the very position
// bits of vertex k of p; kNone when there is none.
inline uint32_t repeat_of(const FgPrim& prev, const uint32_t at[3], const FgPrim& p, int k)
{
    for (int j = 0; j < 3; j++)
        if (at[j] != kNone && prev.source_id[j] == p.source_id[k] && !std::memcmp(prev.pos[j], p.pos[k], 12))
            return at[j];
    return kNone;
}

// The distinct source points of one view in src_cmp order (exact duplicates removed, the
// first kept); map, when given, receives for each vertex in gather order its point's index.
// A vertex shared by neighbouring primitives usually repeats one of the previous primitive or
// a recent one exactly: such repeats are dropped as they come, which leaves the same points
// as sorting them would.
uint32_t gather(const FgPrimList* list, uint32_t key, SrcPoint* out, GatherMem mem, int32_t* map)
{
    std::memset(mem.recent, 0xFF, kRecent * sizeof(uint32_t));
    uint32_t n = 0, entries = 0;
    const FgPrim* prev = nullptr;
    uint32_t prev_at[3] = {kNone, kNone, kNone};
    for (uint32_t i = 0; i < list->count; i++) {
        const FgPrim& p = list->items[i];
        if (p.view_key != key)
            continue;
        uint32_t at[3] = {kNone, kNone, kNone};
        for (int k = 0; k < 3; k++) {
            if (!p.source_id[k])
                continue;
            uint32_t seen = prev ? repeat_of(*prev, prev_at, p, k) : kNone;
            if (seen == kNone) {
                SrcPoint pt = make_point(p.source_id[k], p.pos[k], p.proj[k], n);
                uint32_t slot = recent_slot(pt);
                seen = mem.recent[slot];
                if (seen == kNone || !same_point(mem.raw[seen], pt)) {
                    seen = n++;
                    mem.recent[slot] = seen;
                    mem.raw[seen] = pt;
                    mem.keys[seen] = (uint64_t)pt.id << 32 | seen;
                }
            }
            at[k] = seen;
            if (map)
                map[entries] = (int32_t)seen;
            entries++;
        }
        prev = &p;
        std::memcpy(prev_at, at, sizeof at);
    }
    const uint64_t* sorted = radix_by_id(mem.keys, mem.spare, n);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t end = i + 1;
        while (end < n && sorted[end] >> 32 == sorted[i] >> 32)
            end++;
        // one identity: order its points by position (most often one vertex), then drop exact
        // repeats
        SrcPoint* run = out + kept;
        bool one_point = true;
        for (uint32_t j = i; j < end; j++) {
            run[j - i] = mem.raw[(uint32_t)sorted[j]];
            one_point = one_point && same_point(run[0], run[j - i]);
        }
        if (!one_point)
            std::sort(run, run + (end - i), src_cmp);
        uint32_t first = kept;
        for (uint32_t j = 0; j < end - i; j++) {
            if (kept == first || !same_point(out[kept - 1], run[j]))
                out[kept++] = run[j];
            mem.raw_point[run[j].order] = kept - 1;
        }
        i = end;
    }
    if (map)
        for (uint32_t e = 0; e < entries; e++)
            map[e] = (int32_t)mem.raw_point[map[e]];
    return kept;
}

// Eigen-decomposition of a symmetric 4 x 4 matrix by cyclic Jacobi rotations; v receives the
// eigenvectors as columns, a's diagonal the eigenvalues.
void jacobi4(double a[4][4], double v[4][4])
{
    // Scaled to entries of at most 1 (eigenvectors do not change), so that the fixed stopping
    // threshold means the same for sums of any size.
    double scale = 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            v[i][j] = i == j;
            scale = std::max(scale, std::fabs(a[i][j]));
        }
    if (scale > 0 && std::isfinite(scale))
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                a[i][j] /= scale;
    for (int sweep = 0; sweep < 50; sweep++) {
        double off = 0;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                if (i != j)
                    off += a[i][j] * a[i][j];
        if (off < 1e-30)
            break;
        for (int p = 0; p < 3; p++)
            for (int q = p + 1; q < 4; q++) {
                double apq = a[p][q];
                if (std::fabs(apq) < 1e-300)
                    continue;
                double theta = (a[q][q] - a[p][p]) / (2 * apq);
                double t = (theta < 0 ? -1.0 : 1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 4; k++) {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 4; k++) {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 4; k++) {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
}

// The rigid motion (q w, x, y, z then t x, y, z) taking the selected P onto the selected Q.
int fit_rigid(const Pairs& pr, const uint32_t* index, uint32_t count, double out[7])
{
    double pc[3] = {0, 0, 0}, qc[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; i++)
        for (int k = 0; k < 3; k++) {
            pc[k] += pr.p[k][index[i]];
            qc[k] += pr.q[k][index[i]];
        }
    for (int k = 0; k < 3; k++) {
        pc[k] /= count;
        qc[k] /= count;
    }
    double s[3][3] = {};
    for (uint32_t i = 0; i < count; i++) {
        uint32_t j = index[i];
        double dp[3] = {pr.p[0][j] - pc[0], pr.p[1][j] - pc[1], pr.p[2][j] - pc[2]};
        double dq[3] = {pr.q[0][j] - qc[0], pr.q[1][j] - qc[1], pr.q[2][j] - qc[2]};
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                s[a][b] += dp[a] * dq[b];
    }
    double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2];
    double syx = s[1][0], syy = s[1][1], syz = s[1][2];
    double szx = s[2][0], szy = s[2][1], szz = s[2][2];
    double n[4][4] = {
        {sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
        {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
        {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
        {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz},
    };
    double v[4][4];
    jacobi4(n, v);
    int best = 0;
    for (int i = 1; i < 4; i++)
        if (n[i][i] > n[best][best])
            best = i;
    double q[4] = {v[0][best], v[1][best], v[2][best], v[3][best]};
    double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0))
        return 0;
    double sign = q[0] < 0 ? -1 : 1;
    for (int k = 0; k < 4; k++)
        q[k] = q[k] * sign / norm;
    double r[9];
    fg_quat_matrix(q, r);
    for (int k = 0; k < 4; k++)
        out[k] = q[k];
    for (int k = 0; k < 3; k++)
        out[4 + k] = qc[k] - (r[k * 3] * pc[0] + r[k * 3 + 1] * pc[1] + r[k * 3 + 2] * pc[2]);
    return 1;
}

// Whether pair i lies within its tolerance of the motion (r its rotation, m[4..6] the shift).
inline bool fits(const Pairs& pr, const double r[9], const double m[7], uint32_t i)
{
    double ex = r[0] * pr.p[0][i] + r[1] * pr.p[1][i] + r[2] * pr.p[2][i] + m[4] - pr.q[0][i];
    double ey = r[3] * pr.p[0][i] + r[4] * pr.p[1][i] + r[5] * pr.p[2][i] + m[5] - pr.q[1][i];
    double ez = r[6] * pr.p[0][i] + r[7] * pr.p[1][i] + r[8] * pr.p[2][i] + m[6] - pr.q[2][i];
    return ex * ex + ey * ey + ez * ez < pr.tol2[i];
}

// fits() for pairs i and i + 1 at once, as a two-bit mask (bit 0: pair i). Each lane does the
// scalar test's operations in its order, so the answers are the same.
inline int fits2(const Pairs& pr, const double r[9], const double m[7], uint32_t i)
{
    __m128d px = _mm_loadu_pd(pr.p[0] + i), py = _mm_loadu_pd(pr.p[1] + i), pz = _mm_loadu_pd(pr.p[2] + i);
    __m128d e[3];
    for (int k = 0; k < 3; k++) {
        __m128d a = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(r[3 * k]), px), _mm_mul_pd(_mm_set1_pd(r[3 * k + 1]), py));
        a = _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(_mm_set1_pd(r[3 * k + 2]), pz)), _mm_set1_pd(m[4 + k]));
        e[k] = _mm_sub_pd(a, _mm_loadu_pd(pr.q[k] + i));
    }
    __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(e[0], e[0]), _mm_mul_pd(e[1], e[1])), _mm_mul_pd(e[2], e[2]));
    return _mm_movemask_pd(_mm_cmplt_pd(d2, _mm_loadu_pd(pr.tol2 + i)));
}

// The inliers among pairs [i, end).
uint32_t count_range(const Pairs& pr, const double r[9], const double m[7], uint32_t i, uint32_t end)
{
    uint32_t in = 0;
    for (; i + 2 <= end; i += 2) {
        int f = fits2(pr, r, m, i);
        in += (uint32_t)(f & 1) + (uint32_t)(f >> 1);
    }
    if (i < end)
        in += fits(pr, r, m, i);
    return in;
}

// count_range four pairs at a time with AVX: each lane does the scalar test's operations in
// its order (multiplies and adds apart, never fused), so the count is the same.
__attribute__((target("avx"))) uint32_t count_range_avx(const Pairs& pr, const double r[9], const double m[7],
                                                         uint32_t i, uint32_t end)
{
    __m256d rr[9], mm[3];
    for (int k = 0; k < 9; k++)
        rr[k] = _mm256_set1_pd(r[k]);
    for (int k = 0; k < 3; k++)
        mm[k] = _mm256_set1_pd(m[4 + k]);
    uint32_t in = 0;
    for (; i + 4 <= end; i += 4) {
        __m256d px = _mm256_loadu_pd(pr.p[0] + i), py = _mm256_loadu_pd(pr.p[1] + i), pz = _mm256_loadu_pd(pr.p[2] + i);
        __m256d d2 = _mm256_setzero_pd();
        for (int k = 0; k < 3; k++) {
            __m256d a = _mm256_add_pd(_mm256_mul_pd(rr[3 * k], px), _mm256_mul_pd(rr[3 * k + 1], py));
            a = _mm256_add_pd(_mm256_add_pd(a, _mm256_mul_pd(rr[3 * k + 2], pz)), mm[k]);
            __m256d e = _mm256_sub_pd(a, _mm256_loadu_pd(pr.q[k] + i));
            d2 = k ? _mm256_add_pd(d2, _mm256_mul_pd(e, e)) : _mm256_mul_pd(e, e);
        }
        const int f = _mm256_movemask_pd(_mm256_cmp_pd(d2, _mm256_loadu_pd(pr.tol2 + i), _CMP_LT_OQ));
        in += (uint32_t)__builtin_popcount((unsigned)f);
    }
    return in + count_range(pr, r, m, i, end);
}

bool s_narrow_counts;

bool avx_usable(void)
{
    static const bool ok = __builtin_cpu_supports("avx");
    return ok && !s_narrow_counts;
}

// Counts the inliers of a motion; stops once the count can no longer exceed `beat` (the result
// is then at most beat).
uint32_t count_inliers(const Pairs& pr, const double m[7], uint32_t beat)
{
    double r[9];
    fg_quat_matrix(m, r);
    uint32_t n = 0;
    const uint32_t block = 512;
    const bool avx = avx_usable();
    for (uint32_t i0 = 0; i0 < pr.count; i0 += block) {
        uint32_t end = std::min(pr.count, i0 + block);
        n += avx ? count_range_avx(pr, r, m, i0, end) : count_range(pr, r, m, i0, end);
        if (n + (pr.count - end) <= beat)
            break;
    }
    return n;
}

// Marks the inliers of a motion; returns their number.
uint32_t classify(const Pairs& pr, const double m[7], uint8_t* inlier)
{
    double r[9];
    fg_quat_matrix(m, r);
    uint32_t n = 0, i = 0;
    for (; i + 2 <= pr.count; i += 2) {
        int f = fits2(pr, r, m, i);
        inlier[i] = (uint8_t)(f & 1);
        inlier[i + 1] = (uint8_t)(f >> 1);
        n += (uint32_t)(f & 1) + (uint32_t)(f >> 1);
    }
    if (i < pr.count) {
        inlier[i] = fits(pr, r, m, i);
        n += inlier[i];
    }
    return n;
}

// Median of the finite depths in 64 bins between their extremes; 0 when there are none.
double median_depth(const SrcPoint* pts, uint32_t n)
{
    double lo = 0, hi = 0;
    uint32_t finite = 0;
    for (uint32_t i = 0; i < n; i++) {
        double z = pts[i].z;
        if (!std::isfinite(z))
            continue;
        lo = finite ? std::min(lo, z) : z;
        hi = finite ? std::max(hi, z) : z;
        finite++;
    }
    if (!finite)
        return 0;
    if (hi == lo)
        return lo;
    uint32_t bins[64] = {};
    for (uint32_t i = 0; i < n; i++) {
        double z = pts[i].z;
        if (std::isfinite(z))
            bins[std::min(63, (int)((z - lo) / (hi - lo) * 63.999))]++;
    }
    uint32_t running = 0;
    int b = 0;
    for (; b < 63; b++) {
        running += bins[b];
        if (2 * (uint64_t)running >= finite)
            break;
    }
    return lo + (hi - lo) * (b + 0.5) / 64;
}

bool motion_finite(const double m[7])
{
    for (int k = 0; k < 7; k++)
        if (!std::isfinite(m[k]))
            return false;
    return true;
}

// Fits one view and, when it passes, marks its vertices. Returns the failure text, or null.
const char* fit_view(const FgPrimList* other, const FgPrimList* source, const FgCamParams* prm, FgCamView* view,
                     int view_index, FgVertexMark* marks)
{
    // every list's vertices bound the view's (no counting pass over the primitives)
    size_t n_oe = (size_t)other->count * 3, n_se = (size_t)source->count * 3;
    size_t most = std::max(n_oe, n_se);
    // one block: the gather scratch, both lists' points, the source map and the pairs
    size_t bytes = most * (sizeof(SrcPoint) + 2 * sizeof(uint64_t) + sizeof(uint32_t)) + kRecent * sizeof(uint32_t) +
                   n_oe * sizeof(SrcPoint) +
                   n_se * (sizeof(SrcPoint) + 7 * sizeof(double) + 4 * sizeof(uint32_t) + 1);
    char* mem = (char*)fg_alloc(bytes);
    if (!mem)
        return "out of memory";
    char* at = mem;
    auto carve = [&](size_t n, size_t size) {
        void* p = at;
        at += n * size;
        return p;
    };
    GatherMem gm;
    gm.keys = (uint64_t*)carve(most, 8);
    gm.spare = (uint64_t*)carve(most, 8);
    Pairs pr;
    for (int k = 0; k < 3; k++)
        pr.p[k] = (double*)carve(n_se, 8);
    for (int k = 0; k < 3; k++)
        pr.q[k] = (double*)carve(n_se, 8);
    pr.tol2 = (double*)carve(n_se, 8);
    gm.raw = (SrcPoint*)carve(most, sizeof(SrcPoint));
    SrcPoint* opts = (SrcPoint*)carve(n_oe, sizeof(SrcPoint));
    SrcPoint* spts = (SrcPoint*)carve(n_se, sizeof(SrcPoint));
    gm.raw_point = (uint32_t*)carve(most, 4);
    gm.recent = (uint32_t*)carve(kRecent, 4);
    int32_t* entry_point = (int32_t*)carve(n_se, 4);
    int32_t* pair_of = (int32_t*)carve(n_se, 4);
    pr.src = (uint32_t*)carve(n_se, 4);
    uint32_t* index = (uint32_t*)carve(n_se, 4);
    uint8_t* inlier = (uint8_t*)carve(n_se, 1);

    uint32_t n_other = gather(other, view->key, opts, gm, nullptr);
    uint32_t n_src = gather(source, view->key, spts, gm, entry_point);
    view->sources = n_src;

    // Pairing: both point lists are in identity order, so each identity's candidates are the
    // next run of the other list.
    uint32_t np = 0;
    const SrcPoint* run = opts;
    const SrcPoint* o_end = opts + n_other;
    for (uint32_t i = 0; i < n_src; i++) {
        const SrcPoint& s = spts[i];
        pair_of[i] = -1;
        while (run < o_end && run->id < s.id)
            run++;
        const SrcPoint* end = run;
        while (end < o_end && end->id == s.id)
            end++;
        if (run == end)
            continue;
        const SrcPoint* best = end - run == 1 ? run : nullptr;
        if (!best) {
            double d1 = INFINITY, d2 = INFINITY;
            for (const SrcPoint* c = run; c < end; c++) {
                double dx = (double)c->x - s.x, dy = (double)c->y - s.y, dz = (double)c->z - s.z;
                double d = dx * dx + dy * dy + dz * dz;
                if (d < d1) {
                    d2 = d1;
                    d1 = d;
                    best = c;
                } else if (d < d2) {
                    d2 = d;
                }
            }
            if (best && !(d1 <= 0.25 * d2))
                best = nullptr;
        }
        if (!best)
            continue;
        pr.p[0][np] = best->x;
        pr.p[1][np] = best->y;
        pr.p[2][np] = best->z;
        pr.q[0][np] = s.x;
        pr.q[1][np] = s.y;
        pr.q[2][np] = s.z;
        double qz = std::fabs((double)s.z), h = s.proj;
        double tol = (qz > 1 ? qz : 1) * (double)prm->inlier_px / (h > 1 ? h : 1);
        pr.tol2[np] = tol * tol;
        pr.src[np] = i;
        pair_of[i] = (int32_t)np;
        np++;
    }
    pr.count = np;
    view->pairs = np;

    const char* why = nullptr;
    double best_m[7] = {1, 0, 0, 0, 0, 0, 0};
    if (np < prm->min_pairs)
        why = "few pairs";
    else if (prm->iterations < 1 || np == 0)
        why = "no consistent camera";
    if (!why) {
        uint32_t s = np ^ 0x9e3779b9u;
        uint32_t best_n = 0;
        for (int32_t it = 0; it < prm->iterations; it++) {
            uint32_t s1 = 1664525u * s + 1013904223u;
            uint32_t s2 = 1664525u * s1 + 1013904223u;
            uint32_t s3 = 1664525u * s2 + 1013904223u;
            s = s3;
            uint32_t pick[3] = {(s1 >> 8) % np, (s2 >> 8) % np, (s3 >> 8) % np};
            if (pick[0] == pick[1] || pick[0] == pick[2] || pick[1] == pick[2])
                continue;
            double m[7];
            if (!fit_rigid(pr, pick, 3, m))
                continue;
            uint32_t n = count_inliers(pr, m, best_n);
            if (n > best_n) {
                best_n = n;
                std::memcpy(best_m, m, sizeof m);
            }
        }
        if (best_n < 3)
            why = "no consistent camera";
    }
    if (!why) {
        for (int round = 0; round < 2; round++) {
            uint32_t n = classify(pr, best_m, inlier);
            if (n <= 2)
                continue;
            uint32_t k = 0;
            for (uint32_t i = 0; i < np; i++)
                if (inlier[i])
                    index[k++] = i;
            double m[7];
            if (fit_rigid(pr, index, k, m))
                std::memcpy(best_m, m, sizeof m);
        }
        view->inliers = classify(pr, best_m, inlier);
        double median = median_depth(spts, n_src);
        double angle = 2 * std::acos(std::min(std::fabs(best_m[0]), 1.0));
        double shift = std::sqrt(best_m[4] * best_m[4] + best_m[5] * best_m[5] + best_m[6] * best_m[6]);
        if (!motion_finite(best_m))
            why = "no consistent camera";
        else if (view->inliers < np * (double)prm->min_share || view->inliers < prm->min_pairs)
            why = "few inliers";
        else if (angle > prm->max_turn)
            why = "camera turned too far";
        else if (median > 0 && shift > median * prm->max_shift)
            why = "camera moved too far";
    }
    if (!why) {
        view->ok = 1;
        std::memcpy(view->q, best_m, sizeof view->q);
        std::memcpy(view->t, best_m + 4, sizeof view->t);
        // the vertices in gather order again: entry_point names each one's point
        uint32_t entry = 0;
        for (uint32_t i = 0; i < source->count; i++) {
            const FgPrim& p = source->items[i];
            if (p.view_key != view->key)
                continue;
            for (int k = 0; k < 3; k++) {
                if (!p.source_id[k])
                    continue;
                FgVertexMark& mk = marks[i * 3 + k];
                mk.kind = FG_MARK_CAMERA;
                mk.view = (int8_t)view_index;
                int32_t j = pair_of[entry_point[entry++]];
                if (j < 0)
                    continue;
                mk.paired = 1;
                if (inlier[j])
                    continue;
                double lim = std::fabs((double)p.pos[k][2]) * prm->object_tol + 1;
                double d2 = 0;
                for (int c = 0; c < 3; c++)
                    d2 += (pr.p[c][j] - p.pos[k][c]) * (pr.p[c][j] - p.pos[k][c]);
                if (d2 <= lim * lim) {
                    mk.kind = FG_MARK_OBJECT;
                    for (int c = 0; c < 3; c++)
                        mk.partner[c] = (float)pr.p[c][j];
                }
            }
        }
    }
    fg_free(mem);
    return why;
}

void clear_marks(FgVertexMark* marks, uint32_t count)
{
    for (uint32_t i = 0; i < count * 3; i++)
        marks[i] = {FG_MARK_UNCHANGED, -1, 0, {0, 0, 0}};
}

// Vertices of an object primitive that were not paired, and vertices without an identity in
// partly marked primitives, move like their neighbours.
void complete_marks(const FgPrimList* source, FgVertexMark* marks)
{
    for (uint32_t i = 0; i < source->count; i++) {
        FgVertexMark* m = marks + i * 3;
        if (m[0].kind == FG_MARK_OBJECT || m[1].kind == FG_MARK_OBJECT || m[2].kind == FG_MARK_OBJECT)
            for (int k = 0; k < 3; k++)
                if (m[k].kind == FG_MARK_CAMERA && !m[k].paired)
                    m[k].kind = FG_MARK_NEIGHBOUR;
        int marked = (m[0].kind != 0) + (m[1].kind != 0) + (m[2].kind != 0);
        if (marked == 0 || marked == 3)
            continue;
        int8_t view = m[2].view >= 0 ? m[2].view : m[1].view >= 0 ? m[1].view : m[0].view;
        for (int k = 0; k < 3; k++)
            if (!m[k].kind && !source->items[i].source_id[k]) {
                m[k].kind = FG_MARK_NEIGHBOUR;
                m[k].view = view;
            }
    }
}

} // namespace

void fg_cam_fit_narrow_counts(int on) { s_narrow_counts = on != 0; }

void fg_cam_defaults(FgCamParams* params)
{
    params->iterations = 64;
    params->inlier_px = 1.0f;
    params->min_share = 0.5f;
    params->min_pairs = 24;
    params->max_turn = 0.35f;
    params->max_shift = 0.5f;
    params->object_tol = 0.25f;
    params->allow_partial = 0;
    params->freeze_small_views = 0;
}

int fg_cam_fit(const FgPrimList* other, const FgPrimList* source, const FgCamParams* params, FgCamFit* out,
               FgVertexMark* marks)
{
    static const FgPrimList s_empty = {nullptr, 0, 0};
    if (!out)
        return 0;
    FgCamParams defaults;
    if (!params) {
        fg_cam_defaults(&defaults);
        params = &defaults;
    }
    other = other ? other : &s_empty;
    source = source ? source : &s_empty;
    std::memset(out, 0, sizeof *out);
    out->freeze_small_views = params->freeze_small_views;
    out->prim_count = source->count;
    if (source->count && !marks) {
        out->reason = "out of memory";
        return 0;
    }
    clear_marks(marks, source->count);
    if (!source->count) {
        out->reason = "no projections";
        return 0;
    }

    uint32_t with_sources[4] = {};
    for (uint32_t i = 0; i < source->count; i++) {
        const FgPrim& p = source->items[i];
        if (!prim_has_source(p))
            continue;
        uint32_t v = 0;
        while (v < out->view_count && out->views[v].key != p.view_key)
            v++;
        if (v == out->view_count) {
            if (v == 4) {
                out->reason = "too many views";
                return 0;
            }
            out->view_count++;
            out->views[v].key = p.view_key;
            std::memcpy(out->views[v].area, p.area, sizeof p.area);
        }
        with_sources[v]++;
    }
    if (!out->view_count) {
        out->reason = "no projections";
        return 0;
    }

    bool significant_failed = false, any_ok = false;
    for (uint32_t v = 0; v < out->view_count; v++) {
        FgCamView* view = &out->views[v];
        view->reason = fit_view(other, source, params, view, (int)v, marks);
        any_ok |= view->ok != 0;
        if (view->reason && with_sources[v] >= params->min_pairs) {
            if (!significant_failed)
                out->reason = view->reason;
            significant_failed = true;
        }
    }
    if (significant_failed && (!params->allow_partial || !any_ok)) {
        clear_marks(marks, source->count);
        return 0;
    }
    if (params->allow_partial)
        for (uint32_t i = 0; i < source->count * 3; i++)
            if (marks[i].view >= 0 && !out->views[marks[i].view].ok)
                marks[i] = {FG_MARK_UNCHANGED, -1, 0, {0, 0, 0}};
    out->ok = 1;
    complete_marks(source, marks);
    for (uint32_t i = 0; i < source->count * 3; i++) {
        switch (marks[i].kind) {
        case FG_MARK_CAMERA: out->marked_camera++; break;
        case FG_MARK_OBJECT: out->marked_object++; break;
        case FG_MARK_NEIGHBOUR: out->marked_neighbour++; break;
        default: out->marked_unchanged++; break;
        }
    }
    return 1;
}
