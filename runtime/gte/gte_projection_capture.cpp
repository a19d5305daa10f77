// Projection capture: during a normal frame every RTPS/RTPT is recorded with its rotation
// and translation; at the frame's end each call is paired with the same call of the frame
// before; while a render pass replays the frame's guest code, each matching call projects
// with a rotation and translation blended between the two frames. Works through the GTE's
// projection hook; emulation thread only. Owns the list of histories and the active one.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_host_settings.h"
#include "runtime/gte/gte_motion.h"

namespace {

// A capture fills one list of calls through the hook, and its end pairs that list with the one
// before and indexes it by key. A replay looks up each live call in the index and, where the
// paired matrices differ and can be blended, overwrites the rotation and translation registers.
// One history at a time is active, and each begin that takes effect installs its own in place of
// another. Replay depends on a finished capture, because the index, the partners and the blendable
// flags are made in psx_projection_capture_end.
constexpr u64 k_fnv_prime = 0x100000001B3ull;
constexpr u64 k_fnv_seed = 0x14650FB0739D0383ull;
constexpr u32 k_max_capacity = 0x40000;
constexpr double k_max_angle = 1.2;

struct ProjectionCall {
    u64 key;
    u32 vertex[6]; // VXY0, VZ0, VXY1, VZ1, VXY2, VZ2 (the last four 0 for RTPS)
    u32 site;
    u32 command;
    PSXMotionMatrix matrix;
    // The matrix of the matching call one frame earlier; meaningful only after pair_calls found
    // one.
    PSXMotionMatrix partner;
    u8 blendable;
};

} // namespace

struct ProjectionHistory {
    ProjectionHistory* next;
    u32 capacity;
    std::vector<ProjectionCall> current, previous;
    // From key to position in `current`; a multimap, because a frame may issue the same call
    // several times.
    std::unordered_multimap<u64, u32> index;
    // One flag per call in `current`, so that a replay uses each record once.
    std::vector<u8> used;
    PSXProjectionStats stats;
    // `ready` says the last finished capture was complete and not empty, so the next one may pair
    // with it.
    u8 capturing, replaying, ready;
    double fraction = 1.0;
};

