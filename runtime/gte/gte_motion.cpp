// Motion sets: guest-memory values tracked per frame under an identity, matched with the
// previous frame's, judged continuous or not, and written back blended for an in-between
// frame; matrices blend by quaternion slerp. Guest memory is reached through the mod memory
// accessors. Called by frame generation; emulation thread only. Owns nothing global.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mods/runtime/mod_memory.h"
#include "runtime/gte/gte_motion.h"

namespace {

// Two entry buffers take turns as the current and the previous frame. Begin flips them, track
// reads guest memory into the current one, prepare sorts both and pairs entries that share
// address, type and tag, and apply or blend_at mixes a pair at a fraction. Pairs hold indices into
// the sorted buffers, so tracking after a prepare drops them until the next prepare. Apply
// overwrites guest memory but not the set, so it can run again with another fraction. Rotations
// close to orthonormal blend as quaternions, other matrices entry by entry.
constexpr double k_pi = 3.14159265358979323846;

struct MotionEntry {
    u32 address, tag, order;
    u8 type;
    s32 values[12];
};
// Three u32, the type byte with three bytes of padding, and twelve s32: 12 + 4 + 48.
static_assert(sizeof(MotionEntry) == 64, "a motion entry is 64 bytes");

struct Pair {
    u32 previous, current;
};

} // namespace

// `current` selects a buffer in the two-element arrays and `current ^ 1` is the other frame's.
// `sorted` means both sorted and merged, so `count` may shrink when it is set.
struct MotionSet {
    u32 capacity;
    MotionEntry* entries[2];
    u32 count[2];
    s32 frame[2];
    u32 valid[2];
    u32 sorted[2];
    u32 current;
    u32 previous_valid;
    Pair* pairs;
    u32 pair_count;
    u32 frame_delta;
};

namespace {

double round_away(double v) { return std::round(v); } // halves away from zero

// The difference is taken in double, so distant s32 values cannot overflow. A half rounds away
// from zero: -3 to 0 at 0.5 is -1.5, stored as -2.
s32 lerp_int(s32 a, s32 b, double f) { return s32(round_away((double(b) - a) * f + a)); }

struct Quat {
    double w, x, y, z;
};

// Entries are scaled so that 4096 is 1.0. Row lengths may be off by 4% (163.84 of 4096), and dot
// products of two rows by 4% of 4096 squared (671088.64).
bool orthonormal(const s16 m[9])
{
    for (int r = 0; r < 3; r++) {
        const double len = std::sqrt(double(m[3 * r]) * m[3 * r] + double(m[3 * r + 1]) * m[3 * r + 1] +
                                     double(m[3 * r + 2]) * m[3 * r + 2]);
        if (!(std::fabs(len - 4096.0) <= 163.84))
            return false;
    }
    for (int a = 0; a < 3; a++)
        for (int b = a + 1; b < 3; b++) {
            const double dot = double(m[3 * a]) * m[3 * b] + double(m[3 * a + 1]) * m[3 * b + 1] +
                               double(m[3 * a + 2]) * m[3 * b + 2];
            if (!(std::fabs(dot) <= 671088.64))
                return false;
        }
    return true;
}

// A negative determinant means the matrix mirrors. Integer arithmetic keeps the sign exact, since
// products of three s16 fit easily in s64; zero counts as proper.
bool improper(const s16 m[9])
{
    const s64 det = s64(m[0]) * (s64(m[4]) * m[8] - s64(m[5]) * m[7]) -
                    s64(m[1]) * (s64(m[3]) * m[8] - s64(m[5]) * m[6]) +
                    s64(m[2]) * (s64(m[3]) * m[7] - s64(m[4]) * m[6]);
    return det < 0;
}

// Unit quaternion of a rotation (third row negated first when improper).
Quat to_quat(const s16 in[9], bool negate_third)
{
    double r[9];
    for (int i = 0; i < 9; i++)
        r[i] = (negate_third && i >= 6 ? -in[i] : in[i]) / 4096.0;
    const double tr = r[0] + r[4] + r[8];
    Quat q;
    // The branches pick a component that is large enough to divide by. Identity has trace 3, so s
    // is 4 and w is 1; a half turn about z has diagonal -1, -1, 1 and trace -1, so it takes the
    // last branch, where s is 4 and z is 1.
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q = {0.25 * s, (r[7] - r[5]) / s, (r[2] - r[6]) / s, (r[3] - r[1]) / s};
    } else if (r[0] > r[4] && r[0] > r[8]) {
        const double s = std::sqrt(1.0 + r[0] - r[4] - r[8]) * 2;
        q = {(r[7] - r[5]) / s, 0.25 * s, (r[1] + r[3]) / s, (r[2] + r[6]) / s};
    } else if (r[4] > r[8]) {
        const double s = std::sqrt(1.0 + r[4] - r[0] - r[8]) * 2;
        q = {(r[2] - r[6]) / s, (r[1] + r[3]) / s, 0.25 * s, (r[5] + r[7]) / s};
    } else {
        const double s = std::sqrt(1.0 + r[8] - r[0] - r[4]) * 2;
        q = {(r[3] - r[1]) / s, (r[2] + r[6]) / s, (r[5] + r[7]) / s, 0.25 * s};
    }
    // The input is orthonormal only within a tolerance, so the raw quaternion need not have unit
    // length.
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// Clamping comes before the cast because converting an out-of-range double to s16 is undefined.
s16 to_entry(double v)
{
    return s16(round_away(std::clamp(v * 4096.0, -32768.0, 32767.0)));
}

void from_quat(Quat q, s16 out[9])
{
    // The linear weights used for tiny angles do not preserve length, so the blended quaternion is
    // normalised before its matrix is built.
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 9; i++)
        out[i] = to_entry(r[i]);
}

