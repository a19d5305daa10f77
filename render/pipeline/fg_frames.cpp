// Frame generation's capture into frame lists, the frame-buffer bookkeeping at presents, the
// finishing of a list into primitives with the choice of the next list (fg_rotate), and the
// checks of a pair. Render thread only, called from the replay of every captured command and
// from the real-frame plan; buffers grow by doubling and are kept.
#include "render/pipeline/fg_frames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/pipeline/fg_internal.h"

namespace {

constexpr uint32_t k_fnv_seed = 0x811c9dc5u;
// Starting capacities in elements, not bytes, except that the command stream's elements are bytes.
// 8192 starts both the offset array and the command-to-primitive map.
constexpr uint64_t k_first_bytes = 1u << 20;
constexpr uint32_t k_first_starts = 8192;
constexpr uint32_t k_first_raw = 4096;

// Grows *p to hold at least need elements of size bytes (doubling from first).
template <class T, class N> int grow(T** p, N* cap, uint64_t need, N first)
{
    // Returns 1 with room for need elements, or 0 with *p and *cap untouched, so the old contents
    // stay usable after a failure. With 8192 elements held and 8193 needed, the new capacity is
    // 16384.
    if (need <= *cap)
        return 1;
    uint64_t c = *cap ? *cap : first;
    while (c < need)
        c *= 2;
    // The new capacity must fit the capacity type, or storing it in *cap would truncate it; the
    // second test caps the block at 2^40 bytes before the size is multiplied out.
    if (c > N(~N(0)) || c > (uint64_t(1) << 40) / sizeof(T))
        return 0;
    void* q = fg_alloc(size_t(c) * sizeof(T));
    if (!q)
        return 0;
    if (*p) {
        // The whole old capacity is copied because grow does not know how many elements are in
        // use.
        std::memcpy(q, *p, size_t(*cap) * sizeof(T));
        fg_free(*p);
    }
    *p = static_cast<T*>(q);
    *cap = N(c);
    return 1;
}

// Reads the 32-bit word at index i of a payload. A word not wholly inside the payload reads as 0,
// so short commands need no check by the caller; memcpy keeps unaligned payloads legal.
int32_t word(const void* payload, uint32_t bytes, int i)
{
    int32_t v = 0;
    if (uint32_t(i + 1) * 4 <= bytes)
        std::memcpy(&v, static_cast<const uint8_t*>(payload) + i * 4, 4);
    return v;
}

// Zeroes the list's state before the hook fills it, so without a hook the list starts from zeros.
void seed(FgFrames* f, FgFrameList* list)
{
    std::memset(list->state, 0, sizeof list->state);
    if (f->hooks.seed_state)
        f->hooks.seed_state(f->hooks.user, list->state);
}

// The draw area as the renderer has it now; afterwards the replayed commands keep it.
void take_area(FgFrames* f)
{
    // Reads the state that seed has just written, so it must follow a seeding of the current list.
    // fg_rotate does not call it: the area carries over from one list to the next.
    for (int i = 0; i < 4; i++)
        f->area[i] = f->l[f->cur].state[FG_ST_AREA_X1 + i];
}

// Forgets the raw triangles together with the pending precise coordinates and source. Raw records
// hold command indices into the current list, so they must go whenever that list is emptied or
// replaced.
void clear_latches(FgFrames* f)
{
    f->nraw = 0;
    f->pc_valid = 0;
    f->src_valid = 0;
}

void empty_list(FgFrames* f, FgFrameList* list)
{
    // Only the counts drop to zero; the command and offset arrays stay allocated for the next
    // capture.
    list->used = 0;
    list->count = 0;
    list->valid = 0;
    fg_prims_reset(&list->prims);
    seed(f, list);
}

int pending(const FgFrames* f) { return f->hooks.plan_pending && f->hooks.plan_pending(f->hooks.user); }

// Command ids worth storing in a list. The triangle ids are all among them, so a triangle that
// reaches capture_triangle has a stored command to point at.
int keeps(int id)
{
    return (id >= 1 && id <= 7) || (id >= 9 && id <= 17) || id == 20 || id == 21 || (id >= 23 && id <= 28) ||
           id == 33 || id == 39;
}

int is_triangle(int id) { return (id >= 9 && id <= 12) || id == 28; }

int find_buf(const FgFrames* f, int x, int y)
{
    // Right and bottom edges are exclusive: a buffer at x 0 with width 320 holds 319 but not 320.
    // Where buffers overlap, the lowest index wins; -1 means the point lies in none.
    for (int i = 0; i < f->nbuf; i++) {
        const FgFrameRect& b = f->buf[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
            return i;
    }
    return -1;
}

int append_command(FgFrameList* l, int id, int flags, const void* payload, uint32_t bytes)
{
    // A record is an 8-byte head (16-bit id, 16-bit flags, 32-bit payload size) and the payload
    // padded to a multiple of 4. A 5-byte payload pads to 8 and takes 16 bytes, while the head
    // still says 5.
    const uint64_t padded = (uint64_t(bytes) + 3) & ~uint64_t(3);
    // Both arrays grow before anything is written, so a failure leaves used and count as they were
    // and the list still holds whole records only.
    if (!grow(&l->bytes, &l->capacity, l->used + 8 + padded, k_first_bytes) ||
        !grow(&l->starts, &l->starts_capacity, uint64_t(l->count) + 1, k_first_starts))
        return 0;
    uint8_t* at = l->bytes + l->used;
    const uint16_t head[2] = {uint16_t(id), uint16_t(flags)};
    std::memcpy(at, head, 4);
    std::memcpy(at + 4, &bytes, 4);
    if (bytes)
        std::memcpy(at + 8, payload, bytes);
    if (padded > bytes)
        std::memset(at + 8 + bytes, 0, size_t(padded - bytes));
    l->starts[l->count++] = uint32_t(l->used);
    l->used += 8 + padded;
    return 1;
}

// Keeps the low 16 bits of each value. The mask on lo stops a negative value's sign bits from
// spilling into hi's half.
uint32_t pack16(int32_t lo, int32_t hi) { return (uint32_t(lo) & 0xFFFFu) | (uint32_t(hi) << 16); }

// Screen coordinates and the attribute hash of a triangle command; 0 when the payload is short.
int triangle(const FgFrames* f, int id, const void* p, uint32_t n, float xs[3], float ys[3], uint32_t* hash)
{
    static const int k_min_bytes[13] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 36, 60, 76};
    // Ids 12 and 28 fill all eight words: three coordinate pairs plus five attributes. Another
    // hashed attribute for either needs a larger array.
    uint32_t w[8];
    uint32_t count = 0;
    if (id == 28) {
        if (n < 192 + 24)
            return 0;
        double v[3][8];
        std::memcpy(v, p, 192);
        for (int k = 0; k < 3; k++) {
            // The third double divides the first two to give screen x and y; a zero there is
            // replaced by 1 so that no infinity or NaN comes from the division.
            const double q = v[k][2] != 0 ? v[k][2] : 1.0;
            xs[k] = float(v[k][0] / q);
            ys[k] = float(v[k][1] / q);
            // Rounded to sixteenths before hashing: 1.25 becomes 20, and differences too small to
            // change the rounded value leave the hash alone.
            w[count++] = pack16(int32_t(std::lrint(v[k][3] * 16)), int32_t(std::lrint(v[k][4] * 16)));
        }
        const uint8_t* tail = static_cast<const uint8_t*>(p) + 192;
        w[count++] = 28;
        w[count++] = uint32_t(word(tail, 24, 0));                            // texture page
        w[count++] = pack16(word(tail, 24, 1), word(tail, 24, 2));           // CLUT
        w[count++] = uint32_t(word(tail, 24, 3));                            // raw texture
        w[count++] = uint32_t(word(tail, 24, 4));                            // semi-transparency
    } else {
        // Both tables are indexed by the command id itself, so this branch relies on id being 9 to
        // 12. The size test covers every word read below.
        if (n < uint32_t(k_min_bytes[id]))
            return 0;
        static const int k_xy[13][3] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 2, 4}, {0, 3, 6}, {0, 4, 8},
                                        {0, 5, 10}};
        for (int k = 0; k < 3; k++) {
            xs[k] = float(word(p, n, k_xy[id][k]));
            ys[k] = float(word(p, n, k_xy[id][k] + 1));
        }
        // Screen positions stay out of the hash for every id, so a triangle that only moves
        // between two frames keeps its hash.
        if (id == 9) {
            w[count++] = 9;
            w[count++] = uint32_t(word(p, n, 6));
        } else if (id == 10) {
            w[count++] = 10;
        } else {
            for (int k = 0; k < 3; k++) // u, v follow each vertex's x, y
                w[count++] = pack16(word(p, n, k_xy[id][k] + 2), word(p, n, k_xy[id][k] + 3));
            w[count++] = uint32_t(id);
            const int c = id == 11 ? 12 : 15; // CLUT x, CLUT y, texture page
            w[count++] = pack16(word(p, n, c), word(p, n, c + 1));
            w[count++] = uint32_t(word(p, n, c + 2));
            if (id == 11) {
                // Id 11 has no colour hashed from its own payload; it takes the hash of the latest
                // command 4, which fg_capture keeps up to date across lists.
                w[count++] = f->modulation;
            } else {
                w[count++] = uint32_t(word(p, n, 18)); // raw texture
                w[count++] = uint32_t(word(p, n, 4));  // first vertex colour
            }
        }
    }
    *hash = fg_hash(k_fnv_seed, w, count);
    return 1;
}

