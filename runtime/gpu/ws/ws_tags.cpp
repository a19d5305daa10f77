// Primitive tags: the packet signature, the tag tables with their insertion rule, the tagging
// calls of plugins, game hooks and native overlays, and the lookups GP0 execution and the
// renderers make (HUD sides, sprite and screen tags, world roles, backdrop classification).
// Owns every tag table and the tag statistics; tables go stale by frame, never by clearing.
#include <cmath>
#include <cstring>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_internal.h"

// Each table is hashed by packet key, and a tag is written before its packet executes. A lookup
// starts from the source address and words of the current GP0 command, probes the same slots the
// insertion used, and ignores tags more than two frames old. Most tags also carry a hash of the
// command words, so memory reused for another packet does not inherit the tag. Side, repeat and
// radial tags are keyed by the first command word, sprite, screen and role tags by the address
// handed to the tagging call.
WsTag ws_tags[WS_TAGS];
WsSideTag ws_hud_anchor_tags[WS_TAGS], ws_background_tags[WS_TAGS], ws_reveal_clear_tags[WS_TAGS],
    ws_screen_mask_tags[WS_TAGS];
WsRepeatTag ws_repeat_rect_tags[WS_SMALL_TAGS];
WsRadialTag ws_radial_screen_mask_tags[WS_SMALL_TAGS];
WsRoleTag ws_primitive_roles[WS_TAGS];
WsTagStats ws_hud_tag_stats, ws_background_tag_stats;
s32 ws_background_tags_used;
u32 ws_background_tag_frame;
u32 ws_last_tag_stamp = -1000u;
WsPrimFilter ws_prim_filter;
s32 g_ws_bd_stretch_on = 1;
s32 g_ws_bd_stretch_pct;
s32 g_ws_bd_phase_mode = 1;
s32 g_ws_bd_phase_thresh = 24;

// Starts at a value the frame counter does not hold at startup, so the first frame begins with its
// backdrop phase open.
static u32 s_phase_end_frame = -1u; // frame whose backdrop phase is over

u32 ws_frame_now(void) { return (u32)s_frame_count; }
// A tag set in frame 10 holds in frames 10, 11 and 12. The unsigned difference survives a counter
// wrap, and a tag stamped later than now gives a huge difference and counts as stale.
int ws_fresh(u32 tagged, u32 now) { return now - tagged <= 2; }

// Hashes the words byte by byte, low byte first, in the FNV-1a manner, and mixes the count in
// last. Writers and checkers must pass the same number of words, or the signatures differ.
void ws_prepass_packet_guard(WsPacketSig* sig, const u32* words, u32 count)
{
    u64 h = 0x14650FB0739D0383ull;
    for (u32 k = 0; k < count; k++)
        for (int b = 0; b < 4; b++)
            h = (h ^ (words[k] >> (8 * b) & 0xFF)) * 0x100000001B3ull;
    sig->count = count;
    sig->hash = (h ^ count) * 0x100000001B3ull;
}

// Copies all n words or none: a misaligned address, an oversized count or a range leaving its
// memory returns 0 with out untouched.
int ws_guest_words(u32 addr, u32* out, u32 n)
{
    const u32 phys = addr & 0x1FFFFFFF, bytes = 4 * n;
    if (addr & 3 || n > 0x10000)
        return 0;
    // Subtracting from the RAM size avoids the overflow that phys + bytes could have.
    if (phys < g_psx_ram_size && g_psx_ram_size - phys >= bytes) {
        std::memcpy(out, g_psx_ram + phys, bytes);
        return 1;
    }
    if (psx_mod_gpu_dma_memory_contains(phys, bytes)) {
        // The extra memory begins at 0x800000 within the low 24 bits, so an address ending in
        // 0x800010 reads from offset 0x10.
        std::memcpy(out, mod_gpu_dma_memory + ((phys & 0xFFFFFF) - 0x800000), bytes);
        return 1;
    }
    return 0;
}

int ws_source_known(void)
{
    const u32 src = gp0_cmd_source_addr, phys = src & 0x1FFFFFFF;
    return src != 0xFFFFFFFF && (phys < g_psx_ram_size || psx_mod_gpu_dma_memory_contains(phys, 4));
}

