// Setters and readers of the projection settings record RTPS/RTPT consult: the squash ratio
// from the display aspect, the field-of-view ratio of H, far-depth suppression, the sky dome
// and its call sites, the dome probe, the depth statistics, and the render pose and view of
// render passes; plus the empty diagnostic rings. Called by the host shell, render passes
// and the debug server on the emulation thread. The record itself is gte_geometry.cpp's.
#include <cstring>
#include <numeric>

#include "runtime/gte/gte_host_settings.h"
#include "runtime/gte/gte_projection.h"

namespace {

// Each setter checks or normalizes its input and stores it in the one shared record, which the
// projection commands read. Ratios are kept as numerator and denominator, with 1/1 for no change,
// and unusable input falls back to that. The render view is stored twice, alone and inside the
// pose, and both the pose and the view setter write the two copies together. Statistics flow the
// other way, and reading the depth figures also resets them.
GteProjectionSettings& P() { return g_gte_projection; }

bool identity(const s32 m[9])
{
    // Indexes 0, 4 and 8 are the diagonal.
    for (int i = 0; i < 9; i++)
        if (m[i] != (i % 4 == 0 ? 0x1000 : 0))
            return false;
    return true;
}

u32 empty_json(char* buffer, u32 capacity)
{
    if (buffer && capacity)
        buffer[0] = '\0';
    return 0;
}

} // namespace

int gte_set_display_aspect(int width, int height)
{
    if (width < 1 || height < 1) {
        P().ws_xnum = P().ws_xden = 1;
        return width > 0;
    }
    // The ratio is 4:3 divided by the display's aspect. 1920x1080 gives 4320/5760, reduced to 3/4,
    // and a 4:3 display gives 1/1. The products are formed in 64 bits because 4 * height can
    // exceed an int.
    const s64 num = 4 * s64(height), den = 3 * s64(width);
    const s64 g = std::gcd(num, den);
    P().ws_xnum = s32(num / g);
    P().ws_xden = s32(den / g);
    return P().ws_xden;
}

int gte_set_fov_scale(int num, int den)
{
    if (num < 1 || den < 1)
        num = den = 1;
    P().h_scale_num = u32(num);
    P().h_scale_den = u32(den);
    return 1;
}

int gte_ws_set_suppress(int flag) { return int(P().ws_suppress = flag != 0); }

void gte_ws_set_far_threshold(s32 value) { P().ws_far_threshold = value; }

s32 gte_ws_get_far_threshold() { return P().ws_far_threshold; }

void gte_ws_get_sz_stats(s32* min, s32* max, s32* count, s32* far)
{
    GteProjectionSettings& p = P();
    // With no vertex counted the minimum still holds its start value 0x7FFFFFFF, so 0 is reported
    // instead.
    if (min)
        *min = p.ws_sz_n == 0 ? 0 : p.ws_sz_min;
    if (max)
        *max = p.ws_sz_max;
    if (count)
        *count = p.ws_sz_n;
    if (far)
        *far = p.ws_sz_far;
    p.ws_sz_min = 0x7FFFFFFF;
    p.ws_sz_max = p.ws_sz_n = p.ws_sz_far = 0;
}

s32 gte_ws_set_dome_expand(int flag, int a, int b)
{
    GteProjectionSettings& p = P();
    p.ws_dome_on = flag != 0;
    // Only aspects wider than 4:3 expand the dome. For 16:9, 36 < 48 holds and the ratio is 48/36,
    // left unreduced; 4:3 itself compares 12 < 12 and gets 1/1.
    if (a > 0 && b > 0 && 4 * s64(b) < 3 * s64(a)) {
        p.ws_dome_num = 3 * a;
        p.ws_dome_den = 4 * b;
    } else {
        p.ws_dome_num = p.ws_dome_den = 1;
    }
    return p.ws_dome_num;
}

void gte_ws_configure_dome_sites(const u32* sites, int count)
{
    GteProjectionSettings& p = P();
    // A null list or a count below 1 clears the sites, and entries past the 32nd are ignored.
    const u32 n = count < 1 || !sites ? 0 : count > int(GTE_DOME_SITES_MAX) ? u32(GTE_DOME_SITES_MAX) : u32(count);
    for (u32 i = 0; i < n; i++)
        p.ws_dome_call_sites[i] = sites[i] & 0x1FFFFFFF;
    p.ws_dome_call_sites_n = n;
}

void gte_dome_probe(int flag, s32 threshold)
{
    GteProjectionSettings& p = P();
    p.dome_probe_on = flag != 0;
    if (threshold > 0)
        p.dome_probe_thr = threshold;
    // Switching on starts an empty table; switching off keeps the entries for a later dump.
    if (p.dome_probe_on)
        memset(p.dome_probe, 0, sizeof p.dome_probe);
}

u32 gte_dome_probe_dump(u32* sites, u32* counts, u32* max_depths, u32 capacity)
{
    u32 n = 0;
    for (const GteDomeProbeEntry& e : P().dome_probe) {
        if (n == capacity)
            break;
        // Empty slots are skipped without advancing n, so the output arrays are packed.
        if (e.count == 0)
            continue;
        if (sites)
            sites[n] = e.site;
        if (counts)
            counts[n] = e.count;
        if (max_depths)
            max_depths[n] = e.max_sz;
        n++;
    }
    return n;
}

s32 gte_render_pose_set(const GteRenderPose* pose)
{
    GteProjectionSettings& p = P();
    p.render_pose = *pose;
    // Worked out once here: set only for a pose in use whose rotation is not the identity.
    p.render_rotate = pose->size != 0 && !identity(pose->m);
    memcpy(p.render_view, pose->view, sizeof p.render_view);
    return pose->view[2];
}

void gte_render_pose_get(GteRenderPose* out) { *out = P().render_pose; }

void gte_render_view_set(const GteRenderView* view)
{
    const s32 v[3] = {view->x, view->y, view->z};
    memcpy(P().render_view, v, sizeof v);
    memcpy(P().render_pose.view, v, sizeof v);
}

void gte_render_view_get(GteRenderView* out)
{
    const s32* v = P().render_view;
    *out = {v[0], v[1], v[2]};
}

u32 gte_rtp_ring_total() { return 0; }
u32 gte_latch_total() { return 0; }
u32 gte_intpl_ring_total() { return 0; }
u32 gte_rtp_ring_dump_json(char* buffer, u32 capacity) { return empty_json(buffer, capacity); }
u32 gte_latch_dump_json(char* buffer, u32 capacity) { return empty_json(buffer, capacity); }
u32 gte_intpl_ring_dump_json(char* buffer, u32 capacity) { return empty_json(buffer, capacity); }
u32 gte_fstat_dump_json(char* buffer, u32 capacity) { return empty_json(buffer, capacity); }