// The rotation angle between two orthonormal matrices: 2 pi for a proper against an
// improper one, else twice the half-angle of their quaternions.
double rotation_angle(const s16 a[9], const s16 b[9], Quat* qa, Quat* qb, int* improper_count)
{
    const bool ia = improper(a), ib = improper(b);
    *improper_count = ia + ib;
    // This return leaves qa and qb unwritten, so a caller must check the count before using them.
    if (*improper_count == 1)
        return 2 * k_pi;
    *qa = to_quat(a, ia);
    *qb = to_quat(b, ib);
    const double d = qa->w * qb->w + qa->x * qb->x + qa->y * qb->y + qa->z * qb->z;
    // q and -q are the same rotation, hence the absolute value; min keeps a rounded dot product
    // just above 1 from turning acos into NaN. A dot of cos 45 degrees gives 90 degrees.
    return 2 * std::acos(std::min(1.0, std::fabs(d)));
}

// 4096 is 1.0, so one entry that moves by more than that rejects the pair.
bool entries_close(const s16 a[9], const s16 b[9])
{
    for (int i = 0; i < 9; i++)
        if (std::abs(int(a[i]) - int(b[i])) > 4096)
            return false;
    return true;
}

// On failure `out` receives b's rotation, so the caller still has a usable current value.
bool blend_rotation(const s16 a[9], const s16 b[9], double f, double max_angle, s16 out[9])
{
    if (orthonormal(a) && orthonormal(b)) {
        Quat qa, qb;
        int c;
        const double angle = rotation_angle(a, b, &qa, &qb, &c);
        // A mirrored matrix cannot turn into an unmirrored one, so that mix is refused. With
        // max_angle 0 the limit is pi, which the computed angle cannot meaningfully exceed.
        if (c == 1 || angle > (max_angle > 0 ? max_angle : k_pi))
            goto fail;
        double d = qa.w * qb.w + qa.x * qb.x + qa.y * qb.y + qa.z * qb.z;
        // Negating one quaternion keeps its rotation but makes the blend follow the shorter way
        // round.
        if (d < 0) {
            qb = {-qb.w, -qb.x, -qb.y, -qb.z};
            d = -d;
        }
        const double theta = std::acos(std::min(1.0, d));
        double wa = 1 - f, wb = f;
        // Near zero both sines vanish and the quotient loses its meaning, so the linear weights
        // stay. At theta 0.5 and f 0.5 both weights are about 0.516, slightly above one half.
        if (theta > 1e-6) {
            wa = std::sin((1 - f) * theta) / std::sin(theta);
            wb = std::sin(f * theta) / std::sin(theta);
        }
        from_quat({wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z}, out);
        // Both third rows were negated on the way into the quaternions; negating the result's
        // restores the mirroring.
        if (c == 2)
            for (int i = 6; i < 9; i++)
                out[i] = s16(-out[i]);
        return true;
    }
    // Reached when at least one matrix is not close to orthonormal, such as a scaled one. An
    // orthonormal pair that exceeds the angle limit does not get this second chance.
    if (entries_close(a, b)) {
        for (int i = 0; i < 9; i++)
            out[i] = s16(lerp_int(a[i], b[i], f));
        return true;
    }
fail:
    memcpy(out, b, 9 * sizeof(s16));
    return false;
}

