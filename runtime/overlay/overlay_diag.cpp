// The loader's diagnostics (see overlay_diag.h): status and counter getters for the crash
// report, the host frame and the debug server, the register fingerprint log and the JSON
// texts. Every writer returns the length written when the whole text fit and 0 when it
// was cut (the buffer then still holds a terminated text).
#include "runtime/overlay/overlay_diag.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_lookup.h"
#include "runtime/overlay/overlay_run.h"
#include "runtime/overlay/overlay_scan.h"

namespace {

// Reports on the overlay loader without steering it. The getters copy counters out of the run,
// candidate and lookup modules into the pointers the caller supplied, and skip null ones. The JSON
// dumps build their text through Out, which stops for good at the first piece that does not fit,
// so its done() gives one result for the whole text. The fingerprint log is the only state kept
// here: overlay_fp_log fills a ring that is allocated on first use, overlay_loader_write_fp_file
// prints it oldest first, and overlay_diag_reset frees it.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;

// Indexed by general register number, so the order must stay that of CPUState's gpr array.
const char* const k_reg_names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                     "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                     "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

// One logged call: the registers before and after it with their CRCs, the guest cycle when it was
// logged and the physical address called.
struct OverlayFingerprint {
    u64 seq;
    u64 cycle;
    u32 addr;
    u32 in_crc, out_crc;
    s32 native;
    OverlayRegsSnap in, out;
};

OverlayFingerprint* s_fp; // OVERLAY_FP_RING entries, allocated at the first log
// The number of fingerprints logged and also the sequence number of the newest one. Numbering
// starts at 1, so slot 0 is first used when the ring wraps.
u64 s_fp_seq;

// snprintf into a caller's buffer; cut (and then sticky) once a piece does not fit.
struct Out {
    // Owned by the caller. Out only writes into it.
    char* buf;
    int size;
    // Characters written so far without the terminator, so buf + len is where the next piece
    // starts.
    int len = 0;
    bool cut = false;

    // The format attribute counts the hidden this pointer as argument 1, so the format string is 2
    // and the values start at 3.
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // The size test comes first because size - len is converted to size_t below, where a
        // negative value would become a huge limit.
        if (cut || size <= 0)
            return void(cut = true);
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, size_t(size - len), fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the piece needed, without the terminator. With size 10 and
        // len 6 there are 4 bytes left: a piece of 3 fits, a piece of 4 is cut. After a cut len
        // stays where it was, although the buffer may hold the first part of the piece.
        if (n < 0 || n >= size - len) {
            cut = true;
            return;
        }
        len += n;
    }
    int done() const { return cut ? 0 : len; }
};

// Must run before the first put, so that even a text whose pieces all fail leaves a terminated
// buffer.
void start(Out& o)
{
    // Without a usable buffer the text counts as cut from the outset, so no put touches the
    // pointer and done() gives 0.
    if (o.buf && o.size > 0)
        o.buf[0] = '\0';
    else
        o.cut = true;
}

u32 snap_crc(const OverlayRegsSnap& s)
{
    // Skips the first 4 bytes, the zero register, and covers the rest of the snapshot. Starting
    // from all ones and inverting the result is the usual CRC-32 convention. Any padding added to
    // OverlayRegsSnap would enter the CRC.
    return ~crc32_update(0xFFFFFFFFu, reinterpret_cast<const u8*>(&s) + 4, sizeof s - 4);
}

// Live CRC of a candidate's ranges and whether it matched: (live, match).
void live_of(const OverlayCandidate& c, u32* live, int* match)
{
    u32 crc = 0;
    // When the ranges cannot be read, both results are 0. Testing ok before the comparison keeps
    // an expected CRC of 0 from passing as a match.
    const int ok = overlay_ranges_crc(c.range_start, c.range_len, c.range_count, &crc);
    *live = ok ? crc : 0;
    *match = ok && crc == c.expected_crc;
}

