// View and camera queries (coop_views.h): no state; every co-op module that decides what a
// seat sees calls these.
#include "game/coop/coop_views.h"

#include <cstring>

int velk_coop_camera_world_ready(uint32_t mode, uint32_t sub_mode, uint32_t player_state, int32_t owner)
{
    // Sub mode 1 counts only when an owner is given; a negative owner means none.
    return mode == 6 && player_state != 0 && (sub_mode == 0 || (sub_mode == 1 && owner >= 0));
}

int velk_coop_camera_scope_requested(int split, int ready, int alive0, int alive1, int32_t owner)
{
    if (!ready)
        return 0;
    // A living partner is enough by itself, while a living first player counts only with split
    // views.
    if (alive1 || (split && alive0))
        return 1;
    return owner >= 0;
}

int velk_coop_views_requested(int netplay_active, const char* cameras)
{
    // The null test must come before the comparison, and only the exact word split matches.
    return netplay_active && cameras && std::strcmp(cameras, "split") == 0;
}

int32_t velk_coop_view_death_bottom(int32_t camera_y, int32_t lower_limit)
{
    // The larger of the two plus 256: camera 300 with limit 500 gives 756.
    return (camera_y > lower_limit ? camera_y : lower_limit) + 256;
}

uint8_t velk_coop_ride_draw_priority(uint8_t p, uint32_t m)
{
    // Odd priorities, low halves above 6 and modes other than 1 and 2 pass through unchanged.
    if ((p & 1) || (m != 1 && m != 2) || (p & 15) > 6)
        return p;
    // Halves the low four bits, and mode 2 adds 4: 0x26 becomes 0x23 in mode 1 and 0x27 in mode 2.
    return uint8_t((p & 0xF0) | ((p & 15) / 2)) + (m == 2 ? 4 : 0);
}

int velk_coop_view_prefetch_allowed(uint32_t stage, uint32_t section, uint32_t a, uint32_t b, int32_t camera)
{
    return !(stage == 5 && section == 1 && a == 0 && b == 0x38 && camera <= 17023);
}

// A negative seat asks for both views, so out needs room for two regions. Dead seats are left out
// and the count may be 0.
int velk_coop_view_regions(const VelkCameraOrigins* origins, const VelkSplitActors* positions, int seat,
                           int32_t margin, VelkViewRegion* out)
{
    const int32_t m = margin > 0 ? margin : 0;
    int count = 0;
    for (int i = 0; i < 2; i++) {
        if ((seat >= 0 && seat != i) || !positions->seat[i].alive)
            continue;
        // The picture plus 48 on each side. With x 1000 and margin 53 the region runs from 899 to
        // 1421.
        out[count++] = {origins->x[i] - m - 48, origins->x[i] + m + 368, origins->y[i] - 48, origins->y[i] + 288};
    }
    return count;
}

int velk_coop_view_contains(const VelkViewRegion* regions, int count, int32_t x, int32_t y)
{
    for (int i = 0; i < count; i++)
        if (regions[i].left < x && x < regions[i].right && regions[i].top < y && y < regions[i].bottom)
            return 1;
    return 0;
}

int velk_coop_view_nearest(const VelkSplitActors* positions, int16_t x, int16_t y, int preferred)
{
    const auto distance = [&](int i) -> uint64_t {
        if (!positions->seat[i].alive)
            return UINT64_MAX;
        // The 64-bit differences keep the squares from overflowing.
        const int64_t dx = int64_t(positions->seat[i].x) - x, dy = int64_t(positions->seat[i].y) - y;
        return uint64_t(dx * dx + dy * dy);
    };
    const int s = preferred == 0 || preferred == 1 ? preferred : 0;
    const int other = 1 - s;
    // A tie stays with the preferred seat, as it does when both are dead. A preference other than
    // 0 or 1 counts as 0.
    return positions->seat[other].alive && distance(other) < distance(s) ? other : s;
}

uint64_t velk_coop_view_follow(uint64_t origin, uint64_t target, const VelkFollowLimits* l)
{
    // An upper word of 0 marks a missing target, and the origin stays as it is.
    if (target < (uint64_t(1) << 32))
        return origin;
    int32_t x = int32_t(uint32_t(origin)), y = int32_t(uint32_t(origin >> 32));
    const int32_t tx = int16_t(uint16_t(target)), ty = int16_t(uint16_t(target >> 16));
    // The origin moves only as far as needed: with right limit 180, x 100 and target 300, it
    // becomes 120.
    if (int64_t(tx) - x < l->left)
        x = tx - l->left;
    else if (int64_t(tx) - x > l->right)
        x = tx - l->right;
    if (int64_t(ty) - y < l->top)
        y = ty - l->top;
    else if (int64_t(ty) - y > l->bottom)
        y = ty - l->bottom;
    // If a maximum lies below its minimum, the minimum wins for both.
    const int32_t max_x = l->max_x > l->min_x ? l->max_x : l->min_x;
    const int32_t max_y = l->max_y > l->min_y ? l->max_y : l->min_y;
    x = x < l->min_x ? l->min_x : x > max_x ? max_x : x;
    y = y < l->min_y ? l->min_y : y > max_y ? max_y : y;
    return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
}