// The rotation check of prepare: passes when the two rotations are at most `limit` apart.
bool rotation_close(const s16 a[9], const s16 b[9], double limit)
{
    if (orthonormal(a) && orthonormal(b)) {
        Quat qa, qb;
        int c;
        const double angle = rotation_angle(a, b, &qa, &qb, &c);
        if (!std::isnan(angle))
            return angle <= limit;
    }
    return entries_close(a, b);
}

// Signed distance from a to b along the shorter arc of the 0x1000 circle.
s32 arc(s32 a, s32 b)
{
    // The mask wraps the difference: 0xF00 to 0x100 gives 0x200, and the reverse gives 0xE00,
    // returned as -0x200. An exact half turn comes out as -0x800.
    const s32 d = (b - a) & 0xFFF;
    return d >= 0x800 ? d - 0x1000 : d;
}

int value_count(u8 type)
{
    switch (type) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_TRANSLATION: return 12;
    case PSX_MOTION_ROTATION: return 9;
    case PSX_MOTION_SCALAR: return 1;
    default: return 3;
    }
}

// Without a translation t stays zero, as v[9..11] are not read.
PSXMotionMatrix matrix_of(const s32* v, bool with_translation)
{
    PSXMotionMatrix m{};
    for (int i = 0; i < 9; i++)
        m.m[i] = s16(v[i]);
    if (with_translation)
        for (int k = 0; k < 3; k++)
            m.t[k] = v[9 + k];
    return m;
}

// The layout is nine rotation entries, then three translation words, for matrix types; vectors and
// scalars start at v[0]. A rotation entry also uses the full matrix read but discards the
// translation.
void read_values(u8 type, u32 address, s32* v)
{
    if (type == PSX_MOTION_MATRIX || type == PSX_MOTION_TRANSLATION || type == PSX_MOTION_ROTATION) {
        PSXMotionMatrix m;
        psx_motion_read_matrix(address, &m);
        for (int i = 0; i < 9; i++)
            v[i] = m.m[i];
        if (type != PSX_MOTION_ROTATION)
            for (int k = 0; k < 3; k++)
                v[9 + k] = m.t[k];
    } else if (type == PSX_MOTION_VEC32) {
        for (int k = 0; k < 3; k++)
            v[k] = s32(psx_mod_read_word(address + 4 * k));
    } else if (type == PSX_MOTION_SCALAR) {
        v[0] = s32(psx_mod_read_word(address));
    } else {
        // Halves are sign-extended, angles included. Angles may therefore be negative here; arc
        // and the final mask bring them back to 12 bits.
        for (int k = 0; k < 3; k++)
            v[k] = s16(psx_mod_read_half(address + 2 * k));
    }
}

// The blend of a pair's values at f, in the entry's value layout; 1 when it blended.
int blend_values(u8 type, const s32* a, const s32* b, double f, s32* out)
{
    int blended = 1;
    if (type == PSX_MOTION_MATRIX || type == PSX_MOTION_ROTATION) {
        const PSXMotionMatrix ma = matrix_of(a, type == PSX_MOTION_MATRIX), mb = matrix_of(b, type == PSX_MOTION_MATRIX);
        PSXMotionMatrix m;
        // Prepare has already applied the caller's angle limit, so 0 is passed here. If the blend
        // is refused, m is a copy of the current matrix.
        blended = psx_motion_blend_matrix(&ma, &mb, f, 0, &m);
        for (int i = 0; i < 9; i++)
            out[i] = m.m[i];
        for (int k = 0; k < 3; k++)
            out[9 + k] = m.t[k];
    } else if (type == PSX_MOTION_TRANSLATION) {
        // The rotation comes from the current frame, so the result is still a complete matrix.
        memcpy(out, b, 9 * sizeof(s32));
        for (int k = 9; k < 12; k++)
            out[k] = lerp_int(a[k], b[k], f);
    } else if (type == PSX_MOTION_ANGLES) {
        // The masked sum crosses zero correctly: 0xF00 to 0x100 has an arc of 0x200, and halfway
        // gives 0x1000, stored as 0.
        for (int k = 0; k < 3; k++)
            out[k] = s32(round_away(a[k] + arc(a[k], b[k]) * f)) & 0xFFF;
    } else {
        for (int k = 0; k < value_count(type); k++)
            out[k] = lerp_int(a[k], b[k], f);
    }
    return blended;
}