int ws_hud_command_words(u32 addr, u32* words, u32* count)
{
    u32 first;
    // The first word is read alone because its opcode gives the length. Opcodes below 0x20 are not
    // drawing commands and are refused.
    if (!ws_guest_words(addr, &first, 1) || first < 0x20000000u)
        return 0;
    const int n = gp0_command_word_count(first >> 24);
    // Callers pass arrays of 16 words, so a longer command must be refused before the copy.
    if (n <= 0 || n > 16 || !ws_guest_words(addr, words, (u32)n))
        return 0;
    *count = (u32)n;
    return 1;
}

namespace {

// Cross-multiplied to stay in integers: 16:9 gives 48 > 36 and passes, 4:3 gives 12 > 12 and does
// not.
int native_wide_wider(void) { return ws_mode == 2 && (s64)ws_cfg_num * 3 > (s64)ws_cfg_den * 4; }

// The slot insertion writes (Algorithms' rule): the first empty or same-key probe, else the
// home slot unless a probe k >= 1 is 3 or more frames old (the highest such k).
template <typename Slot, typename Empty>
Slot* insert_slot(Slot* table, u32 size, int probes, u32 key, Empty empty)
{
    // Packet addresses are multiples of 4, so dividing first lets neighbouring packets use
    // neighbouring slots.
    const u32 home = (key / 4) % size, now = ws_frame_now();
    int victim = 0;
    for (int k = 0; k < probes; k++) {
        Slot& s = table[(home + k) % size];
        if (empty(s) || s.key == key)
            return &s;
    }
    // An age of 3 is where ws_fresh starts to fail, so a victim other than the home slot is
    // already invisible to lookups. Ages 5, 1 and 4 at probes 1 to 3 pick probe 3. If no neighbour
    // is that old, the home slot is overwritten even when its tag is fresh.
    for (int k = 1; k < probes; k++)
        if (now - table[(home + k) % size].frame >= 3)
            victim = k;
    return &table[(home + victim) % size];
}

// Whether any side table may hold a used tag: a reset clears them only then, so the first
// reset leaves the fresh (zero) tables untouched instead of writing every page of them.
bool s_side_tags_held = false;

WsSideTag* insert_side(WsSideTag* table, u32 size, u32 key)
{
    return insert_slot(table, size, 8, key, [](const WsSideTag& s) { return !s.used; });
}

// Stores a side tag for the packet whose command words start at cmd (already read).
void store_side(WsSideTag* table, u32 size, u32 cmd, int side, const u32* words, u32 n)
{
    const u32 key = psx_gpu_packet_key(cmd);
    WsSideTag* s = insert_side(table, size, key);
    s->key = key;
    s->frame = ws_frame_now();
    s->side = (s8)(side < 0 ? -1 : side > 0 ? 1 : 0);
    s->used = 1;
    // Without this the next scene reset would skip the side tables and leave the tag in place.
    s_side_tags_held = true;
    ws_prepass_packet_guard(&s->sig, words, n);
}

// The packet at the node address: aligned, below the last word, with readable commands.
int node_words(u32 addr, u32* words, u32* n)
{
    // The commands start one word after the node header; the upper limit keeps addr + 4 from
    // wrapping to 0.
    return (addr & 3) == 0 && addr < 0xFFFFFFFCu && ws_hud_command_words(addr + 4, words, n);
}

int refuse(WsTagStats* st)
{
    if (st)
        st->rejected++;
    return 0;
}

WsTag* store_screen(u32 addr, s32 anchor, const u32* words, u32 n)
{
    const u32 key = psx_gpu_packet_key(addr);
    WsTag* t = insert_slot(ws_tags, WS_TAGS, 8, key, [](const WsTag& s) { return s.key == 0; });
    *t = WsTag{};
    t->key = key;
    t->frame = ws_frame_now();
    t->anchor = anchor;
    // Kind 1 marks a tag with a signature, which tag_hit must compare. Sprite tags take none and
    // match by key and age alone.
    t->kind = 1;
    ws_prepass_packet_guard(&t->sig, words, n);
    return t;
}

WsRoleTag* role_slot(u32 addr)
{
    const u32 key = psx_gpu_packet_key(addr), now = ws_frame_now();
    WsRoleTag* r = insert_slot(ws_primitive_roles, WS_TAGS, 4, key, [](const WsRoleTag& s) { return s.key == 0; });
    // One slot holds both roles of a packet. A second call in the same frame keeps the role set by
    // the first; a new key or a new frame clears both, so no old role is carried along.
    if (r->key != key || r->frame != now)
        r->hud_side = 0, r->world = 0;
    r->key = key;
    r->frame = now;
    return r;
}

const WsRoleTag* role_lookup(u32 key)
{
    const u32 now = ws_frame_now();
    // Four probes, as in role_slot; the two counts must stay equal or stored roles could be
    // missed.
    for (int k = 0; k < 4; k++) {
        const WsRoleTag& r = ws_primitive_roles[(key / 4 + k) % WS_TAGS];
        if (r.key == key && ws_fresh(r.frame, now))
            return &r;
    }
    return nullptr;
}

int sig_matches(const WsPacketSig& sig, const u32* words, u32 n)
{
    if (sig.count != n)
        return 0;
    WsPacketSig now;
    ws_prepass_packet_guard(&now, words, n);
    return now.hash == sig.hash;
}

// Clamped to 0 to 16, the longest packet a tag can describe.
int current_words(void) { return gp0_words_needed < 0 ? 0 : gp0_words_needed > 16 ? 16 : gp0_words_needed; }

// A sprite or screen tag of key hits (step 1 when squash_signature, else step 2).
int tag_hit(u32 key, int squash_signature)
{
    const u32 now = ws_frame_now(), n = (u32)current_words();
    for (int k = 0; k < 8; k++) {
        const WsTag& t = ws_tags[(key / 4 + k) % WS_TAGS];
        if (t.key != key || !ws_fresh(t.frame, now))
            continue;
        if (t.kind == 0)
            return 1;
        // Screen tags hit only when the caller asks for the signature check and the words are
        // unchanged; without the flag they are passed over.
        if (squash_signature && sig_matches(t.sig, gp0_cmd_buf, n))
            return 1;
    }
    return 0;
}

// Textured polygons and variable-size textured rectangles; the fixed-size sprites are not
// included.
int textured_prim(u32 op) { return ((op & 0xE0) == 0x20 && (op & 4)) || (op >= 0x64 && op <= 0x67); }

int filter_selects(u32 cmd)
{
    const WsPrimFilter& f = ws_prim_filter;
    const u32 op = cmd >> 24, src = gp0_cmd_source_addr;
    const int textured = textured_prim(op);
    switch (f.mode) {
    // Both ends are inclusive, but lo must be below hi, so a range left at zero selects nothing.
    case 1: return f.lo < f.hi && src >= f.lo && src <= f.hi;
    case 2: return textured && (gp0_cmd_buf[2] >> 16) == (f.value & 0xFFFF);
    case 3: return textured && ((gp0_cmd_buf[4] >> 16) & 0x1FF) == (f.value & 0x1FF);
    case 4: return psx_ws_prim_is_tagged();
    case 5: return textured && !psx_ws_prim_is_tagged();
    case 6: return textured;
    case 7: return 1;
    case 8: return !textured;
    default: return 0;
    }
}

void note_source_range(u32 now)
{
    WsPrimFilter& f = ws_prim_filter;
    const u32 src = gp0_cmd_source_addr;
    // The first primitive of a frame restarts both bounds, so the range describes one frame only.
    if (f.frame != now) {
        f.frame = now;
        f.src_lo = f.src_hi = src;
    }
    f.src_lo = src < f.src_lo ? src : f.src_lo;
    f.src_hi = src > f.src_hi ? src : f.src_hi;
}

} // namespace

