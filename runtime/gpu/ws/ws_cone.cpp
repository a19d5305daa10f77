// World-space visibility widened with the screen: view-angle sites (a loaded half-angle
// replaced by the wider one) and aspect-cone sites (an object the game culls by a cosine
// test is re-tested against a cone widened by the side margin, with per-object visibility
// memory for hysteresis and a guard that keeps the game's object queues from filling), over
// the two pure functions of the geometry. Callers: the interpreter's site hooks, translated
// code, the debug server (counters).
#include <cmath>
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

// These totals restart whenever gpu_ws_set_angle_sites installs a table; ws_angle_43_identity
// counts the calls that returned the angle unchanged because there was no side margin.
u64 ws_angle_calls, ws_angle_43_identity;
s32 ws_angle_max_vanilla, ws_angle_max_widened;
u64 ws_aspect_cone_counters[WS_CONE_COUNTERS];
// Raised only by calls that run with a positive margin, and only for queues with a count address.
u32 ws_aspect_cone_queue_highwater[3];

namespace {

// Indices into both counter arrays. A call to psx_ws_aspect_cone_result that finds its site adds
// one to CONE_CALLS and one to exactly one of the others, so those seven sum to CONE_CALLS.
enum { CONE_CALLS, CONE_IDENTITY, CONE_VANILLA, CONE_VISIBLE, CONE_GUARD, CONE_HYSTERESIS, CONE_OUTSIDE, CONE_QUEUE };

struct AngleSite {
    u32 address, expected;
};
AngleSite ws_angle_sites[WS_SITE_CAP];
int s_angle_n;

// address is stored with the segment bits masked off, so lookups must mask theirs the same way.
// threshold is a cosine where 1024 stands for 1.0.
struct ConeSite {
    u32 address, expected;
    s32 threshold;
    u8 object_reg, x_reg, z_reg, y_reg, queue_guard;
    u64 counters[WS_CONE_COUNTERS];
};
ConeSite ws_aspect_cone_sites[WS_SITE_CAP];
int s_cone_n;

// One remembered verdict per site and object. An object of 0 marks a free slot, so a null object
// never finds an earlier verdict.
struct ConeMemory {
    u32 site, object, frame;
    u8 visible;
};
// k_memory must stay a power of two, because slot numbers wrap by masking with k_memory - 1.
constexpr u32 k_memory = 512, k_probes = 8, k_age_frames = 120;
ConeMemory ws_aspect_cone_state[k_memory];
// Set while the margin is positive, so the first call without one clears the memory once instead
// of on each such call.
int ws_aspect_cone_wide_latched;

struct ConeConfig {
    u32 forward_addr, type_offset;
    s32 hysteresis, reserve;
    // Bit t of type_mask[q] assigns objects of type t to queue q; a count address of 0 leaves that
    // queue unmeasured and unlimited.
    u32 count_addr[3], capacity[3], type_mask[3];
} s_cone;

constexpr double k_two_pi = 6.283185307179586476925286766559;

void count(ConeSite& site, int which)
{
    ws_aspect_cone_counters[which]++;
    site.counters[which]++;
}

// Linear probing over eight slots: a start of 510 tries 510, 511, then 0 to 5. A match gets its
// frame refreshed and keeps its verdict; otherwise the first free or aged slot is taken, or the
// oldest one, and starts as not visible. The reference holds only until a later call takes the
// slot.
ConeMemory& memory_entry(u32 site, u32 object, u32 frame)
{
    const u32 start = ((object / 4) * 433u ^ (site / 4) * 119u) & (k_memory - 1);
    ConeMemory* oldest = nullptr;
    ConeMemory* free_slot = nullptr;
    for (u32 i = 0; i < k_probes; i++) {
        ConeMemory& e = ws_aspect_cone_state[(start + i) & (k_memory - 1)];
        if (e.object != 0 && e.site == site && e.object == object) {
            e.frame = frame;
            return e;
        }
        // The search goes on after a free slot turns up, because the matching entry may lie
        // further along the probe run.
        if (!free_slot && (e.object == 0 || frame - e.frame > k_age_frames))
            free_slot = &e;
        // The signed difference keeps the age order right when the frame counter wraps.
        if (!oldest || s32(e.frame - oldest->frame) < 0)
            oldest = &e;
    }
    ConeMemory& taken = free_slot ? *free_slot : *oldest;
    taken = {site, object, frame, 0};
    return taken;
}

} // namespace

