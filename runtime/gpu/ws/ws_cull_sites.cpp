// Guest cull-site tables and their lookups: the address-only families (sorted, searched by
// bisection), the keyed families that also name the expected instruction word (scanned in
// the order given), the native-wide NCLIP sites plugins install, and the screen-size
// immediates of the automatic detection. Filled by start-up and plugins; read by the
// interpreter at every listed instruction and by the predicates of ws_cull_predicates.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/psx_fatal.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

namespace {

// Setters copy the caller's site lists into fixed static arrays, and most of them then rebuild one
// merged address list and advance a generation counter. Addresses are reduced to their low 29 bits
// on the way in and again at lookup, so the cached and uncached mirrors of an instruction count as
// one site. The merged list serves the quick "could this instruction matter" test at the end,
// while the per-family lookups give the exact answer. The two screen-size immediate lists stand
// apart: they hold compare constants rather than addresses and are not part of the merged list.
struct SiteTable {
    u32 addr[WS_SITE_CAP];
    int n;
};

SiteTable s_bias, s_bias_lower, s_range, s_slti, s_slti_lower, s_negsub, s_vxrange, s_depth, s_plane_nx,
    s_xclip_load, s_bltz, s_bgez, s_branch_keep, s_clip_edge_x_load;
int s_clip_edge_width = 320;

WsCullKeepSite s_keep[WS_SITE_CAP];
int s_keep_n;
WsCullScaleSite s_scale[WS_SITE_CAP];
int s_scale_n;
WsMaskedRejectSite s_reject[WS_SITE_CAP];
int s_reject_n;
// Two parallel arrays: entry i of one belongs to entry i of the other, so they must be filled
// together and must not be sorted separately.
u32 ws_signed_bound_addr[WS_SIGNED_BOUND_CAP], ws_signed_bound_expected[WS_SIGNED_BOUND_CAP];
int s_signed_bound_n;

u32 s_cull_w_imms[WS_CULL_IMM_CAP] = {320, 321}, s_cull_h_imms[WS_CULL_IMM_CAP] = {224, 241};
int s_cull_w_n = 2, s_cull_h_n = 2;

// Feeds the rebuild below. An address-only table left out of this list would still answer its own
// lookup, but its addresses would be absent from the merged list.
const SiteTable* const k_tables[] = {&s_bias,   &s_bias_lower, &s_range,      &s_slti, &s_slti_lower,
                                     &s_negsub, &s_vxrange,    &s_depth,      &s_plane_nx, &s_xclip_load,
                                     &s_bltz,   &s_bgez,       &s_branch_keep, &s_clip_edge_x_load};

// Every site address of every table, sorted and unique: what the decoder searches.
std::vector<u32> s_all_sites;

void note_tables_changed(void)
{
    // The new list is built aside and swapped in only once it is sorted and unique, because the
    // binary search in psx_ws_maybe_site depends on that order. An address used by several
    // families is kept once.
    std::vector<u32> all;
    for (const SiteTable* t : k_tables)
        all.insert(all.end(), t->addr, t->addr + t->n);
    for (int i = 0; i < s_keep_n; i++)
        all.push_back(s_keep[i].address);
    for (int i = 0; i < s_scale_n; i++)
        all.push_back(s_scale[i].address);
    for (int i = 0; i < s_reject_n; i++)
        all.push_back(s_reject[i].address);
    all.insert(all.end(), ws_signed_bound_addr, ws_signed_bound_addr + s_signed_bound_n);
    ws_nclip_site_addresses(all);
    ws_cone_and_angle_site_addresses(all);
    ws_backdrop_site_addresses(all);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    s_all_sites.swap(all);
    // Advanced on each rebuild, even when the resulting addresses are the same as before.
    g_ws_site_gen++;
}

// The store routine of the address-only families: the first 256, masked, sorted, unique.
int ws_explicit_store(SiteTable& t, const char* name, const u32* list, int n, bool quiet = false)
{
    // A null list or a negative count leaves the table as it was and reports its current size. To
    // empty a table, pass a non-null list with a count of 0.
    if (!list || n < 0)
        return t.n;
    // The cut comes before sorting, so the sites kept are the first ones in the caller's order,
    // not the lowest addresses. Duplicates among them use up the cap too.
    if (n > WS_SITE_CAP) {
        if (!quiet)
            std::fprintf(stderr,
                         "[widescreen] %s: %d sites exceed the interpreter cap of %d; sites past the cap stay "
                         "vanilla in interpreted code\n",
                         name, n, WS_SITE_CAP);
        n = WS_SITE_CAP;
    }
    // For example, 0x80012340 and 0xA0012340 both become 0x00012340 and end up as a single entry.
    for (int i = 0; i < n; i++)
        t.addr[i] = list[i] & 0x1FFFFFFFu;
    std::sort(t.addr, t.addr + n);
    t.n = int(std::unique(t.addr, t.addr + n) - t.addr);
    return t.n;
}

int lookup(const SiteTable& t, u32 address)
{
    const u32 a = address & 0x1FFFFFFFu;
    // lower_bound gives the first entry not below the address, which may be the end of the table,
    // so the end test has to come before the read.
    const u32* at = std::lower_bound(t.addr, t.addr + t.n, a);
    return at != t.addr + t.n && *at == a;
}

int clamp_count(int n, int cap) { return n < 0 ? 0 : n > cap ? cap : n; }

} // namespace