void capture_triangle(FgFrames* f, int id, const void* payload, uint32_t bytes, int32_t command)
{
    // Zero-initialised, so a triangle without an accepted source keeps zero ids, positions and
    // projection distances.
    FgRawPrim r = {};
    if (!triangle(f, id, payload, bytes, r.sx, r.sy, &r.hash))
        return;
    if (f->pc_valid)
        for (int k = 0; k < 3; k++) {
            // The latched coordinates are 16.16 fixed point (98304 gives 1.5) and replace the
            // command's own. This comes before the source test, which therefore compares against
            // the finer values.
            r.sx[k] = float(f->pc[2 * k] * (1.0 / 65536));
            r.sy[k] = float(f->pc[2 * k + 1] * (1.0 / 65536));
        }
    r.command = command;
    for (int i = 0; i < 4; i++)
        r.area[i] = f->area[i];
    if (f->src_valid) {
        int32_t s[18]; // screen x, y per vertex; view-space positions; projection distances
        std::memcpy(s, f->src + 12, sizeof s);
        // The source is taken only if all three vertices lie within 1.5 pixels of its screen
        // positions on both axes. One vertex off rejects it whole, so positions of another
        // triangle are not attached to this one.
        int near = 1;
        for (int k = 0; k < 3; k++)
            near &= std::fabs(r.sx[k] - float(s[2 * k])) <= 1.5f && std::fabs(r.sy[k] - float(s[2 * k + 1])) <= 1.5f;
        if (near) {
            std::memcpy(r.source_id, f->src, 12);
            for (int i = 0; i < 9; i++)
                r.pos[i] = float(s[6 + i]);
            for (int k = 0; k < 3; k++)
                r.proj[k] = float(s[15 + k]);
        }
    }
    // If the array cannot grow, the triangle gets no raw record, but its command stays in the
    // list; fg_rotate then leaves that command mapped to -1.
    if (grow(&f->raw, &f->raw_capacity, uint64_t(f->nraw) + 1, k_first_raw))
        f->raw[f->nraw++] = r;
}

} // namespace