// ---- The geometry --------------------------------------------------------------------------

s32 psx_ws_widen_angle_q12(s32 angle, s32 margin)
{
    if (margin < 1)
        return angle;
    if (angle == 0)
        return 0;
    // The unsigned compare also catches negative angles. 4096 units make a full turn, so 1023 is
    // the last step before the quarter turn, where the tangent has no finite value.
    if (u32(angle) < 1 || u32(angle) > 1023)
        return 1023;
    // The tangent is widened, not the angle, since screen distance from the centre grows with the
    // tangent. Angle 512 (45 degrees) with margin 160 doubles the tangent from 1 to 2 and gives
    // 722, not 1024.
    const double t = std::tan(angle * k_two_pi / 4096.0) * (margin + 160.0) / 160.0;
    const long a = std::lround(std::atan(t) * 4096.0 / k_two_pi);
    return s32(a < 1 ? 1 : a > 1023 ? 1023 : a);
}

// Splits the point into depth along the forward vector, a sideways part and a part across both,
// then allows only the sideways part the extra margin. The forward vector is expected at length
// 4096. With forward (4096, 0, 0), cosine 512 and point (100, 300, 0), the side limit is 173 at
// margin 0, so the point is out, and 346 at margin 160, so it is in.
int psx_ws_aspect_cone_contains(s32 px, s32 py, s32 pz, s32 fx, s32 fy, s32 fz, s32 cosine, u32 margin)
{
    // Cosine 0 would divide by zero below, and 1024 would leave a cone with no width.
    if (cosine < 1 || cosine > 1023 || s32(margin) < 0)
        return 0;
    const double x = px, y = py, z = pz, ax = fx, ay = fy, az = fz;
    // Length of the forward vector in the plane of its first two components. It is a divisor
    // below, and a vector along the third axis alone gives no sideways direction.
    const double o = std::hypot(ax, ay);
    if (o < 1)
        return 0;
    const double v = (x * ax + y * ay + z * az) / 4096.0;
    if (v <= 0)
        return 0;
    const double c = cosine / 1024.0;
    // Tangent of the half-angle, taken from its cosine: 512 is 0.5 and gives about 1.732.
    const double k = std::sqrt((1 - c * c) / (c * c));
    const double q = ((x * ax + y * ay) * az - z * o * o) / (4096.0 * o);
    // This limit ignores the margin, so a wider screen adds nothing in this direction.
    if (std::fabs(q) > v * k)
        return 0;
    const double s = (x * ay - y * ax) / o;
    return std::fabs(s) <= v * k * (double(s32(margin)) + 160.0) / 160.0;
}

// ---- View-angle sites ------------------------------------------------------------------------

void gpu_ws_set_angle_sites(const u32* addrs, const u32* words, int n)
{
    // If either list is null the table becomes empty; a count beyond the table's size is cut to
    // it.
    s_angle_n = addrs && words ? (n < 0 ? 0 : n > WS_SITE_CAP ? WS_SITE_CAP : n) : 0;
    for (int i = 0; i < s_angle_n; i++)
        ws_angle_sites[i] = {addrs[i] & 0x1FFFFFFFu, words[i]};
    ws_angle_calls = ws_angle_43_identity = 0;
    ws_angle_max_vanilla = ws_angle_max_widened = 0;
    ws_cull_tables_changed();
}

s32 psx_ws_angle_widen(s32 angle)
{
    ws_angle_calls++;
    const s32 m = psx_ws_x_margin();
    if (m <= 0) {
        ws_angle_43_identity++;
        return angle;
    }
    const s32 r = psx_ws_widen_angle_q12(angle, m);
    ws_angle_max_vanilla = angle > ws_angle_max_vanilla ? angle : ws_angle_max_vanilla;
    ws_angle_max_widened = r > ws_angle_max_widened ? r : ws_angle_max_widened;
    return r;
}

// Returns 1 when address and instruction word both match, so other code loaded at the same address
// is left alone. The angle is the word's signed low half, and widening is done and counted only
// when out is given.
int psx_ws_angle_site(u32 address, u32 word, u32* out)
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_angle_n; i++)
        if (ws_angle_sites[i].address == a && ws_angle_sites[i].expected == word) {
            if (out)
                *out = u32(psx_ws_angle_widen(s16(word & 0xFFFF)));
            return 1;
        }
    return 0;
}

