// The cull-site predicates: the value the interpreter or generated code uses in place of an
// instruction's own result at a listed site, each the game's own result while the side
// margin is 0; the keyed predicates with their lookups; the native-wide NCLIP rescue with
// its plugin-filled table; the automatic detection of screen-width compares in a window of
// guest code. Callers: the interpreter's site hooks and translated code.
#include <cstdio>

#include "host/psx_fatal.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"
#include "runtime/gte/gte_nclip.h"

// Counts only the branches whose outcome changed, not all those decided by the native-wide sign.
u64 ws_nclip_rescues;

namespace {

// previous selects which of the two GTE sign lookups psx_ws_nclip_branch asks.
struct NclipSite {
    u32 address, expected;
    u8 previous;
};
NclipSite ws_nclip_sites[WS_SITE_CAP];
int s_nclip_n;

// Does not return, so the checks in the callers need no error path after it.
[[noreturn]] void plugin_fault(const char* what)
{
    char line[128];
    std::snprintf(line, sizeof line, "corvane: invalid native-wide NCLIP request: %s", what);
    std::fprintf(stderr, "%s\n", line);
    psx_crash_note(line);
    psx_fatal_halt(line);
}

// Rounds to nearest with halves away from zero, and clamps to 32 bits: 5 / 2 gives 3 and -5 / 2
// gives -3. den must not be 0.
s32 div_round_away(s64 num, s64 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // The rounding is done on the magnitude, because integer division truncates towards zero and
    // would treat the two signs differently.
    s64 q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    return s32(q < INT32_MIN ? INT32_MIN : q > INT32_MAX ? INT32_MAX : q);
}

s32 imm_of(u32 word) { return s32(s16(word & 0xFFFF)); }

bool is_slt_imm_against(u32 word, int (*imm_test)(s32))
{
    // Opcodes 10 and 11 are SLTI and SLTIU.
    const u32 op = word >> 26;
    return (op == 10 || op == 11) && imm_test(imm_of(word));
}

int is_w_imm(s32 imm) { return psx_ws_is_cull_w_imm(imm); }

} // namespace

// ---- Native-wide NCLIP sites -----------------------------------------------------------

void psx_mod_set_native_wide_nclip_sites(const u32* addrs, const u32* words, int n)
{
    if (n < 0 || n > WS_SITE_CAP)
        plugin_fault("site count out of range");
    if (n > 0 && (!addrs || !words))
        plugin_fault("missing site list");
    // All words are checked before the table is touched, so a bad list never leaves it half
    // replaced.
    for (int i = 0; i < n; i++) {
        const u32 w = words[i], op = w >> 26, rt = (w >> 16) & 31;
        // BLEZ and BGTZ are opcodes 6 and 7 with rt 0; BLTZ and BGEZ share opcode 1 and differ in
        // rt, 0 or 1.
        const bool blez_bgtz = (op == 6 || op == 7) && rt == 0;
        const bool bltz_bgez = op == 1 && (rt == 0 || rt == 1);
        if (!blez_bgtz && !bltz_bgez)
            plugin_fault("expected word is no BLEZ, BGTZ, BLTZ or BGEZ");
    }
    s_nclip_n = n;
    // Installing a table clears the previous marks, so psx_mod_set_native_wide_nclip_previous_site
    // must be called again afterwards.
    for (int i = 0; i < n; i++)
        ws_nclip_sites[i] = {addrs[i] & 0x1FFFFFFFu, words[i], 0};
    ws_nclip_rescues = 0;
    ws_cull_tables_changed();
}

void psx_mod_set_native_wide_nclip_previous_site(u32 addr, u32 word)
{
    if (s_nclip_n == 0)
        plugin_fault("the site table is empty");
    const u32 a = addr & 0x1FFFFFFFu;
    for (int i = 0; i < s_nclip_n; i++)
        if (ws_nclip_sites[i].address == a && ws_nclip_sites[i].expected == word) {
            ws_nclip_sites[i].previous = 1;
            return;
        }
    plugin_fault("unknown site");
}

void ws_nclip_site_addresses(std::vector<u32>& out)
{
    for (int i = 0; i < s_nclip_n; i++)
        out.push_back(ws_nclip_sites[i].address);
}