void fg_frames_init(FgFrames* f, const FgFrameHooks* hooks)
{
    *f = FgFrames{};
    if (hooks)
        f->hooks = *hooks;
    // The three roles start on different lists, which fg_rotate preserves. Index 2 also means
    // there are at least three lists.
    f->cur = 2;
    f->newer = 1;
    f->older = 0;
    f->cur_buf = f->pa = f->pb = -1;
    // Runs after the hooks are installed, because seeding calls one of them.
    seed(f, &f->l[f->cur]);
    take_area(f);
}

void fg_frames_free(FgFrames* f)
{
    for (FgFrameList& l : f->l) {
        fg_free(l.bytes);
        fg_free(l.starts);
        fg_free(l.command_prim);
        fg_prims_free(&l.prims);
    }
    fg_free(f->raw);
    // The hooks are copied out first because fg_frames_init clears the whole struct before it
    // reads its argument. The struct ends up empty but ready for capture with the same hooks.
    const FgFrameHooks hooks = f->hooks;
    fg_frames_init(f, &hooks);
}

void fg_frames_reset_history(FgFrames* f)
{
    // Known frame buffers are kept, so the next draw into one of them can start a list at once;
    // only the captured frames are forgotten.
    for (FgFrameList& l : f->l)
        l.valid = 0;
    f->have_last = 0;
    f->cur_buf = -1;
    f->partial = 0;
    f->broken = 0;
    empty_list(f, &f->l[f->cur]);
    take_area(f);
    clear_latches(f);
}