// Writes one candidate as a JSON object, with its CRC recomputed from current guest memory. The
// form for a single address (at) adds the index, the segment and the device flag.
void candidate_json(Out& o, int i, bool at)
{
    const OverlayCandidate& c = *overlay_cand(i);
    u32 live = 0;
    int match = 0;
    live_of(c, &live, &match);
    if (at)
        o.put("{\"index\":%d,\"addr\":\"0x%08X\",\"seg\":\"0x%08X\",", i, c.entry, c.segment);
    else
        o.put("{\"addr\":\"0x%08X\",", c.entry);
    // val_gen is the page sum stored in the candidate and gen is the same sum taken now, both cut
    // to 32 bits. When they differ, the pages' generations have moved since the stored sum was
    // taken.
    o.put("\"state\":%d,\"nranges\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"val_gen\":%u,\"gen\":%u,"
          "\"dll\":%d,\"diff_passes\":%u",
          c.state, c.range_count, c.expected_crc, live, match, u32(c.page_sum),
          u32(overlay_ranges_page_sum(c.range_start, c.range_len, c.range_count)), c.module_index, c.diff_passes);
    if (at)
        o.put(",\"device_touch\":%d", int(c.device_touch));
    o.put("}");
}

} // namespace

int overlay_fp_enabled(void) { return psx_switch_on("PSX_OVERLAY_FP_LOG") != 0; }

// Copies the registers that are compared and logged. The program counter and the coprocessor
// registers are not part of a snapshot.
void overlay_regs_snap(OverlayRegsSnap* snap, const CPUState* cpu)
{
    std::memcpy(snap->gpr, cpu->gpr, sizeof snap->gpr);
    snap->hi = cpu->hi;
    snap->lo = cpu->lo;
}

// Goes through a snapshot, so the result can be compared directly with the CRCs stored by
// overlay_fp_log.
u32 overlay_regs_crc(const CPUState* cpu)
{
    OverlayRegsSnap s;
    overlay_regs_snap(&s, cpu);
    return snap_crc(s);
}

// Logs one finished call: snap holds the registers from before it, cpu those after it. The return
// value is the CRC of the registers after the call, and it is the same whether or not the ring
// could be allocated.
u32 overlay_fp_log(u32 pc, const OverlayRegsSnap* snap, const CPUState* cpu, int ran)
{
    // A failed allocation leaves s_fp null, and the next call tries again.
    if (!s_fp)
        s_fp = new (std::nothrow) OverlayFingerprint[OVERLAY_FP_RING]();
    OverlayRegsSnap out;
    overlay_regs_snap(&out, cpu);
    const u32 crc = snap_crc(out);
    // Returns before the count is raised, so s_fp_seq stays 0 while there is no ring and the file
    // writer never reads through a null pointer.
    if (!s_fp)
        return crc;
    const u64 seq = ++s_fp_seq;
    // The mask works as a modulo only while OVERLAY_FP_RING is a power of two.
    OverlayFingerprint& f = s_fp[seq & (OVERLAY_FP_RING - 1)];
    f = {seq, psx_get_cycle_count(), pc & k_phys_mask, snap_crc(*snap), crc, ran, *snap, out};
    return crc;
}