// Decides a branch on an NCLIP result from the sign of the native-wide projection. Without a
// margin, a matching site or a known sign, the game's own decision stands.
int psx_ws_nclip_branch(u32 address, u32 word, u32 value, int game_taken)
{
    if (psx_ws_x_margin() <= 0 || !gpu_ws_precise_nclip_enabled())
        return game_taken;
    const u32 a = address & 0x1FFFFFFFu;
    const NclipSite* site = nullptr;
    for (int i = 0; i < s_nclip_n && !site; i++)
        if (ws_nclip_sites[i].address == a && ws_nclip_sites[i].expected == word)
            site = &ws_nclip_sites[i];
    if (!site)
        return game_taken;
    int sign = 0;
    const int known = site->previous ? gte_nclip_native_wide_previous_sign(s32(value), &sign)
                                     : gte_nclip_native_wide_sign(s32(value), &sign);
    if (!known)
        return game_taken;
    // Replays the branch condition on the new sign. If the game saw a positive value but the sign
    // is -1, a BGTZ that was taken is now not taken, and a rescue is counted.
    const u32 op = word >> 26;
    int taken;
    if (op == 7)
        taken = sign > 0;
    else if (op == 6)
        taken = sign <= 0;
    else
        taken = (word >> 16) & 1 ? sign >= 0 : sign < 0;
    // game_taken may be any nonzero value, so it is reduced to 0 or 1 before the comparison.
    if (taken != (game_taken != 0))
        ws_nclip_rescues++;
    return taken;
}

// ---- Margin predicates ----------------------------------------------------------------

u32 psx_ws_cull_slti(u32 value, s32 bound) { return s64(s32(value)) < s64(bound) + psx_ws_x_margin(); }

// Takes the instruction word, not a bound, and moves its immediate down: -16 with margin 53 tests
// value < -69.
u32 psx_ws_cull_slti_lower(u32 value, u32 word)
{
    return s64(s32(value)) < s64(imm_of(word)) - psx_ws_x_margin();
}

u32 psx_ws_cull_vxrange(u32 value, u32 word)
{
    const s32 m = psx_ws_x_margin();
    // One unsigned compare tests both edges. With immediate 320 and margin 53, -53 becomes 0 and
    // 372 becomes 425, both below 426; -54 wraps to 0xFFFF and 373 reaches 426, so both fail.
    return ((value + u32(m)) & 0xFFFFu) < u32(imm_of(word) + 2 * m);
}

u32 psx_ws_cull_sltiu(u32 value, s32 bound)
{
    const s32 m = psx_ws_x_margin();
    // The same shifted range test, but the low half is sign-extended first and the sum is not cut
    // to 16 bits.
    return u32(s32(s16(value & 0xFFFF)) + m) < u32(bound + 2 * m);
}

// Scales by the target aspect over 4:3: 1200 becomes 1600 at 16:9.
s32 psx_ws_depth_bound(s32 imm)
{
    if (psx_ws_x_margin() <= 0 || ws_cfg_den <= 0)
        return imm;
    return div_round_away(s64(imm) * 3 * ws_cfg_num, 4 * s64(ws_cfg_den));
}

// Shrinks the x part of a clip plane's normal, which tilts the side plane outward: 4096 becomes
// 3072 at 16:9. A local viewport uses its own width ratio instead.
u32 psx_ws_plane_nx(u32 loaded)
{
    if (psx_ws_x_margin() <= 0)
        return loaded;
    int half = 0, present = 0;
    if (ws_local_viewport_layout(nullptr, &half, &present, nullptr) && present > 0)
        return u32(div_round_away(s64(s32(loaded)) * half, present));
    if (ws_cfg_num <= 0)
        return loaded;
    return u32(div_round_away(s64(s32(loaded)) * 4 * ws_cfg_den, 3 * s64(ws_cfg_num)));
}

// The largest signed value, so no signed x can exceed the bound while there is a margin.
u32 psx_ws_xclip_bound(u32 loaded) { return psx_ws_x_margin() >= 1 ? 0x7FFFFFFFu : loaded; }

int psx_ws_cull_bltz(u32 value) { return s64(s32(value)) < -s64(psx_ws_x_margin()); }

// For margins of 0 and up this is the exact opposite of psx_ws_cull_bltz, so paired branches agree
// on the edge: with margin 53, -53 is still inside.
int psx_ws_cull_bgez(u32 value)
{
    const s32 m = psx_ws_x_margin();
    return s32(value) >= -(m > 0 ? m : 0);
}

int psx_ws_cull_bltz_hi(u32 value)
{
    const s32 m = psx_ws_x_margin();
    // The value carries its pixels in the upper half, so the margin is scaled by 65536 to match.
    return s64(s32(value)) < -s64(m > 0 ? m : 0) * 65536;
}

// Rebuilds the result of a LUI whose upper half is a screen bound, pushing it away from zero: 320
// with margin 53 becomes 373 << 16, and -320 becomes -373 << 16. Zero has no side and stays 0.
u32 psx_ws_cull_lui_hi(u32 imm)
{
    const s32 m = psx_ws_x_margin();
    const s32 v = s16(imm & 0xFFFF);
    if (m < 1)
        return (imm & 0xFFFFu) << 16;
    if (v > 0)
        return (u32(v + m) & 0xFFFFu) << 16;
    if (v < 0)
        return (u32(v - m) & 0xFFFFu) << 16;
    return 0;
}

// Only the exact edges move: with width 320 and margin 53, 0 becomes -53 and 320 becomes 373,
// while 100 passes unchanged.
u32 psx_ws_clip_edge_x(u32 value, s32 width)
{
    const s32 m = psx_ws_x_margin();
    if (m <= 0)
        return value;
    if (value == 0)
        return u32(-m);
    if (s32(value) == width)
        return u32(width + m);
    return value;
}