int gpu_ws_set_explicit_cull_sites(const u32* bias, int bias_n, const u32* slti, int slti_n, const u32* range,
                                   int range_n)
{
    // The three stores share one rebuild. The result is the sum of the table sizes after removing
    // duplicates, so an address listed in two families counts twice, and a null list adds the size
    // of its unchanged table.
    int kept = ws_explicit_store(s_bias, "bias_sites", bias, bias_n) +
               ws_explicit_store(s_slti, "slti_sites", slti, slti_n) +
               ws_explicit_store(s_range, "range_sites", range, range_n);
    note_tables_changed();
    return kept;
}

#define WS_ONE_LIST_SETTER(fn, table, name)                                                                   \
    int fn(const u32* list, int n)                                                                            \
    {                                                                                                         \
        int kept = ws_explicit_store(table, name, list, n);                                                   \
        note_tables_changed();                                                                                \
        return kept;                                                                                          \
    }
WS_ONE_LIST_SETTER(gpu_ws_set_slti_lower_cull_sites, s_slti_lower, "slti_lower_sites")
WS_ONE_LIST_SETTER(gpu_ws_set_negsub_cull_sites, s_negsub, "negsub_sites")
WS_ONE_LIST_SETTER(gpu_ws_set_vxrange_cull_sites, s_vxrange, "vxrange_sites")
WS_ONE_LIST_SETTER(gpu_ws_set_depth_cull_sites, s_depth, "depth_sites")
WS_ONE_LIST_SETTER(gpu_ws_set_plane_nx_sites, s_plane_nx, "plane_nx_sites")
WS_ONE_LIST_SETTER(gpu_ws_set_xclip_load_sites, s_xclip_load, "xclip_load_sites")
#undef WS_ONE_LIST_SETTER

int gpu_ws_set_bias_lower_cull_sites(const u32* list, int n)
{
    // The quiet flag only suppresses the message on stderr; a list that is too long is still cut
    // at the cap.
    int kept = ws_explicit_store(s_bias_lower, "bias_lower_sites", list, n, true);
    note_tables_changed();
    return kept;
}

int gpu_ws_set_branch_cull_sites(const u32* bltz, int bltz_n, const u32* bgez, int bgez_n, const u32* keep,
                                 int keep_n)
{
    int kept = ws_explicit_store(s_bltz, "bltz_sites", bltz, bltz_n) +
               ws_explicit_store(s_bgez, "bgez_sites", bgez, bgez_n) +
               ws_explicit_store(s_branch_keep, "branch_keep_sites", keep, keep_n);
    note_tables_changed();
    return kept;
}

int gpu_ws_set_clip_edge_x_load_sites(const u32* list, int n, int* width)
{
    int kept = ws_explicit_store(s_clip_edge_x_load, "clip_edge_x_load_sites", list, n);
    int w = width ? *width : 0;
    // A null pointer, zero or a negative width gives 320, and larger widths stop at 1024: 2000
    // becomes 1024. The width actually used is written back to the caller, and it changes even
    // when the list itself is null and the table stays as it was.
    s_clip_edge_width = w <= 0 ? 320 : w > 1024 ? 1024 : w;
    if (width)
        *width = s_clip_edge_width;
    note_tables_changed();
    return kept;
}