// Returns 1 for a hit, 0 when the key has no tag, -1 when its tag is stale and -2 when the words
// changed. The first slot with the key decides, and side is written only on a hit. The probe wraps
// at WS_TAGS, so the table must have that size.
int ws_hud_anchor_lookup_result(const WsSideTag* table, u32 key, u32 count, u32 frame, int* side)
{
    for (int k = 0; k < 8; k++) {
        const WsSideTag& s = table[(key / 4 + k) % WS_TAGS];
        if (!s.used || s.key != key)
            continue;
        if (!ws_fresh(s.frame, frame))
            return -1;
        if (count > 16 || !sig_matches(s.sig, gp0_cmd_buf, count))
            return -2;
        if (side)
            *side = s.side;
        return 1;
    }
    return 0;
}

// ---- Tagging calls --------------------------------------------------------------------

int psx_ws_sprite_tag(const CPUState* cpu)
{
    if (ws_mode == 0 || ws_anchor_addr == 0 || !cpu || !cpu->read_word)
        return 0;
    const u32 key = psx_gpu_packet_key(cpu->gpr[4]);
    WsTag* t = insert_slot(ws_tags, WS_TAGS, 8, key, [](const WsTag& s) { return s.key == 0; });
    *t = WsTag{};
    t->key = key;
    t->frame = ws_frame_now();
    // The anchor is the low halfword, sign-extended: 0xFFF0 gives -16.
    t->anchor = (s32)(s16)(cpu->read_word(ws_anchor_addr) & 0xFFFF);
    ws_last_tag_stamp = t->frame;
    return 1;
}