void write_values(u8 type, u32 address, const s32* v)
{
    if (type == PSX_MOTION_MATRIX || type == PSX_MOTION_TRANSLATION || type == PSX_MOTION_ROTATION) {
        const PSXMotionMatrix m = matrix_of(v, true);
        if (type == PSX_MOTION_ROTATION) {
            for (int i = 0; i < 9; i++)
                psx_mod_write_half(address + 2 * i, u16(m.m[i]));
        } else {
            // A translation entry writes the three translation words alone, leaving the guest's
            // rotation as it is.
            psx_motion_write_matrix(address, &m, type == PSX_MOTION_MATRIX);
        }
    } else if (type == PSX_MOTION_VEC32) {
        for (int k = 0; k < 3; k++)
            psx_mod_write_word(address + 4 * k, u32(v[k]));
    } else if (type == PSX_MOTION_SCALAR) {
        psx_mod_write_word(address, u32(v[0]));
    } else {
        for (int k = 0; k < 3; k++)
            psx_mod_write_half(address + 2 * k, u16(type == PSX_MOTION_ANGLES ? v[k] & 0xFFF : v[k]));
    }
}

double distance(const s32* a, const s32* b, int n)
{
    double sum = 0;
    for (int k = 0; k < n; k++) {
        const double d = double(b[k]) - a[k];
        sum += d * d;
    }
    return std::sqrt(sum);
}

bool same_slot(const MotionEntry& a, const MotionEntry& b) { return a.address == b.address && a.type == b.type; }

// Prepare walks both buffers with this same ordering, so it must agree with the sort in
// sort_and_merge.
bool slot_less(const MotionEntry& a, const MotionEntry& b)
{
    return a.address != b.address ? a.address < b.address : a.type < b.type;
}

// Sorted by (address, type, order), each run of one address and type merged to its last.
void sort_and_merge(MotionSet* set, u32 buffer)
{
    if (set->sorted[buffer])
        return;
    MotionEntry* e = set->entries[buffer];
    // Order breaks ties, which puts the highest order at the end of its run. Orders 3 and 9 for
    // one slot therefore leave the entry with order 9.
    std::sort(e, e + set->count[buffer], [](const MotionEntry& a, const MotionEntry& b) {
        return same_slot(a, b) ? a.order < b.order : slot_less(a, b);
    });
    // Compacts in place: n never passes i, so no entry is overwritten before it has been read.
    u32 n = 0;
    for (u32 i = 0; i < set->count[buffer]; i++) {
        if (n > 0 && same_slot(e[n - 1], e[i]))
            e[n - 1] = e[i];
        else
            e[n++] = e[i];
    }
    set->count[buffer] = n;
    set->sorted[buffer] = 1;
}

// speed_limit covers the whole gap between the frames, angle_limit is in radians and arc_limit in
// 4096ths of a turn. Angles are tested axis by axis, vectors by straight-line distance.
bool accept(const MotionEntry& p, const MotionEntry& c, double speed_limit, double angle_limit, double arc_limit)
{
    const s32 *a = p.values, *b = c.values;
    auto rotation = [&] {
        s16 ra[9], rb[9];
        for (int i = 0; i < 9; i++) {
            ra[i] = s16(a[i]);
            rb[i] = s16(b[i]);
        }
        return rotation_close(ra, rb, angle_limit);
    };
    switch (c.type) {
    case PSX_MOTION_MATRIX: return distance(a + 9, b + 9, 3) <= speed_limit && rotation();
    case PSX_MOTION_ROTATION: return rotation();
    case PSX_MOTION_TRANSLATION: return distance(a + 9, b + 9, 3) <= speed_limit;
    case PSX_MOTION_ANGLES:
        for (int k = 0; k < 3; k++)
            if (std::abs(arc(a[k], b[k])) > arc_limit)
                return false;
        return true;
    case PSX_MOTION_SCALAR: return distance(a, b, 1) <= speed_limit;
    default: return distance(a, b, 3) <= speed_limit;
    }
}

// A linear scan that works before and after sorting, taking the highest order among repeats.
// `index` is written only when an entry is found.
const MotionEntry* find_current(const MotionSet* set, u32 type, u32 address, u32* index)
{
    const u32 cur = set->current;
    const MotionEntry* found = nullptr;
    for (u32 i = 0; i < set->count[cur]; i++) {
        const MotionEntry& e = set->entries[cur][i];
        if (e.address == address && e.type == type && (!found || e.order > found->order)) {
            found = &e;
            *index = i;
        }
    }
    return found;
}

} // namespace