void gpu_ws_set_cull_keep_sites(const u32* addrs, const u32* words, const u32* results, int n)
{
    // Unlike the address-only setters, a missing address or word array empties this table instead
    // of keeping it. The entries keep the caller's order and duplicates, since find_keyed scans
    // from the start.
    s_keep_n = addrs && words ? clamp_count(n, WS_SITE_CAP) : 0;
    for (int i = 0; i < s_keep_n; i++)
        s_keep[i] = {addrs[i] & 0x1FFFFFFFu, words[i], results && results[i] ? 1u : 0u};
    note_tables_changed();
}

void gpu_ws_set_cull_scale_sites(const u32* addrs, const u32* words, const u32* operands, const u32* half_extents,
                                 int n)
{
    s_scale_n = addrs && words ? clamp_count(n, WS_SITE_CAP) : 0;
    // Operands are reduced to 0 or 1, half extents are stored unchanged, and either array may be
    // null, which gives zeros.
    for (int i = 0; i < s_scale_n; i++)
        s_scale[i] = {addrs[i] & 0x1FFFFFFFu, words[i], operands && operands[i] ? 1u : 0u,
                      half_extents ? half_extents[i] : 0u};
    note_tables_changed();
}

void gpu_ws_set_masked_reject_sites(const u32* addrs, const u32* words, const u32* masks, int n)
{
    // Too many sites is fatal here, whereas the other setters cut the list at their cap. The test
    // runs before the table is touched.
    if (n > WS_SITE_CAP) {
        char line[96];
        std::snprintf(line, sizeof line, "corvane: invalid masked reject site count %d\n", n);
        std::fputs(line, stderr);
        // Drops the newline that stderr needed, so the crash note and the halt message carry the
        // bare text. The longest possible line fits the buffer, so the last character is that
        // newline.
        line[std::strlen(line) - 1] = 0;
        psx_crash_note(line);
        psx_fatal_halt(line);
    }
    s_reject_n = addrs && words && masks ? clamp_count(n, WS_SITE_CAP) : 0;
    for (int i = 0; i < s_reject_n; i++)
        s_reject[i] = {addrs[i] & 0x1FFFFFFFu, words[i], masks[i]};
    note_tables_changed();
}

void gpu_ws_set_signed_x_bound_sites(const u32* addrs, const u32* words, int n)
{
    s_signed_bound_n = addrs && words ? clamp_count(n, WS_SIGNED_BOUND_CAP) : 0;
    for (int i = 0; i < s_signed_bound_n; i++) {
        ws_signed_bound_addr[i] = addrs[i] & 0x1FFFFFFFu;
        ws_signed_bound_expected[i] = words[i];
    }
    note_tables_changed();
}

void gpu_ws_set_cull_imms(const u32* widths, int width_n, const u32* heights, int height_n)
{
    // A null or empty list keeps the previous values, so neither immediate list can become empty.
    // Width and height are handled independently.
    if (widths && width_n >= 1) {
        s_cull_w_n = width_n < WS_CULL_IMM_CAP ? width_n : WS_CULL_IMM_CAP;
        std::copy(widths, widths + s_cull_w_n, s_cull_w_imms);
    }
    if (heights && height_n >= 1) {
        s_cull_h_n = height_n < WS_CULL_IMM_CAP ? height_n : WS_CULL_IMM_CAP;
        std::copy(heights, heights + s_cull_h_n, s_cull_h_imms);
    }
}

// Entry point for the owners of sites stored elsewhere: the NCLIP, cone, angle and backdrop
// addresses are merged in by the same rebuild and go stale in it until this is called.
void ws_cull_tables_changed(void) { note_tables_changed(); }

int psx_ws_auto_cull_on(void) { return ws_auto_cull_on_cfg; }