int gpu_ws_tag_hud_prim(u32 addr, int side)
{
    ws_hud_tag_stats.requests++;
    // Interface tags serve both modes: native wide when wider than 4:3, and squash when its ratio
    // is not 1.
    const int wide = native_wide_wider() || (ws_mode == 1 && ws_xnum != ws_xden);
    u32 words[16], n;
    if (!wide || !node_words(addr, words, &n))
        return refuse(&ws_hud_tag_stats);
    store_side(ws_hud_anchor_tags, WS_TAGS, addr + 4, side, words, n);
    ws_hud_tag_stats.last_insert_frame = ws_frame_now();
    return 1;
}

int gpu_ws_tag_background_prim(u32 addr)
{
    ws_background_tag_stats.requests++;
    u32 words[16], n;
    // Only opaque polygons qualify: opcodes above 0x3F are not polygons, and bit 1 marks
    // semi-transparency.
    if (!native_wide_wider() || !node_words(addr, words, &n) || (words[0] >> 24) > 0x3F || (words[0] >> 24 & 2))
        return refuse(&ws_background_tag_stats);
    store_side(ws_background_tags, WS_TAGS, addr + 4, 0, words, n);
    ws_background_tags_used = 1;
    ws_background_tag_frame = ws_background_tag_stats.last_insert_frame = ws_frame_now();
    return 1;
}

int gpu_ws_tag_black_reveal_rect(u32 addr)
{
    u32 words[16], n;
    // Shifting by 25 drops the lowest opcode bit, so 0x64 and 0x65 pass while the semi-transparent
    // 0x66 and 0x67 do not.
    if (!native_wide_wider() || !node_words(addr, words, &n) || (words[0] >> 25) != 0x64 >> 1)
        return 0;
    store_side(ws_reveal_clear_tags, WS_TAGS, addr + 4, 0, words, n);
    return 1;
}

int gpu_ws_tag_repeat_rect(u32 addr, s32 repeat)
{
    u32 words[16], n;
    if (ws_mode != 2 || repeat < 1 || repeat > 4096 || !native_wide_wider() || !node_words(addr, words, &n) ||
        (words[0] >> 25) != 0x64 >> 1)
        return 0;
    const s32 w = words[3] & 0xFFFF, h = words[3] >> 16, u = words[2] & 0xFF;
    // The texture span must not run past column 255: u 200 with width 56 is accepted, width 57 is
    // refused.
    if (w < 1 || w > 256 || h < 1 || h > 511 || u + w > 256)
        return 0;
    const u32 key = psx_gpu_packet_key(addr + 4);
    WsRepeatTag* s
        = insert_slot(ws_repeat_rect_tags, WS_SMALL_TAGS, 8, key, [](const WsRepeatTag& t) { return !t.used; });
    s->key = key;
    s->frame = ws_frame_now();
    s->repeat = repeat;
    s->used = 1;
    ws_prepass_packet_guard(&s->sig, words, n);
    return 1;
}

int gpu_ws_tag_screen_mask_quad(u32 addr)
{
    u32 words[16], n;
    if (!native_wide_wider() || !node_words(addr, words, &n) || n != 5 || (words[0] >> 24 & 0xFD) != 0x28)
        return 0;
    store_side(ws_screen_mask_tags, WS_TAGS, addr + 4, 0, words, n);
    return 1;
}

int gpu_ws_tag_radial_screen_mask_quad(u32 addr, float radius)
{
    u32 words[16], n;
    // The range test is written negated so that a NaN radius fails it as well.
    if (!native_wide_wider() || !std::isfinite(radius) || !(radius >= 1.0f && radius <= 64.0f) ||
        !node_words(addr, words, &n))
        return 0;
    const u32 op = words[0] >> 24 & 0xFD;
    // A flat quad of five words or a shaded one of eight; the 0xFD mask admits the
    // semi-transparent forms too.
    if (!((n == 5 && op == 0x28) || (n == 8 && op == 0x38)))
        return 0;
    const u32 key = psx_gpu_packet_key(addr + 4);
    WsRadialTag* s = insert_slot(ws_radial_screen_mask_tags, WS_SMALL_TAGS, 8, key,
                                 [](const WsRadialTag& t) { return !t.used; });
    s->key = key;
    s->frame = ws_frame_now();
    s->side = 0;
    s->used = 1;
    ws_prepass_packet_guard(&s->sig, words, n);
    s->radius = radius;
    return 1;
}

