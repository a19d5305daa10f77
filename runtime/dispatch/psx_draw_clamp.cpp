// Draw-distance clamp sites: a sorted table of up to 256 (address, word, register, max)
// records searched by the interpreter before each instruction while the clamp is live.
// A site matches only while the instruction at its address is still the expected word.
#include "runtime/dispatch/psx_draw_clamp.h"

#include <algorithm>
#include <cstdio>

// Installing a list reduces its addresses to physical form, sorts them and publishes the count;
// lookup bisects that many entries, so it relies on the sort. The live flag combines the user's
// switch with a non-empty table. Both setters recompute it, so they may be called in either order.
int g_psx_draw_distance_clamp;
int g_psx_draw_distance_clamp_live;

namespace {

constexpr int k_max_sites = 256;
PsxDrawDistanceClampSite s_sites[k_max_sites];
u32 s_site_count;

void recompute_live() { g_psx_draw_distance_clamp_live = g_psx_draw_distance_clamp && s_site_count > 0; }

} // namespace

void psx_draw_distance_set_clamp_sites(const PsxDrawDistanceClampSite* sites, int count)
{
    // A null or empty list leaves the installed sites and their count as they were.
    if (!sites || count < 1)
        return;
    if (count > k_max_sites) {
        std::fprintf(stderr, "corvane: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", count,
                     k_max_sites);
        count = k_max_sites;
    }
    for (int i = 0; i < count; i++) {
        s_sites[i] = sites[i];
        // Drops the segment bits, as the lookup does to pc: 0x80012340 and 0xA0012340 both become
        // 0x00012340.
        s_sites[i].address &= 0x1FFFFFFFu;
    }
    // Stable, so of two sites with one address the first listed stays in front, and that is the
    // one lower_bound reaches.
    std::stable_sort(s_sites, s_sites + count,
                     [](const PsxDrawDistanceClampSite& a, const PsxDrawDistanceClampSite& b) {
                         return a.address < b.address;
                     });
    s_site_count = u32(count);
    recompute_live();
}

void psx_mod_set_draw_distance_clamp(int enabled)
{
    g_psx_draw_distance_clamp = enabled ? 1 : 0;
    recompute_live();
}

int psx_mod_draw_distance_clamp_enabled(void) { return g_psx_draw_distance_clamp; }
u32 psx_draw_distance_clamp_site_count(void) { return s_site_count; }

const PsxDrawDistanceClampSite* psx_draw_distance_clamp_find(u32 pc, u32 word)
{
    const u32 p = pc & 0x1FFFFFFFu;
    const PsxDrawDistanceClampSite* begin = s_sites;
    const PsxDrawDistanceClampSite* end = s_sites + s_site_count;
    const PsxDrawDistanceClampSite* it = std::lower_bound(
        begin, end, p, [](const PsxDrawDistanceClampSite& s, u32 v) { return s.address < v; });
    if (it == end || it->address != p || it->expected_word != word)
        return nullptr;
    return it;
}

void psx_draw_distance_clamp_apply(CPUState* cpu, u32 pc, u32 word)
{
    const PsxDrawDistanceClampSite* s = psx_draw_distance_clamp_find(pc, word);
    if (!s || s->reg == 0 || s->reg > 31)
        return;
    // The comparison is signed: with max 0x1000, 0x2000 is cut to 0x1000 but 0xFFFFFFFF counts as
    // -1 and stays.
    if (s32(cpu->gpr[s->reg]) > s->max)
        cpu->gpr[s->reg] = u32(s->max);
    cpu->gpr[0] = 0;
}