int velk_coop_view_beam_contains(uint64_t origin, int32_t px, int32_t py, int32_t x1, int32_t x2, int32_t y1,
                                 int32_t y2, int32_t margin)
{
    const int32_t ox = int32_t(uint32_t(origin)), oy = int32_t(uint32_t(origin >> 32));
    const int32_t dx = x1 > x2 ? x1 - x2 : x2 - x1, dy = y1 > y2 ? y1 - y2 : y2 - y1;
    const uint16_t w = uint16_t(2 * (margin + dx) + 320), h = uint16_t(2 * dy + 240);
    // One unsigned compare tests both ends, as a negative offset wraps high. With margin 0 and dx
    // 40 the width is 400, so -30 gives 10 and passes, while -50 gives 65526 and fails.
    if (uint16_t(px - ox + margin + dx) < w && uint16_t(py - oy + dy) < h)
        return 1;
    return uint16_t(px - ox + x1 + margin + dx + dx / 2) < w && uint16_t(py - oy + y1 + dy + dy / 2) < h;
}

void velk_coop_view_visit_update(uint8_t* visits, uint32_t index, int keep, int set)
{
    // The bitmap covers 4096 entries in 512 bytes, and index 10 is bit 2 of byte 1.
    if (index > 4095)
        return;
    const uint8_t bit = uint8_t(1u << (index % 8));
    // Clearing takes precedence over set; with keep but no set the bit stays unchanged.
    if (!keep)
        visits[index / 8] &= uint8_t(~bit);
    else if (set)
        visits[index / 8] |= bit;
}

int velk_coop_view_spawn_allowed(const uint8_t* visits, uint32_t index, int in_view, int forced)
{
    // A forced spawn is refused here too, and so is an index beyond the bitmap.
    if (forced || index > 4095 || !in_view)
        return 0;
    return !(visits[index / 8] & (1u << (index % 8)));
}

uint32_t velk_coop_texture_cache_slot(uint32_t count, uint32_t first_bank, uint32_t start, uint32_t world_arena,
                                      uint32_t hud_arena, VelkWordReader read_word)
{
    // Until the cache is full the next slot is simply the count; only at exactly 4096 are the
    // packets searched.
    if (count < 4096)
        return count;
    if (count != 4096 || !world_arena || !hud_arena || !read_word)
        return 0xFFFFFFFFu;
    // Static, so it is cleared at every search and two searches must not overlap.
    static uint8_t used[4096];
    std::memset(used, 0, sizeof used);
    const auto scan = [&](uint32_t base, uint32_t records) {
        for (uint32_t r = 0; r < records; r++) {
            const uint32_t packet = base + r * 40;
            // Both bounds reduce to 13, so only shaded textured triangles with a length of 9 words
            // count.
            const uint32_t command = read_word(packet + 4) >> 26;
            if ((read_word(packet) >> 24) != 9 || command < (0x34 >> 2) || command > (0x37 >> 2))
                continue;
            const uint32_t id = ((read_word(packet + 28) >> 24) << 8) | (read_word(packet + 16) >> 24);
            // Unsigned subtraction turns ids below the first bank into huge values, which the
            // limit then rejects.
            const uint32_t slot = id - first_bank;
            if (slot < 4096)
                used[slot] = 1;
        }
    };
    // Both halves are scanned, because a slot used by either frame's packets must not be replaced.
    // The 512 HUD records of 40 bytes end exactly at the 0x8000 boundary.
    for (uint32_t half = 0; half < 2; half++) {
        scan(world_arena + half * 0x40000 + 40000, 2000);
        scan(hud_arena + half * 0x8000 + 0x3000, 512);
    }
    for (uint32_t i = 0; i < 4096; i++) {
        // The search begins at start and wraps round; if all slots are in use the caller gets
        // 0xFFFFFFFF.
        const uint32_t slot = (start + i) % 4096;
        if (!used[slot])
            return slot;
    }
    return 0xFFFFFFFFu;
}