// These lookups compare the address alone, so they also match when a different instruction now
// sits at that address. The keyed lookups further down compare the instruction word as well.
int psx_ws_is_cull_bias_site(u32 a) { return lookup(s_bias, a); }
int psx_ws_is_cull_bias_lower_site(u32 a) { return lookup(s_bias_lower, a); }
int psx_ws_is_cull_range_site(u32 a) { return lookup(s_range, a); }
int psx_ws_is_cull_slti_site(u32 a) { return lookup(s_slti, a); }
int psx_ws_is_cull_slti_lower_site(u32 a) { return lookup(s_slti_lower, a); }
int psx_ws_is_cull_negsub_site(u32 a) { return lookup(s_negsub, a); }
int psx_ws_is_cull_vxrange_site(u32 a) { return lookup(s_vxrange, a); }
int psx_ws_is_cull_depth_site(u32 a) { return lookup(s_depth, a); }
int psx_ws_is_cull_plane_nx_site(u32 a) { return lookup(s_plane_nx, a); }
int psx_ws_is_cull_xclip_load_site(u32 a) { return lookup(s_xclip_load, a); }
int psx_ws_is_cull_bltz_site(u32 a) { return lookup(s_bltz, a); }
int psx_ws_is_cull_bgez_site(u32 a) { return lookup(s_bgez, a); }
int psx_ws_is_cull_branch_keep_site(u32 a) { return lookup(s_branch_keep, a); }
int psx_ws_is_cull_clip_edge_x_load_site(u32 a) { return lookup(s_clip_edge_x_load, a); }
int psx_ws_clip_edge_width(void) { return s_clip_edge_width; }

int psx_ws_is_signed_x_bound_site(u32 address, u32 word)
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < s_signed_bound_n; i++)
        if (ws_signed_bound_addr[i] == a && ws_signed_bound_expected[i] == word)
            return 1;
    return 0;
}

namespace {

// The first entry matching both address and word wins, so one address may be listed several times
// with different words. The result points into the static table, and the next call of that table's
// setter can overwrite what it refers to.
template <class Site>
const Site* find_keyed(const Site* sites, int n, u32 address, u32 word)
{
    const u32 a = address & 0x1FFFFFFFu;
    for (int i = 0; i < n; i++)
        if (sites[i].address == a && sites[i].expected == word)
            return &sites[i];
    return nullptr;
}

} // namespace

const WsCullKeepSite* ws_find_keep_site(u32 address, u32 word) { return find_keyed(s_keep, s_keep_n, address, word); }
const WsCullScaleSite* ws_find_scale_site(u32 address, u32 word) { return find_keyed(s_scale, s_scale_n, address, word); }
const WsMaskedRejectSite* ws_find_masked_reject_site(u32 address, u32 word)
{
    return find_keyed(s_reject, s_reject_n, address, word);
}

int psx_ws_is_cull_w_imm(s32 imm)
{
    for (int i = 0; i < s_cull_w_n; i++)
        if (s32(s_cull_w_imms[i]) == imm)
            return 1;
    return 0;
}

int ws_is_cull_h_imm(s32 imm)
{
    for (int i = 0; i < s_cull_h_n; i++)
        if (s32(s_cull_h_imms[i]) == imm)
            return 1;
    return 0;
}

int psx_ws_maybe_site(u32 address, u32 word)
{
    const u32 op = word >> 26;
    if (ws_auto_cull_on_cfg) {
        // Opcodes 10 and 11 are SLTI and SLTIU, whose 16-bit immediate is sign-extended before
        // comparing. With the initial list, 0x28620140 has opcode 10 and immediate 0x140, which is
        // 320, so it matches.
        const bool slt_imm = (op == 10 || op == 11) && psx_ws_is_cull_w_imm(s32(s16(word & 0xFFFF)));
        // Opcode 1 covers several branches told apart by bits 16 to 20; the value 0 there is BLTZ.
        const bool bltz = op == 1 && ((word >> 16) & 31) == 0;
        if (slt_imm || bltz)
            return 1;
    }
    if (ws_auto_backdrop_on_cfg) {
        const u32 fn = word & 0x3F;
        // ADDI, ADDIU, and the register forms ADDU (0x21) and OR (0x25). They pass whatever their
        // operands are, so a 1 here means a candidate and not a confirmed site.
        if (op == 8 || op == 9 || (op == 0 && (fn == 0x21 || fn == 0x25)))
            return 1;
    }
    const u32 a = address & 0x1FFFFFFFu;
    // Keyed sites match by address alone at this point; their expected word is checked by their
    // own lookup. Local viewport sites are not in the merged list and are asked for separately.
    return std::binary_search(s_all_sites.begin(), s_all_sites.end(), a) || psx_ws_is_local_viewport_width_site(a);
}