u32 overlay_loader_write_fp_file(const char* path)
{
    std::FILE* f = path ? std::fopen(path, "w") : nullptr;
    // All ones marks failure because 0 is a valid answer: an empty log still writes an empty JSON
    // array.
    if (!f)
        return 0xFFFFFFFFu;
    const u64 n = s_fp_seq < u64(OVERLAY_FP_RING) ? s_fp_seq : u64(OVERLAY_FP_RING);
    std::fputc('[', f);
    for (u64 k = 0; k < n; ++k) {
        // The oldest entry still held has sequence number s_fp_seq - n + 1. With 65,538 logged and
        // a ring of 65,536, that is 3, so the loop runs from sequence 3 to 65,538 and crosses the
        // end of the ring once. With 5 logged it runs from 1 to 5.
        const OverlayFingerprint& e = s_fp[(s_fp_seq - n + 1 + k) & (OVERLAY_FP_RING - 1)];
        std::fprintf(f, "{\"seq\":%llu,\"cycle\":%llu,\"addr\":\"0x%08X\",\"in\":\"0x%08X\",\"out\":\"0x%08X\",\"native\":%d",
                     (unsigned long long)e.seq, (unsigned long long)e.cycle, e.addr, e.in_crc, e.out_crc, e.native);
        for (int side = 0; side < 2; ++side) {
            // Depends on hi and lo following the gpr array directly in OverlayRegsSnap, since the
            // loop reads 34 words in a row from gpr.
            const u32* w = side ? e.out.gpr : e.in.gpr; // 32 gpr words, then hi and lo
            std::fputs(side ? ",\"out_regs\":[" : ",\"in_regs\":[", f);
            for (int r = 0; r < 34; ++r)
                std::fprintf(f, "%s\"0x%08X\"", r ? "," : "", w[r]);
            std::fputc(']', f);
        }
        std::fputs(k + 1 < n ? "},\n" : "}", f);
    }
    std::fputs("]\n", f);
    // Buffered output may reach the disk only here, so a failing fclose also makes the whole write
    // count as failed.
    const bool ok = std::fclose(f) == 0;
    return ok ? u32(n) : 0xFFFFFFFFu;
}

u32 psx_overlay_resident_crc_at(u32, int* flag)
{
    if (flag)
        *flag = 0;
    return overlay_cand_stats()->last_crc;
}

void overlay_loader_get_status(int* active, int* valid_count, int* regions_checked, char* root, int root_cap,
                               char* game_id, int game_cap, u32* regions, int region_cap, int* region_count,
                               u32* last_crc, int* last_file_found)
{
    // Runs before the null checks because its result feeds both regions_checked and region_count.
    const int tried = overlay_lookup_regions(regions, region_cap);
    if (active)
        *active = overlay_loader_active();
    if (valid_count)
        *valid_count = overlay_cand_valid_count();
    if (regions_checked)
        *regions_checked = tried;
    // A root that is not set yet becomes an empty string, and a long one is shortened to fit
    // root_cap with its terminator.
    if (root && root_cap > 0)
        std::snprintf(root, size_t(root_cap), "%s", overlay_scan_root() ? overlay_scan_root() : "");
    if (game_id && game_cap > 0)
        std::snprintf(game_id, size_t(game_cap), "%s", overlay_scan_game_id() ? overlay_scan_game_id() : "");
    // The number of array elements the caller may read, not the number tried. With 5 tried and
    // room for 3, regions_checked gets 5 and region_count gets 3; without an array it is 0.
    if (region_count)
        *region_count = regions ? (tried < region_cap ? tried : region_cap) : 0;
    if (last_crc)
        *last_crc = overlay_cand_stats()->last_crc;
    if (last_file_found)
        *last_file_found = overlay_lookup_last_file_found();
}

void overlay_loader_get_counters(u32* modules, u32* invalidations, u32* no_manifest, u64* disp_native,
                                 u64* disp_interp, u64* stale_blocked, u32* selfmod_pc, u32* selfmod_addr,
                                 u32* selfmod_size, u32* modules_again, u32* revalidations)
{
    const OverlayRunStats& st = *overlay_run_stats();
    const OverlayCandStats& cs = *overlay_cand_stats();
    // Pairs with ptr32 by position, so a counter added to one array must go at the same place in
    // the other, and the loop bound must grow with them. The module count is listed twice because
    // the signature asks for it twice.
    const u32 outs32[] = {u32(overlay_loader_module_count()), u32(cs.invalidations), overlay_loader_no_manifest_count(),
                          st.selfmod_pc, st.selfmod_addr, st.selfmod_size, u32(overlay_loader_module_count()),
                          u32(cs.revalidations)};
    u32* const ptr32[] = {modules, invalidations, no_manifest, selfmod_pc, selfmod_addr, selfmod_size, modules_again,
                          revalidations};
    for (int i = 0; i < 8; ++i)
        if (ptr32[i])
            *ptr32[i] = outs32[i];
    // The 64-bit counters are stored one by one because the table above holds 32-bit values.
    if (disp_native)
        *disp_native = st.disp_native;
    if (disp_interp)
        *disp_interp = st.disp_interp;
    if (stale_blocked)
        *stale_blocked = cs.stale_blocked;
}