void ws_cone_and_angle_site_addresses(std::vector<u32>& out)
{
    for (int i = 0; i < s_angle_n; i++)
        out.push_back(ws_angle_sites[i].address);
    for (int i = 0; i < s_cone_n; i++)
        out.push_back(ws_aspect_cone_sites[i].address);
}

// ---- Aspect-cone sites -----------------------------------------------------------------------

void gpu_ws_set_aspect_cone(const u32* addrs, const u32* words, const s32* thresholds, const u8* object_regs,
                            const u8* x_regs, const u8* z_regs, const u8* y_regs, const u8* queue_guard, int n,
                            u32 forward_addr, u32 type_offset, s32 hysteresis_pixels, s32 queue_reserve,
                            const u32* queue_count_addrs, const u32* queue_capacities, const u32* queue_type_masks)
{
    // Clearing the whole table also zeroes the counters of each site.
    std::memset(ws_aspect_cone_sites, 0, sizeof ws_aspect_cone_sites);
    s_cone_n = addrs ? (n < 0 ? 0 : n > WS_SITE_CAP ? WS_SITE_CAP : n) : 0;
    for (int i = 0; i < s_cone_n; i++) {
        ConeSite& s = ws_aspect_cone_sites[i];
        s.address = addrs[i] & 0x1FFFFFFFu;
        s.expected = words ? words[i] : 0;
        s.threshold = thresholds ? thresholds[i] : 0;
        s.object_reg = u8(object_regs ? object_regs[i] & 31 : 0);
        s.x_reg = u8(x_regs ? x_regs[i] & 31 : 0);
        s.z_reg = u8(z_regs ? z_regs[i] & 31 : 0);
        s.y_reg = u8(y_regs ? y_regs[i] & 31 : 0);
        // Without a list, the queue guard is on for the installed sites.
        s.queue_guard = u8(queue_guard ? queue_guard[i] != 0 : 1);
    }
    s_cone = {forward_addr, type_offset, hysteresis_pixels, queue_reserve, {}, {}, {}};
    for (int q = 0; q < 3; q++) {
        s_cone.count_addr[q] = queue_count_addrs ? queue_count_addrs[q] : 0;
        s_cone.capacity[q] = queue_capacities ? queue_capacities[q] : 0;
        s_cone.type_mask[q] = queue_type_masks ? queue_type_masks[q] : 0;
    }
    // Remembered verdicts are keyed by site address, so they must not outlive the table they were
    // made under.
    std::memset(ws_aspect_cone_state, 0, sizeof ws_aspect_cone_state);
    ws_aspect_cone_wide_latched = 0;
    std::memset(ws_aspect_cone_counters, 0, sizeof ws_aspect_cone_counters);
    std::memset(ws_aspect_cone_queue_highwater, 0, sizeof ws_aspect_cone_queue_highwater);
    ws_cull_tables_changed();
}

// A word of 0 matches on the address alone. Coordinates are the signed low halves of the
// configured registers, passed in the order x, z, y that psx_ws_aspect_cone_result takes.
int psx_ws_aspect_cone_site(const u32* gpr, u32 address, u32 word, u32 game_result, u32* out)
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_cone_n; i++) {
        const ConeSite& s = ws_aspect_cone_sites[i];
        if (s.address != a || (word != 0 && s.expected != word))
            continue;
        if (out)
            *out = psx_ws_aspect_cone_result(address, game_result, gpr[s.object_reg], s16(gpr[s.x_reg]),
                                             s16(gpr[s.z_reg]), s16(gpr[s.y_reg]));
        return 1;
    }
    return 0;
}