void fg_capture(FgFrames* f, int id, int flags, const void* payload, uint32_t bytes)
{
    // A source is latched for the next triangle and not stored as a command. One that is too short
    // leaves the earlier latch in place.
    if (id == FG_SOURCE_COMMAND) {
        if (bytes < FG_SOURCE_BYTES)
            return;
        std::memcpy(f->src, payload, FG_SOURCE_BYTES);
        f->src_valid = 1;
        f->src_seen++;
        return;
    }
    if (!keeps(id))
        return;
    // Command 7 is placed by its own first two words, draws by the top-left corner of the draw
    // area. Drawing outside every known buffer leaves found at -1, and the command simply joins
    // the current list.
    int found = -1;
    if (id == 7)
        found = find_buf(f, word(payload, bytes, 0), word(payload, bytes, 1));
    else if ((id >= 9 && id <= 17) || id == 28)
        found = find_buf(f, f->area[0], f->area[1]);
    // The switch comes before the command is stored, so the first draw into another buffer opens
    // the new list instead of ending the old one.
    if (found >= 0 && found != f->cur_buf) {
        // The latches describe this very command's triangle: they survive the switch.
        const int32_t pc_valid = f->pc_valid, src_valid = f->src_valid;
        if (f->cur_buf < 0) {
            // With no buffer assigned, whatever was gathered so far belongs to no known frame and
            // is dropped. The partial mark goes with it, since the list now starts from its
            // beginning.
            empty_list(f, &f->l[f->cur]);
            clear_latches(f);
            f->partial = 0;
        } else {
            fg_rotate(f);
        }
        f->pc_valid = pc_valid;
        f->src_valid = uint8_t(src_valid);
        f->cur_buf = found;
    }
    // Looked up only now, because fg_rotate may have changed f->cur.
    FgFrameList* l = &f->l[f->cur];
    // The tracked area, modulation and precise coordinates below are updated even when storing
    // fails, so later triangles are still read against the right state.
    const int kept = append_command(l, id, flags, payload, bytes);
    if (id == 20)
        for (int i = 0; i < 4; i++)
            f->area[i] = word(payload, bytes, i);
    else if (id == 4)
        f->modulation = fg_hash(k_fnv_seed, static_cast<const uint32_t*>(payload), bytes / 4 < 4 ? bytes / 4 : 4);
    else if (id == 5) {
        f->pc_valid = word(payload, bytes, 0) != 0;
        if (f->pc_valid)
            for (int i = 0; i < 6; i++)
                f->pc[i] = word(payload, bytes, 1 + i);
    }
    if (!is_triangle(id))
        return;
    // A raw record names its command: without the command kept there is nothing to redraw.
    if (kept)
        capture_triangle(f, id, payload, bytes, int32_t(l->count - 1));
    // Reached for triangles only, so state commands between a latch and its triangle do not use it
    // up.
    f->pc_valid = 0;
    f->src_valid = 0; // a source describes exactly the next triangle
}