namespace {

ProjectionHistory* s_histories;
ProjectionHistory* s_active;

void deactivate(ProjectionHistory* h)
{
    // Ending a history that is not the active one must leave the other's hook in place.
    if (s_active == h) {
        s_active = nullptr;
        g_psx_projection_command = nullptr;
    }
}

void activate(ProjectionHistory* h)
{
    s_active = h;
    g_psx_projection_command = psx_projection_command;
}

void build_index(std::unordered_multimap<u64, u32>& index, const std::vector<ProjectionCall>& calls)
{
    index.clear();
    index.max_load_factor(1.0f);
    index.reserve(calls.size());
    for (u32 i = 0; i < calls.size(); i++)
        index.emplace(calls[i].key, i);
}

// The call as the coprocessor holds it now.
ProjectionCall live_call(const CPUState* cpu, u32 cmd)
{
    ProjectionCall c{};
    const u32* d = cpu->gte_data;
    const u32* k = cpu->gte_ctrl;
    const int words = (cmd & 0x3F) == 0x30 ? 6 : 2;
    // Odd words are the Z components, stored sign-extended; the mask keeps just their 16 bits, so
    // 0xFFFFFF38 becomes 0xFF38.
    for (int i = 0; i < words; i++)
        c.vertex[i] = i & 1 ? d[i] & 0xFFFF : d[i];
    // The return address without its segment bits, so 0x80012340 and 0x00012340 count as the same
    // site.
    c.site = cpu->gpr[31] & 0x1FFFFFFF;
    c.command = cmd;
    for (int i = 0; i < 8; i++)
        c.matrix.m[i] = s16(k[i >> 1] >> (i & 1) * 16);
    c.matrix.m[8] = s16(k[4]);
    for (int i = 0; i < 3; i++)
        c.matrix.t[i] = s32(k[5 + i]);
    // The matrix stays out of the key, since it is what changes between frames while site, command
    // and vertices stay equal.
    u64 h = (k_fnv_seed ^ c.site) * k_fnv_prime;
    h = (h ^ cmd) * k_fnv_prime;
    for (int i = 0; i < words; i++)
        h = (h ^ c.vertex[i]) * k_fnv_prime;
    c.key = h;
    return c;
}

bool same_call(const ProjectionCall& a, const ProjectionCall& b)
{
    // Equal keys can still be a hash collision, so the fields decide. Unused vertex words are 0,
    // which lets the whole array be compared.
    return a.site == b.site && a.command == b.command && memcmp(a.vertex, b.vertex, sizeof a.vertex) == 0;
}

bool same_matrix(const PSXMotionMatrix& a, const PSXMotionMatrix& b)
{
    return memcmp(a.m, b.m, sizeof a.m) == 0 && memcmp(a.t, b.t, sizeof a.t) == 0;
}

void write_rt_tr(CPUState* cpu, const PSXMotionMatrix& m)
{
    for (int i = 0; i < 4; i++)
        gte_write_ctrl(cpu, u32(i), u32(u16(m.m[2 * i])) | u32(u16(m.m[2 * i + 1])) << 16);
    gte_write_ctrl(cpu, 4, u32(u16(m.m[8])));
    for (int i = 0; i < 3; i++)
        gte_write_ctrl(cpu, u32(5 + i), u32(m.t[i]));
}

double matrix_distance(const PSXMotionMatrix& a, const PSXMotionMatrix& b)
{
    double sum = 0;
    for (int i = 0; i < 9; i++) {
        // Dividing by 16 makes a rotation difference of 1.0 (0x1000) weigh as much as 256 units of
        // translation.
        const double d = (double(b.m[i]) - a.m[i]) / 16.0;
        sum += d * d;
    }
    for (int k = 0; k < 3; k++) {
        const double d = double(b.t[k]) - a.t[k];
        sum += d * d;
    }
    return sum;
}

// Capture end: pairs each current call with the nearest unused equal call of the frame before.
void pair_calls(ProjectionHistory* h, u32 frame_delta, double max_translation)
{
    std::unordered_multimap<u64, u32> prev_index;
    build_index(prev_index, h->previous);
    std::vector<u8> taken(h->previous.size(), 0);
    // The limit is per axis and grows with the frames passed: 100 with a delta of 2 allows 200.
    const double limit = max_translation * frame_delta;
    for (ProjectionCall& c : h->current) {
        u32 best = 0xFFFFFFFFu;
        double best_distance = 0;
        const auto range = prev_index.equal_range(c.key);
        for (auto it = range.first; it != range.second; ++it) {
            const u32 i = it->second;
            if (taken[i] || !same_call(h->previous[i], c))
                continue;
            const double d = matrix_distance(h->previous[i].matrix, c.matrix);
            // Equal distances go to the lower index, so the result does not depend on the
            // multimap's iteration order.
            if (best == 0xFFFFFFFFu || d < best_distance || (d == best_distance && i < best)) {
                best = i;
                best_distance = d;
            }
        }
        if (best == 0xFFFFFFFFu) {
            h->stats.unmatched++;
            continue;
        }
        // Taken before the checks below, so a rejected pair also uses up its earlier call.
        taken[best] = 1;
        c.partner = h->previous[best].matrix;
        bool moved = false;
        // The difference is formed in 64 bits, as two s32 translations can lie further apart than
        // an s32 holds.
        for (int k = 0; k < 3; k++)
            moved |= double(std::abs(s64(c.matrix.t[k]) - c.partner.t[k])) > limit;
        if (moved) {
            c.blendable = 0;
            h->stats.rejected++;
            continue;
        }
        PSXMotionMatrix half;
        // A trial at the midpoint decides whether the pair can be blended; its matrix is
        // discarded. Replay relies on this flag and does not look at the blend's result again.
        c.blendable = u8(psx_motion_blend_matrix(&c.partner, &c.matrix, 0.5, k_max_angle, &half));
        if (c.blendable) {
            h->stats.blended++;
            h->stats.changed += !same_matrix(c.partner, c.matrix);
        } else {
            h->stats.rejected++;
        }
    }
}

} // namespace

ProjectionHistory* psx_projection_create(u32 capacity)
{
    if (capacity < 1 || capacity > k_max_capacity)
        return nullptr;
    // The parentheses matter: they zero the plain members, such as the flags and `next`, which
    // would otherwise be indeterminate.
    ProjectionHistory* h = new (std::nothrow) ProjectionHistory();
    if (!h)
        return nullptr;
    try {
        h->capacity = capacity;
        h->current.reserve(capacity);
        h->previous.reserve(capacity);
    } catch (const std::bad_alloc&) {
        // The history is not in the list yet, so deleting it is all the cleanup needed.
        delete h;
        return nullptr;
    }
    h->next = s_histories;
    s_histories = h;
    return h;
}