// Hashes the twelve bytes, low byte of a first, so argument order matters. Different triples can
// share an identity, as twelve bytes shrink to four.
u32 psx_motion_identity(u32 a, u32 b, u32 c)
{
    u32 h = 0x811C9DC5u;
    for (u32 v : {a, b, c})
        for (int i = 0; i < 4; i++)
            h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x01000193u;
    return h;
}

// The zeroed set has no valid buffer, so track refuses entries until the first begin.
MotionSet* psx_motion_set_create(u32 capacity)
{
    if (capacity == 0)
        return nullptr;
    MotionSet* set = static_cast<MotionSet*>(calloc(1, sizeof(MotionSet)));
    if (!set)
        return nullptr;
    set->capacity = capacity;
    set->entries[0] = static_cast<MotionEntry*>(calloc(capacity, sizeof(MotionEntry)));
    set->entries[1] = static_cast<MotionEntry*>(calloc(capacity, sizeof(MotionEntry)));
    set->pairs = static_cast<Pair*>(calloc(capacity, sizeof(Pair)));
    // Zeroed memory leaves failed or unreached allocations null, and free ignores null, so destroy
    // can clean up a half-built set.
    if (!set->entries[0] || !set->entries[1] || !set->pairs) {
        psx_motion_set_destroy(set);
        return nullptr;
    }
    return set;
}

void psx_motion_set_destroy(MotionSet* set)
{
    if (!set)
        return;
    free(set->entries[0]);
    free(set->entries[1]);
    free(set->pairs);
    free(set);
}

// Keeps the allocations. Tracking needs a new begin, and pairing needs a second one, because the
// first finds no valid previous frame.
void psx_motion_invalidate(MotionSet* set)
{
    for (int b = 0; b < 2; b++)
        set->valid[b] = set->count[b] = set->sorted[b] = 0;
    set->pair_count = 0;
    set->frame_delta = 0;
    set->previous_valid = 0;
}

void psx_motion_begin(MotionSet* set, s32 frame)
{
    // Must be read before the flip, while `current` still names the frame that is about to become
    // the previous one.
    set->previous_valid = set->valid[set->current];
    set->current ^= 1;
    const u32 b = set->current;
    set->count[b] = 0;
    set->frame[b] = frame;
    set->valid[b] = 1;
    set->sorted[b] = 0;
    set->pair_count = 0;
    set->frame_delta = 0;
}

int psx_motion_track(MotionSet* set, u32 type, u32 address, u32 tag)
{
    const u32 b = set->current;
    // Refuses unknown types, a set without a begun frame and a full buffer. Repeated slots use up
    // capacity too, as they are merged only by a later sort.
    if (type < 1 || type > 7 || !set->valid[b] || set->count[b] >= set->capacity)
        return 0;
    MotionEntry& e = set->entries[b][set->count[b]];
    e = {};
    e.address = address;
    e.tag = tag;
    e.order = set->count[b];
    e.type = u8(type);
    read_values(e.type, address, e.values);
    set->count[b]++;
    set->sorted[b] = 0;
    set->pair_count = 0; // pairs index the sorted buffer
    return 1;
}

void psx_motion_read_matrix(u32 address, PSXMotionMatrix* out)
{
    *out = {};
    for (int i = 0; i < 9; i++)
        out->m[i] = s16(psx_mod_read_half(address + 2 * i));
    // The nine halves take 18 bytes and two bytes pad them, so the translation starts at offset
    // 20.
    for (int k = 0; k < 3; k++)
        out->t[k] = s32(psx_mod_read_word(address + 20 + 4 * k));
}

void psx_motion_write_matrix(u32 address, const PSXMotionMatrix* m, int write_rotation)
{
    if (write_rotation)
        for (int i = 0; i < 9; i++)
            psx_mod_write_half(address + 2 * i, u16(m->m[i]));
    for (int k = 0; k < 3; k++)
        psx_mod_write_word(address + 20 + 4 * k, u32(m->t[k]));
}