FgFrameRect fg_present_rect(int id, const uint32_t* args, int32_t wide_w, int32_t wide_off)
{
    FgFrameRect r{int32_t(args[0]), int32_t(args[1]), 0, 0};
    if (id == 31) {
        r.w = int32_t(args[2]);
        r.h = int32_t(args[3]);
    } else {
        // Other ids carry no width, so it is the wide width less both side margins: 428 with an
        // offset of 54 gives 320. A result below 1 falls back to 320.
        const int32_t w = wide_w - 2 * wide_off;
        r.w = w < 1 ? 320 : w;
        r.h = int32_t(args[2]);
    }
    return r;
}

void fg_present_buffers(FgFrames* f, FgFrameRect r)
{
    // After a break, finished lists no longer count and the one being filled is marked partial,
    // which makes fg_rotate invalidate it unless fg_capture starts it afresh first.
    if (f->broken) {
        f->broken = 0;
        for (int i = 0; i < FG_FRAME_LISTS; i++)
            if (i != f->cur)
                f->l[i].valid = 0;
        f->have_last = 0;
        f->partial = 1;
    }
    for (int i = 0; i < f->nbuf; i++) {
        FgFrameRect& b = f->buf[i];
        if (b.x == r.x && b.y == r.y && b.w == r.w && b.h == r.h)
            return;
    }
    for (int i = 0; i < f->nbuf; i++)
        if (f->buf[i].x == r.x && f->buf[i].y == r.y) {
            // The same origin with a new size is updated in place, so its index, and with it
            // cur_buf, stays right.
            f->buf[i] = r;
            return;
        }
    if (f->nbuf == FG_FRAME_BUFS) {
        // The oldest entry is dropped and the others move down one index, so cur_buf would name
        // the wrong buffer and is reset.
        std::memmove(&f->buf[0], &f->buf[1], sizeof(FgFrameRect) * (FG_FRAME_BUFS - 1));
        f->nbuf--;
        f->cur_buf = -1;
    }
    f->buf[f->nbuf++] = r;
}

int fg_present_finish(FgFrames* f, int id, const uint32_t* args, FgFrameRect r)
{
    // Presenting the buffer being drawn ends its list here. When drawing has already moved to
    // another buffer, fg_capture did the rotation, and the presented frame should be the newer
    // list.
    if (f->cur_buf >= 0 && f->buf[f->cur_buf].x == r.x && f->buf[f->cur_buf].y == r.y) {
        fg_rotate(f);
        f->cur_buf = -1;
    }
    FgFrameList& n = f->l[f->newer];
    // Only a valid list is compared; an invalid one passes here and is reported by fg_pair_check.
    if (n.valid && (n.x != r.x || n.y != r.y)) {
        std::snprintf(f->noplan_why, sizeof f->noplan_why, "newer list is another buffer");
        return 0;
    }
    n.wide_present = id == 32;
    n.present_words[0] = int32_t(id == 32 ? args[3] : args[4]);
    n.present_words[1] = int32_t(id == 32 ? 0 : args[5]);
    f->noplan_why[0] = 0;
    return 1;
}

int fg_pair_check(FgFrames* f)
{
    const FgFrameList& a = f->l[f->older];
    const FgFrameList& b = f->l[f->newer];
    char* why = f->noplan_why;
    const size_t n = sizeof f->noplan_why;
    // Validity comes first, since sizes are compared only between valid lists. Positions appear in
    // the message but are not compared: two frames drawn in alternate buffers are a normal pair.
    if (!a.valid)
        std::snprintf(why, n, "older list invalid");
    else if (!b.valid)
        std::snprintf(why, n, "newer list invalid");
    else if (a.w != b.w || a.h != b.h)
        std::snprintf(why, n, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d", a.w, a.h, a.x, a.y, b.w, b.h, b.x,
                      b.y);
    else if (a.wide_w != b.wide_w)
        std::snprintf(why, n, "wide width changed");
    else if (a.scale < 1)
        std::snprintf(why, n, "no scale");
    else {
        why[0] = 0;
        return 1;
    }
    return 0;
}