void overlay_loader_get_reload_debug(int* valid, u32* selfmod, int* candidates, int* modules, u32* last_crc,
                                     u64* rehashes, u64* rehash_miss, u32* last_crc_again)
{
    const OverlayCandStats& cs = *overlay_cand_stats();
    if (valid)
        *valid = overlay_cand_valid_count();
    if (selfmod)
        *selfmod = overlay_run_stats()->selfmod;
    if (candidates)
        *candidates = overlay_cand_count();
    if (modules)
        *modules = overlay_loader_module_count();
    if (last_crc)
        *last_crc = cs.last_crc;
    if (rehashes)
        *rehashes = cs.rehashes;
    if (rehash_miss)
        *rehash_miss = cs.rehash_miss;
    // Gives the same value as last_crc; the signature has two places for it.
    if (last_crc_again)
        *last_crc_again = cs.last_crc;
}

void overlay_loader_get_shadow_summary(u64* calls, u64* divergences, u32* addr)
{
    const OverlayRunStats& st = *overlay_run_stats();
    if (calls)
        *calls = st.shadow_calls;
    if (divergences)
        *divergences = st.shadow_divs;
    // The address is reported as 0 until a divergence has been captured.
    if (addr)
        *addr = overlay_shadow_detail()->captured ? overlay_shadow_detail()->addr : 0;
}

void overlay_loader_get_ci_skip_diag(u64* unit, u64* supp, u64* none, u64* sr, u64* deliv, u64* enter)
{
    const OverlayRunStats& st = *overlay_run_stats();
    // The values and the pointers are matched by position, in the parameter order of the
    // signature.
    const u64 v[] = {st.ci_skip_unit, st.ci_skip_supp, st.ci_skip_none, st.ci_skip_sr, st.ci_skip_deliv, st.ci_enter};
    u64* const p[] = {unit, supp, none, sr, deliv, enter};
    for (int i = 0; i < 6; ++i)
        if (p[i])
            *p[i] = v[i];
}

u64 overlay_loader_gen_fastpath(void) { return overlay_cand_stats()->gen_fastpath; }
// The segment counters are narrowed to 32 bits for these getters.
u32 overlay_loader_segment_alias_interp(void) { return u32(overlay_run_stats()->segment_alias_interp); }
u32 overlay_loader_segment_native(void) { return u32(overlay_run_stats()->segment_native); }
int overlay_loader_candidate_overflow(void) { return int(overlay_cand_overflow()); }