// The stats add up: entries equals pairs plus rejected plus unmatched.
u32 psx_motion_prepare(MotionSet* set, const PSXMotionOptions* options, PSXMotionPrepareStats* stats)
{
    PSXMotionPrepareStats st{};
    set->pair_count = 0;
    set->frame_delta = 0;
    const u32 cur = set->current, prev = cur ^ 1;
    if (set->valid[cur]) {
        sort_and_merge(set, cur);
        st.entries = set->count[cur];
        // Widened to s64 so that distant frame numbers cannot overflow. A gap of 1 to 8 frames is
        // accepted; repeated, backward or longer steps leave all entries unmatched.
        const s64 delta = s64(set->frame[cur]) - set->frame[prev];
        if (!set->previous_valid || !set->valid[prev] || delta < 1 || delta > 8) {
            st.unmatched = st.entries;
        } else {
            set->frame_delta = u32(delta);
            sort_and_merge(set, prev);
            const double speed = options ? options->max_speed : 0, angle = options ? options->max_angle : 0;
            // The speed is per frame, so 100 over a gap of 2 allows a distance of 200. The angle
            // limit is not scaled by the gap.
            const double speed_limit = speed > 0 ? speed * double(delta) : INFINITY;
            const double angle_limit = angle > 0 ? angle : k_pi;
            // Radians become 4096ths of a turn: pi / 2 allows 1024. The default of 2048 is the
            // longest possible arc and rejects nothing.
            const double arc_limit = angle > 0 ? angle * 4096.0 / (2 * k_pi) : 2048.0;
            const MotionEntry *pe = set->entries[prev], *ce = set->entries[cur];
            u32 j = 0;
            for (u32 i = 0; i < set->count[cur]; i++) {
                // Both buffers are sorted and free of repeated slots, so j only moves forward and
                // one pass finds the matches.
                while (j < set->count[prev] && slot_less(pe[j], ce[i]))
                    j++;
                // A different tag at the same address and type is treated as another object, so it
                // does not blend with the old one.
                if (j == set->count[prev] || !same_slot(pe[j], ce[i]) || pe[j].tag != ce[i].tag)
                    st.unmatched++;
                else if (accept(pe[j], ce[i], speed_limit, angle_limit, arc_limit))
                    set->pairs[set->pair_count++] = {j, i};
                else
                    st.rejected++;
            }
        }
    }
    st.pairs = set->pair_count;
    st.frame_delta = set->frame_delta;
    if (stats)
        *stats = st;
    return set->pair_count;
}

// Needs a prior prepare, otherwise there are no pairs and nothing is written. Fraction 0 stands
// for the previous frame and 1 for the current; entries without a pair are left alone in guest
// memory.
void psx_motion_apply(MotionSet* set, double fraction)
{
    const u32 cur = set->current;
    for (u32 k = 0; k < set->pair_count; k++) {
        const MotionEntry& p = set->entries[cur ^ 1][set->pairs[k].previous];
        const MotionEntry& c = set->entries[cur][set->pairs[k].current];
        s32 v[12];
        blend_values(c.type, p.values, c.values, fraction, v);
        write_values(c.type, c.address, v);
    }
}

u32 psx_motion_blend_at(MotionSet* set, u32 type, u32 address, double fraction, void* out)
{
    u32 index = 0;
    const MotionEntry* c = find_current(set, type, address, &index);
    if (!c)
        return 0xFFFFFFFFu;
    s32 v[12];
    // Starts from the current values, which are the answer when the entry has no pair.
    memcpy(v, c->values, sizeof v);
    u32 result = 0;
    // Pair indices refer to the sorted buffer, so they can be compared with `index` only once it
    // is sorted.
    if (set->sorted[set->current])
        for (u32 k = 0; k < set->pair_count; k++)
            if (set->pairs[k].current == index) {
                blend_values(c->type, set->entries[set->current ^ 1][set->pairs[k].previous].values, c->values,
                             fraction, v);
                result = 1;
                break;
            }
    if (type == PSX_MOTION_MATRIX || type == PSX_MOTION_TRANSLATION || type == PSX_MOTION_ROTATION) {
        const PSXMotionMatrix m = matrix_of(v, type != PSX_MOTION_ROTATION);
        memcpy(out, &m, sizeof m);
    } else {
        memcpy(out, v, sizeof(s32) * (type == PSX_MOTION_SCALAR ? 1 : 3));
    }
    return result;
}

int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, double fraction,
                            double max_angle, PSXMotionMatrix* out)
{
    // Built in a local, so `out` may be the same object as a or b.
    PSXMotionMatrix r{};
    if (!blend_rotation(a->m, b->m, fraction, max_angle, r.m)) {
        *out = *b;
        return 0;
    }
    for (int k = 0; k < 3; k++)
        r.t[k] = lerp_int(a->t[k], b->t[k], fraction);
    *out = r;
    return 1;
}