void fg_rotate(FgFrames* f)
{
    FgFrameList* l = &f->l[f->cur];
    // Without a current buffer the rectangle is empty and the list invalid, yet the roles still
    // advance and a fresh list is opened.
    const FgFrameRect r = f->cur_buf >= 0 && f->cur_buf < f->nbuf ? f->buf[f->cur_buf] : FgFrameRect{};
    l->valid = f->cur_buf >= 0 && f->cur_buf < f->nbuf;
    l->x = r.x;
    l->y = r.y;
    l->w = r.w;
    l->h = r.h;
    l->wide_w = l->wide_off = 0;
    l->scale = 1;
    if (f->hooks.finish_info)
        f->hooks.finish_info(f->hooks.user, &l->wide_w, &l->wide_off, &l->scale);
    fg_prims_reset(&l->prims);
    // Asks for at least one entry, so the map exists even for a list without commands.
    if (!grow(&l->command_prim, &l->map_capacity, l->count ? l->count : 1, uint32_t(k_first_starts))) {
        l->valid = 0;
    } else {
        // -1 marks a command without a primitive; the loop below overwrites it for triangles that
        // are kept.
        for (uint32_t i = 0; i < l->count; i++)
            l->command_prim[i] = -1;
        for (uint32_t i = 0; i < f->nraw; i++) {
            const FgRawPrim& q = f->raw[i];
            // Drops triangles whose draw area misses the buffer. The area's far edges are
            // inclusive and the buffer's are not: for a buffer at x 0 with width 320, an area
            // starting at 319 is kept and one starting at 320 is dropped.
            if (!(q.area[2] >= r.x && q.area[0] < r.x + r.w && q.area[3] >= r.y && q.area[1] < r.y + r.h))
                continue;
            FgPrim p = {};
            p.command = q.command;
            // The area relative to the buffer makes hashes comparable between buffers: an area
            // starting at y 240 in a buffer at y 240 gives 0, as does 0 in a buffer at 0. Unsigned
            // conversion is undone through int32_t below, so negative offsets survive.
            const uint32_t rel[4] = {uint32_t(q.area[0] - r.x), uint32_t(q.area[1] - r.y), uint32_t(q.area[2] - r.x),
                                     uint32_t(q.area[3] - r.y)};
            p.hash = fg_hash(q.hash, rel, 4);
            // Hashes the relative area alone, so all triangles drawn under the same area share
            // this key whatever their attributes.
            p.view_key = fg_hash(k_fnv_seed, rel, 4);
            for (int k = 0; k < 4; k++)
                p.area[k] = float(int32_t(rel[k]));
            for (int k = 0; k < 3; k++) {
                p.source_id[k] = q.source_id[k];
                p.sx[k] = q.sx[k] - float(r.x);
                p.sy[k] = q.sy[k] - float(r.y);
                for (int c = 0; c < 3; c++)
                    p.pos[k][c] = q.pos[3 * k + c];
                p.proj[k] = q.proj[k];
            }
            if (!fg_prims_add(&l->prims, &p)) {
                // A list missing some of its primitives must not be paired, so it is invalidated
                // as a whole.
                l->valid = 0;
                break;
            }
            if (q.command >= 0 && uint32_t(q.command) < l->count)
                l->command_prim[q.command] = int32_t(l->prims.count - 1);
        }
    }
    if (f->partial) {
        l->valid = 0;
        f->partial = 0;
    }
    // The finished list becomes the newer one and the former newer the older. This must precede
    // the choice below, which excludes both.
    f->older = f->newer;
    f->newer = f->cur;
    auto pick = [f](int avoid_plan) {
        // Finds a list in neither role and, when asked, not one of the two in pa and pb, which a
        // pending plan may still need.
        for (int i = 0; i < FG_FRAME_LISTS; i++)
            if (i != f->older && i != f->newer && !(avoid_plan && (i == f->pa || i == f->pb)))
                return i;
        return -1;
    };
    int next = pick(pending(f));
    if (next < 0) {
        // With every other list held by the pending plan, the hook is told to end it before one of
        // its lists is reused. The second search cannot fail, as only two of at least three lists
        // are excluded.
        if (f->hooks.end_pending)
            f->hooks.end_pending(f->hooks.user);
        next = pick(0);
    }
    f->cur = next;
    empty_list(f, &f->l[next]);
    // The raw triangles are now primitives of the finished list; left in place, they would be
    // added again to the next one.
    clear_latches(f);
}