int gpu_ws_tag_screen_prim(u32 addr, s32 anchor)
{
    u32 words[16], n;
    if (ws_mode == 0 || (addr & 3) || !node_words(addr, words, &n))
        return 0;
    WsTag* t = store_screen(addr, anchor, words, n);
    // The slot index plus one, so that 0 can mean failure. The strip and stretch variants subtract
    // the one again to fill in their fields, which has to happen afterwards because store_screen
    // clears the tag.
    return (int)(t - ws_tags) + 1;
}

int gpu_ws_tag_tiled_strip(u32 addr, s32 anchor, s32 span, s32 tile_width)
{
    if (tile_width < 1 || tile_width > 256 || span > 4096 || span < tile_width)
        return 0;
    const int slot = gpu_ws_tag_screen_prim(addr, anchor);
    if (slot) {
        ws_tags[slot - 1].span = span;
        ws_tags[slot - 1].tile_width = tile_width;
    }
    return slot;
}

int gpu_ws_tag_stretched_prim(u32 addr, s32 x0, s32 x1, s32 anchor, s32 extra)
{
    if (x0 >= x1)
        return 0;
    const int slot = gpu_ws_tag_screen_prim(addr, anchor);
    if (slot) {
        s32* f = ws_tags[slot - 1].stretch;
        f[0] = x0, f[1] = x1, f[2] = anchor, f[3] = extra;
    }
    return slot;
}

int gpu_ws_tag_hud_primitive(u32 addr, int side)
{
    // Key 0 marks an empty role slot, so a packet with that key cannot be stored.
    if (psx_gpu_packet_key(addr) == 0)
        return 0;
    role_slot(addr)->hud_side = (s8)(side < 0 ? -1 : side > 0 ? 1 : 0);
    return 1;
}

int gpu_ws_tag_world_primitive(u32 addr, int flag)
{
    if (psx_gpu_packet_key(addr) == 0)
        return 0;
    role_slot(addr)->world = flag != 0;
    return 1;
}

// ---- Queries --------------------------------------------------------------------------

int psx_ws_prim_is_tagged(void)
{
    const u32 src = gp0_cmd_source_addr;
    if (ws_mode == 0 || !ws_source_known())
        return 0;
    // A node's header lies one word before its first command, so a node tag matches that first
    // command and not later ones in the same node. The last lookup tries the command's own
    // address, for tags keyed that way.
    const u32 node_key = psx_gpu_packet_key(src - 4);
    if (ws_mode == 1) {
        if (current_words() > 0) {
            if (tag_hit(node_key, 1))
                return 1;
        } else {
            const u32 now = ws_frame_now();
            for (int k = 0; k < 8; k++) {
                const WsTag& t = ws_tags[(node_key / 4 + k) % WS_TAGS];
                // With no command words to hash, a tag passes if it has no signature or if it was
                // signed over zero words.
                if (t.key == node_key && ws_fresh(t.frame, now) &&
                    (t.kind == 0 || (t.sig.count == 0 && t.sig.hash == WS_SIG_EMPTY_HASH)))
                    return 1;
            }
        }
    } else if (tag_hit(node_key, 0)) {
        return 1;
    }
    return tag_hit(psx_gpu_packet_key(src), 0);
}

int ws_tagged_world_primitive(void)
{
    if (!ws_source_known())
        return 0;
    const WsRoleTag* r = role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4));
    return r && r->world;
}

int ws_primitive_role(void)
{
    if (!ws_source_known())
        return 0;
    const WsRoleTag* r = role_lookup(psx_gpu_packet_key(gp0_cmd_source_addr - 4));
    return r ? r->hud_side : 0;
}

void ws_bg_phase_note(u32 op)
{
    // The first shaded polygon ends the backdrop phase for the rest of the frame.
    if (op >= 0x30 && op <= 0x3F && s_phase_end_frame != ws_frame_now()) {
        s_phase_end_frame = ws_frame_now();
        ws_last_world3d_stamp = s_phase_end_frame;
    }
}