void psx_projection_destroy(ProjectionHistory* h)
{
    if (!h)
        return;
    // Takes the history out of the hook first; otherwise the next projection command would use
    // freed memory.
    psx_projection_invalidate(h);
    for (ProjectionHistory** p = &s_histories; *p; p = &(*p)->next)
        if (*p == h) {
            *p = h->next;
            break;
        }
    delete h;
}

void psx_projection_invalidate(ProjectionHistory* h)
{
    deactivate(h);
    h->current.clear();
    h->previous.clear();
    h->index.clear();
    h->used.clear();
    h->stats = {};
    h->capturing = h->replaying = h->ready = 0;
}

void psx_projection_reset_session(void)
{
    for (ProjectionHistory* h = s_histories; h; h = h->next)
        psx_projection_invalidate(h);
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

void psx_projection_capture_begin(ProjectionHistory* h)
{
    if (g_psx_render_pass_active)
        return;
    // The last capture becomes the earlier frame, and `ready` still describes it until this
    // capture ends.
    h->previous.swap(h->current);
    h->current.clear();
    h->current.reserve(h->capacity);
    h->stats = {};
    h->capturing = 1;
    h->replaying = 0;
    activate(h);
}

void psx_projection_capture_end(ProjectionHistory* h, u32 frame_delta, double max_translation)
{
    h->capturing = 0;
    deactivate(h);
    h->stats.captured = u32(h->current.size());
    h->index.clear();
    // A list cut short by overflow is not paired. Its calls keep blendable 0, so a replay finds
    // them but leaves the registers alone.
    if (frame_delta < 1 || frame_delta > 8 || !h->ready || h->stats.overflow != 0)
        h->stats.unmatched = h->stats.captured;
    else
        pair_calls(h, frame_delta, max_translation);
    // Updated only after pairing, which needed the value for the earlier frame.
    h->ready = h->stats.overflow == 0 && !h->current.empty();
    build_index(h->index, h->current);
}

void psx_projection_replay_begin(ProjectionHistory* h, u32 fraction_16)
{
    if (!g_psx_render_pass_active)
        return;
    h->replaying = 1;
    h->capturing = 0;
    // Starting with no call used lets one capture be replayed several times, each with its own
    // fraction.
    h->used.assign(h->current.size(), 0);
    // 0x8000 gives 0.5; anything above 0x10000 is held at 1.0.
    h->fraction = double(fraction_16 > 0x10000 ? 0x10000 : fraction_16) / 65536.0;
    h->stats.replayed = 0;
    activate(h);
}

void psx_projection_replay_end(ProjectionHistory* h)
{
    h->replaying = 0;
    deactivate(h);
}

void psx_projection_stats(const ProjectionHistory* h, PSXProjectionStats* out)
{
    *out = h ? h->stats : PSXProjectionStats{};
}

int psx_projection_command(CPUState* cpu, u32 cmd, int)
{
    ProjectionHistory* h = s_active;
    const u32 op = cmd & 0x3F;
    if (!h || (op != 0x01 && op != 0x30))
        return 0;
    // The render pass ended without a replay end, so the replay stops itself here.
    if (h->replaying && !g_psx_render_pass_active) {
        h->replaying = 0;
        deactivate(h);
        return 0;
    }
    const ProjectionCall live = live_call(cpu, cmd);
    if (h->capturing && !g_psx_render_pass_active) {
        if (h->current.size() >= h->capacity)
            h->stats.overflow++;
        else
            h->current.push_back(live);
        return 0;
    }
    if (!h->replaying)
        return 0;
    u32 found = 0xFFFFFFFFu;
    const auto range = h->index.equal_range(live.key);
    for (auto it = range.first; it != range.second; ++it) {
        const u32 i = it->second;
        // Of several identical calls the lowest unused index wins, so duplicates are matched in
        // the order they were captured.
        if (i < found && i < h->used.size() && !h->used[i] && same_call(h->current[i], live) &&
            same_matrix(h->current[i].matrix, live.matrix))
            found = i;
    }
    if (found == 0xFFFFFFFFu)
        return 0;
    // Marked even if the call turns out not to be blendable, which keeps later duplicates in step
    // with their own records.
    h->used[found] = 1;
    const ProjectionCall& c = h->current[found];
    if (!c.blendable || same_matrix(c.partner, c.matrix))
        return 0;
    PSXMotionMatrix m;
    psx_motion_blend_matrix(&c.partner, &c.matrix, h->fraction, k_max_angle, &m);
    write_rt_tr(cpu, m);
    h->stats.replayed++;
    return 1;
}