// Writes the shadow run totals and then the recorded divergences, in the order
// overlay_shadow_records returns them.
int overlay_loader_dump_shadow(char* buf, int size)
{
    Out o{buf, size};
    start(o);
    const OverlayRunStats& st = *overlay_run_stats();
    o.put("{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,\"interior_gated\":%llu,"
          "\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%llu,\"escapes_native\":%llu,\"records\":[",
          overlay_loader_diff_mode(), (unsigned long long)st.shadow_calls, (unsigned long long)st.shadow_divs,
          (unsigned long long)st.shadow_skipped_dev, (unsigned long long)st.diffgate_interp,
          overlay_shadow_in_progress(), overlay_loader_get_native_exec(), (unsigned long long)st.shadow_escapes,
          (unsigned long long)st.shadow_escapes_native);
    int n = 0;
    const OverlayShadowDivergence* d = overlay_shadow_records(&n);
    // Once fewer than about 200 characters remain, the other records are left out, but the text is
    // still closed and does not count as cut for that reason. A nonzero result therefore does not
    // prove that each record is present. With a size of 200 or less the loop never starts.
    for (int i = 0; i < n && o.len < size - 200; ++i)
        o.put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
              "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\","
              "\"ram_interp\":\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,\"replay_ops\":%u,"
              "\"trace_kind\":%d,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\",\"trace_expected\":\"0x%08X\","
              "\"trace_actual\":\"0x%08X\"}",
              i ? "," : "", (unsigned long long)d[i].seq, d[i].addr, d[i].kind, d[i].index, d[i].reg, d[i].reg_native,
              d[i].reg_interp, d[i].hi, d[i].lo, (long long)d[i].ram_off, d[i].ram_native, d[i].ram_interp,
              (unsigned long long)d[i].cycle_native, (unsigned long long)d[i].cycle_interp, d[i].trace_ops,
              d[i].replay_ops, d[i].trace_kind, d[i].trace_pc, d[i].trace_addr, d[i].trace_expected,
              d[i].trace_actual);
    o.put("]}");
    return o.done();
}

// Lists the general registers that differ between the native and the interpreted run. hi and lo
// are written whether they differ or not.
int overlay_loader_dump_shadow_detail(char* buf, int size)
{
    Out o{buf, size};
    start(o);
    const OverlayShadowDetail& d = *overlay_shadow_detail();
    o.put("{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", d.captured, d.addr);
    bool first = true;
    // Testing captured in the loop condition leaves the regs array empty when there is nothing to
    // compare.
    for (int r = 0; r < 32 && d.captured; ++r) {
        if (d.nat_gpr[r] == d.int_gpr[r])
            continue;
        o.put("%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}", first ? "" : ",", r,
              k_reg_names[r], d.nat_gpr[r], d.int_gpr[r]);
        // Cleared only after an entry is written. Using r for the comma would put one before the
        // first entry whenever register 0 is equal.
        first = false;
    }
    o.put("],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
          d.nat_hi, d.int_hi, d.nat_lo, d.int_lo);
    return o.done();
}

// Writes the latest native calls, newest first. A call that is still running appears with returned
// 0.
int overlay_loader_dump_native_ring(char* buf, int size)
{
    Out o{buf, size};
    start(o);
    const OverlayRunStats& st = *overlay_run_stats();
    o.put("{\"native_exec\":%d,\"calls_total\":%llu,\"would_run\":%llu,\"in_progress\":\"0x%08X\",\"recent\":[",
          overlay_loader_get_native_exec(), (unsigned long long)st.native_calls_total,
          (unsigned long long)st.would_run_native, overlay_loader_native_inprogress());
    u32 pos = 0;
    const OverlayNativeRingEntry* ring = overlay_nring(&pos);
    // pos is the slot the next call will take, so the newest entry is at pos - 1 and k starts at
    // 1. The unsigned subtraction may wrap: pos 0 with k 1 gives all ones, which the mask turns
    // into the last slot.
    for (u32 k = 1; k < OVERLAY_NRING && o.len < size - 140; ++k) {
        const OverlayNativeRingEntry& e = ring[(pos - k) & (OVERLAY_NRING - 1)];
        // Sequence numbers start at 1 and slots fill in order, so a 0 marks a slot never used and
        // nothing older follows.
        if (e.seq == 0)
            break;
        o.put("%s{\"addr\":\"0x%08X\",\"crc\":\"0x%08X\",\"frame\":%u,\"seq\":%llu,\"returned\":%d}", k > 1 ? "," : "",
              e.addr, e.crc, e.frame, (unsigned long long)e.seq, int(e.returned));
    }
    o.put("]}");
    return o.done();
}