s32 psx_ws_screen_x_bound(s32 imm)
{
    const s32 m = psx_ws_x_margin();
    return imm < 0 ? imm - m : imm > 0 ? imm + m : 0;
}

u32 psx_ws_player_x_bound(u32 value)
{
    const s32 m = psx_ws_x_margin();
    if (m <= 0)
        return value;
    // Scales about zero by the wide width over 320: 160 with margin 53 becomes 160 * 426 / 320 =
    // 213. The product is 64-bit so it cannot overflow on the way.
    return u32(s32(s64(s32(value)) * (320 + 2 * s64(m)) / 320));
}

s32 psx_ws_cull_scale(s32 value, s32 half_extent)
{
    const s32 m = psx_ws_x_margin();
    if (m <= 0 || half_extent <= 0)
        return value;
    // Widens in proportion to the half extent: 100 with half extent 160 and margin 53 becomes 133,
    // the fraction cut off.
    const s64 r = s64(value) * (s64(half_extent) + m) / half_extent;
    return s32(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

u32 psx_ws_cull_keep_result(u32 game_result, u32 keep) { return psx_ws_x_margin() > 0 ? keep : game_result; }

// With a margin, only the bits in mask still reject: value 4 with mask 1 is rejected by the game's
// test but kept in the wide view.
int psx_ws_masked_reject(u32 value, u32 mask) { return psx_ws_x_margin() > 0 ? (value & mask) != 0 : value != 0; }

// Returns 1 for a listed site even at margin 0; out then simply receives the game's own result.
int psx_ws_cull_keep_site(u32 address, u32 word, u32 game_result, u32* out)
{
    const WsCullKeepSite* site = ws_find_keep_site(address, word);
    if (!site)
        return 0;
    if (out)
        *out = psx_ws_cull_keep_result(game_result, site->keep);
    return 1;
}

int psx_ws_cull_scale_site(u32 address, u32 word, u32 rs_value, u32 rt_value, u32* out)
{
    const WsCullScaleSite* site = ws_find_scale_site(address, word);
    if (!site)
        return 0;
    if (out) {
        u32 a = rs_value, b = rt_value;
        // Refers to the one operand to be widened; both are local copies, so the caller's values
        // stay as they are.
        u32& scaled = site->operand ? b : a;
        scaled = u32(psx_ws_cull_scale(s32(scaled), s32(site->half_extent)));
        *out = (word & 0x3F) == 0x2A ? s32(a) < s32(b) : a < b;
    }
    return 1;
}

// Returns the branch decision itself, so an unlisted site hands back game_taken.
int psx_ws_masked_reject_site(u32 address, u32 word, u32 value, int game_taken)
{
    const WsMaskedRejectSite* site = ws_find_masked_reject_site(address, word);
    return site ? psx_ws_masked_reject(value, site->mask) : game_taken;
}

// ---- Automatic detection ---------------------------------------------------------------

int psx_ws_func_has_screen_cull(const u32* words, int count)
{
    // Both a width and a height compare must occur, in either order and at any distance within the
    // window; a width compare alone is not enough.
    bool width = false, height = false;
    for (int i = 0; i < count; i++) {
        width = width || is_slt_imm_against(words[i], is_w_imm);
        height = height || is_slt_imm_against(words[i], ws_is_cull_h_imm);
        if (width && height)
            return 1;
    }
    return 0;
}

// Tells whether a BLTZ tests the left screen edge, judged by a width compare near it. Either that
// compare directly follows the branch, or the branch tests a sum whose matching difference is
// compared with the width soon after.
int psx_ws_cull_bltz_at(const u32* words, int count, int index)
{
    if (index < 0 || index >= count)
        return 0;
    const u32 w = words[index];
    if ((w >> 26) != 1 || ((w >> 16) & 31) != 0)
        return 0;
    if (index + 1 < count && is_slt_imm_against(words[index + 1], is_w_imm))
        return 1;
    if (index < 1)
        return 0;
    const u32 add = words[index - 1];
    const u32 rs = (w >> 21) & 31;
    // The word before must be an ADDU that writes the register the branch tests.
    if ((add >> 26) != 0 || (add & 0x3F) != 0x21 || ((add >> 11) & 31) != rs)
        return 0;
    for (int j = index + 1; j <= index + 4 && j < count; j++) {
        const u32 sub = words[j];
        // Looks for a SUBU with the same two sources; the mask drops the destination, which may
        // differ. The pair forms x + w, tested against 0, and x - w, tested against the width.
        if ((sub & 0xFFFF003Fu) != ((add & 0xFFFF0000u) | 0x23))
            continue;
        for (int k = j + 1; k <= j + 2 && k < count; k++)
            if (is_slt_imm_against(words[k], is_w_imm))
                return 1;
    }
    return 0;
}