// Returns 0 to draw the object and nonzero to cull it, like the game's own test. With a margin, an
// object the game keeps stays kept, and one it culls is tried against cones of growing width; the
// outer ones also need room in the object's queue.
u32 psx_ws_aspect_cone_result(u32 address, u32 game_result, u32 object, s32 x, s32 z, s32 y)
{
    const u32 a = address & 0x1FFFFFFFu;
    ConeSite* site = nullptr;
    for (int i = 0; i < s_cone_n && !site; i++)
        if (ws_aspect_cone_sites[i].address == a)
            site = &ws_aspect_cone_sites[i];
    if (!site)
        return game_result;
    count(*site, CONE_CALLS);
    const s32 m = psx_ws_x_margin();
    if (m <= 0) {
        count(*site, CONE_IDENTITY);
        if (ws_aspect_cone_wide_latched) {
            std::memset(ws_aspect_cone_state, 0, sizeof ws_aspect_cone_state);
            ws_aspect_cone_wide_latched = 0;
        }
        return game_result;
    }
    ws_aspect_cone_wide_latched = 1;
    for (int q = 0; q < 3; q++)
        if (s_cone.count_addr[q]) {
            const u32 c = psx_read_half(s_cone.count_addr[q] & ~1u);
            ws_aspect_cone_queue_highwater[q] = c > ws_aspect_cone_queue_highwater[q] ? c : ws_aspect_cone_queue_highwater[q];
        }
    // Looked up before the game's verdict is checked, so objects the game itself keeps are
    // remembered too and get the hysteresis once they leave its cone.
    ConeMemory& entry = memory_entry(a, object, (u32)s_frame_count);
    if (game_result == 0) {
        entry.visible = 1;
        count(*site, CONE_VANILLA);
        return 0;
    }
    const u32 f = s_cone.forward_addr & ~1u;
    // The forward vector lies in guest memory as three signed halves in the order x, z, y.
    const s32 fx = s16(psx_read_half(f)), fz = s16(psx_read_half(f + 2)), fy = s16(psx_read_half(f + 4));
    auto inside = [&](s32 margin) {
        return psx_ws_aspect_cone_contains(x, z, y, fx, fz, fy, site->threshold, u32(margin));
    };
    // Margin without the guard pixels. For a margin of 61 with 8 guard pixels, 53 is the inner
    // cone, which skips the queue check.
    const s32 m0 = m - ws_cull_guard_pixels < 0 ? 0 : m - ws_cull_guard_pixels;
    if (inside(m0)) {
        entry.visible = 1;
        count(*site, CONE_VISIBLE);
        return 0;
    }
    const bool guard = inside(m);
    // The widest cone counts only for an object that was visible at its last test, which stops
    // flicker at the edge. With margin 61 and hysteresis 16, such an object stays until it passes
    // 77.
    if (!guard && !(entry.visible && inside(m + s_cone.hysteresis))) {
        entry.visible = 0;
        count(*site, CONE_OUTSIDE);
        return 1;
    }
    if (site->queue_guard) {
        // A null object has no type to read, so it is rejected here.
        bool reject = object == 0;
        if (!reject) {
            const u32 type = psx_read_byte(object + s_cone.type_offset);
            // Types above 31 have no bit in the masks and so face no queue limit; the bound also
            // keeps the shift below within the word.
            for (int q = 0; q < 3 && type <= 31; q++) {
                if (!(s_cone.type_mask[q] >> type & 1))
                    continue;
                if (s_cone.capacity[q] && s_cone.count_addr[q]) {
                    // Capacity 64 with reserve 8 stops these extra objects at 56 queued, leaving
                    // the last 8 entries to the rest. A reserve as large as the capacity gives
                    // limit 0, which rejects them all.
                    const u32 limit = s_cone.capacity[q] > u32(s_cone.reserve) ? s_cone.capacity[q] - s_cone.reserve : 0;
                    reject = psx_read_half(s_cone.count_addr[q] & ~1u) >= limit;
                }
                // Only the first queue whose mask holds the type is consulted.
                break;
            }
        }
        if (reject) {
            // Forgetting the object here means it must re-enter through the guard cone or better,
            // not through hysteresis.
            entry.visible = 0;
            count(*site, CONE_QUEUE);
            return 1;
        }
    }
    entry.visible = 1;
    count(*site, guard ? CONE_GUARD : CONE_HYSTERESIS);
    return 0;
}

// Leaves out untouched and returns 0 when no site has this address.
int gpu_ws_aspect_cone_site_counters(u32 address, u64 out[WS_CONE_COUNTERS])
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_cone_n; i++)
        if (ws_aspect_cone_sites[i].address == a) {
            std::memcpy(out, ws_aspect_cone_sites[i].counters, sizeof ws_aspect_cone_sites[i].counters);
            return 1;
        }
    return 0;
}