// The sources are asked in a fixed order and the first to decide wins: a fresh background tag, the
// primitive filter, a world tag, the textured edge mode, and last the backdrop phase with the
// sprite and screen tags. It returns 0 for no, 1 for backdrop and 2 for a textured polygon in edge
// mode.
int psx_ws_prim_in_backdrop(void)
{
    const u32 now = ws_frame_now(), src = gp0_cmd_source_addr, cmd = gp0_cmd_buf[0], n = (u32)current_words();
    const int known = ws_source_known();
    // 12 words is the longest polygon, a shaded textured quad.
    if (ws_background_tags_used && ws_mode == 2 && !gpu_ws_present_native_43() &&
        ws_fresh(ws_background_tag_frame, now) && n >= 1 && n <= 12 && known && !(src & 3) &&
        (src & 0x1FFFFFFF) < 0x200000) {
        int side = 0;
        const int r = ws_hud_anchor_lookup_result(ws_background_tags, psx_gpu_packet_key(src), n, now, &side);
        if (r == 1) {
            ws_background_tag_stats.hits++;
            ws_background_tag_stats.last_hit_frame = now;
            return 1;
        }
        if (r == -1)
            ws_background_tag_stats.stale++;
        else if (r == -2)
            ws_background_tag_stats.changed++;
    }
    if (known)
        note_source_range(now);
    // While a filter mode is set it decides alone, and the world tags and the phase are not
    // consulted.
    if (ws_prim_filter.mode != 0) {
        if (!filter_selects(cmd))
            return 0;
        ws_prim_filter.matches++;
        if (psx_ws_prim_is_tagged())
            ws_prim_filter.tagged_matches++;
        return 1;
    }
    if (ws_tagged_world_primitive())
        return 0;
    if (ws_nw_textured_edges && (cmd & 0xE4000000u) == 0x24000000u)
        return 2;
    // Noted before the phase is read, so the polygon that ends the phase is itself already outside
    // the backdrop.
    ws_bg_phase_note(cmd >> 24);
    const int phase_over = s_phase_end_frame == now;
    if (ws_nw_phase_backdrop && !phase_over)
        return 1;
    if (phase_over)
        return 0;
    return psx_ws_prim_is_tagged();
}

// Follows the used flag and not the tag's age, so it stays on through frames without tags until a
// scene reset. The stretch query below needs a recent tag as well.
int gpu_ws_background_requires_full_composite(void) { return ws_background_tags_used && native_wide_wider(); }

int gpu_ws_background_stretch_active(void)
{
    return gpu_ws_background_requires_full_composite() && !gpu_ws_present_native_43() &&
           ws_fresh(ws_background_tag_frame, ws_frame_now());
}

void gpu_ws_get_tag_stats(WsTagStats* hud, WsTagStats* background)
{
    if (hud)
        *hud = ws_hud_tag_stats;
    if (background)
        *background = ws_background_tag_stats;
}

int ws_axis_aligned_quad(const s32* x, const s32* y)
{
    s32 x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
    for (int k = 1; k < 4; k++) {
        x0 = x[k] < x0 ? x[k] : x0, x1 = x[k] > x1 ? x[k] : x1;
        y0 = y[k] < y0 ? y[k] : y0, y1 = y[k] > y1 ? y[k] : y1;
    }
    int seen = 0;
    for (int k = 0; k < 4; k++) {
        if ((x[k] != x0 && x[k] != x1) || (y[k] != y0 && y[k] != y1))
            return 0;
        // Gives each vertex the bit of its corner in the bounding box; all four corners must be
        // taken, in any order. Vertices (0,0), (10,0), (0,5), (10,5) set 1, 2, 4 and 8, which is
        // 15. A quad of zero width fills only two corners and fails.
        seen |= 1 << ((x[k] == x1) | (y[k] == y1) << 1);
    }
    return seen == 15;
}

// Clears the side and repeat tags and reopens the backdrop phase; sprite, screen, radial and role
// tags are left to age out.
void ws_hud_reset_scene_state(void)
{
    if (s_side_tags_held)
        for (WsSideTag* t : {ws_hud_anchor_tags, ws_background_tags, ws_reveal_clear_tags, ws_screen_mask_tags})
            for (u32 k = 0; k < WS_TAGS; k++)
                t[k].used = 0;
    s_side_tags_held = false;
    for (WsRepeatTag& t : ws_repeat_rect_tags)
        t.used = 0;
    ws_background_tags_used = 0;
    s_phase_end_frame = -1u;
    ws_last_tag_stamp = ws_frame_now() - 1000;
}