namespace {

// The candidates (all, or those whose entry is phys) while fewer than size - margin
// characters are written.
int dump_candidates(char* buf, int size, bool at, u32 phys, int margin)
{
    Out o{buf, size};
    start(o);
    o.put("[");
    bool first = true;
    // The margin is tested before each candidate, also before those the address filter skips. When
    // it ends the loop, the remaining candidates are left out and the array is still closed.
    for (int i = 0; i < overlay_cand_count() && o.len < size - margin; ++i) {
        if (at && overlay_cand(i)->entry != phys)
            continue;
        // The comma depends on what was written, not on i, because the filter may skip the first
        // candidates.
        if (!first)
            o.put(",");
        first = false;
        candidate_json(o, i, at);
    }
    o.put("]");
    return o.done();
}

} // namespace

// With at false the address argument is ignored, so its 0 does not select anything.
int overlay_loader_dump_candidates(char* buf, int size) { return dump_candidates(buf, size, false, 0, 160); }

int overlay_loader_dump_candidates_at(u32 addr, char* buf, int size)
{
    // Entries are compared as physical addresses, so 0x80012340 and 0xA0012340 both find
    // candidates with entry 0x00012340, whatever their segment.
    return dump_candidates(buf, size, true, addr & k_phys_mask, 180);
}

// Explains why an address does or does not load: for each lazy entry that starts there it gives
// the cache file, whether that file is loaded, and the expected CRC beside the one guest memory
// has now.
int overlay_loader_dump_lazy_at(u32 addr, char* buf, int size)
{
    Out o{buf, size};
    start(o);
    // Drops the segment bits, so entries of each segment that name this physical address are
    // listed.
    const u32 p = addr & k_phys_mask;
    o.put("{\"recovered_region\":\"0x%08X\",\"entries\":[", overlay_region_base(p & ~0xFFFu));
    bool first = true;
    // The lazy index exists once the loader has scanned the tree.
    for (int li = overlay_loader_active() ? overlay_lazy_first_at(p) : -1; li >= 0 && o.len < size - 320;
         li = overlay_lazy_entry(li)->next_same_addr) {
        const OverlayLazyEntry& le = *overlay_lazy_entry(li);
        if ((le.man.entry & k_phys_mask) != p)
            continue;
        // The cache entry may be missing. The file name is then empty and its region, counts and
        // loaded flag are written as 0.
        const OverlayCacheEntry* ce = overlay_cache_index_entry(le.cache_index);
        const char* file = ce ? ce->path : "";
        // Keeps only the part after the last slash, which shortens the text and leaves out the
        // directory.
        if (const char* slash = std::strrchr(file, '/'))
            file = slash + 1;
        u32 live = 0;
        const int ok = overlay_ranges_crc(le.man.range_start, le.man.range_len, le.man.range_count, &live);
        bool contains = (le.man.entry & k_phys_mask) == p;
        for (int r = 0; r < le.man.range_count; ++r) {
            const u32 s = le.man.range_start[r] & k_phys_mask;
            contains = contains || (p >= s && u64(p) < u64(s) + le.man.range_len[r]);
        }
        // A CRC that could not be computed is written as live 0 with match 0.
        o.put("%s{\"li\":%d,\"ci\":%d,\"region\":\"0x%08X\",\"entry\":\"0x%08X\",\"file\":\"%s\",\"funcs\":%d,"
              "\"indexed\":%d,\"loaded\":%d,\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":%d,\"contains\":%d}",
              first ? "" : ",", li, le.cache_index, ce ? ce->region : 0, le.man.entry, file,
              ce ? ce->manifest_count : 0, ce ? ce->indexed_count : 0, ce ? overlay_loader_is_loaded_path(ce->path) : 0,
              le.man.crc, ok ? live : 0, ok && live == le.man.crc, int(contains));
        first = false;
    }
    o.put("]}");
    return o.done();
}

void overlay_diag_reset(void)
{
    delete[] s_fp;
    s_fp = nullptr;
    // Restarting the count along with the pointer matters: the file writer takes a nonzero count
    // as proof that the ring exists.
    s_fp_seq = 0;
}
