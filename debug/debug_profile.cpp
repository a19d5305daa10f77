// The profiling commands: the phase sampler's per-second split and hot addresses, the guest
// cycle profile ring (grouped or written as CSV), the starvation ring, the idle-loop skipper,
// frame latency, Vulkan frame timings, the stack profiles, the host sampler and the launch
// stage timings. Only idle_skip changes a setting; gcp_ring may write a file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_phase.h"
#include "debug/debug_server.h"
#include "host/diag/host_launch_timing.h"
#include "host/diag/latency_ring.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "platform/plat_clock.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_idle_skip.h"

namespace {

// Answers profiling requests: the command table at the end maps each name to a handler, which
// reads its options from the JSON line and sends one JSON reply under the request's id. Rings are
// walked by sequence number, from the oldest entry still held up to the total, and an entry that
// can no longer be read is skipped or ends the walk. Rankings are made per request from copies or
// temporary tables, so the samplers' own counts are not altered. Shares are fractions of 1, and 0
// when there is nothing to divide by. Some handlers use static buffers and must not run
// concurrently.
double share(u64 part, u64 whole) { return whole ? double(part) / double(whole) : 0.0; }

void handle_phase_profile(int id, const char* line)
{
    const int window = debug_count_key(line, "window", 10, 62);
    const u64 now = plat_mono_ns() / 1000000000u;
    u64 total = 0, interp = 0, native = 0, stat = 0, gpu = 0, exc = 0;
    // The current second is still filling: only the ones before it count.
    for (int k = 1; k <= window && u64(k) <= now; k++) {
        const u64 s = now - u64(k);
        PhaseBucket b;
        phase_sampler_bucket(u32(s % k_phase_buckets), &b);
        // Buckets are reused in a circle, so a slot may still hold an older second; its stamp must
        // match before it is counted.
        if (b.sec != s)
            continue;
        total += b.total, interp += b.interp, native += b.native, stat += b.stat, gpu += b.gpu, exc += b.exc;
    }
    // Exception samples are not part of this sum: their share is reported beside the split and
    // does not reduce the others.
    const u64 busy = interp + native + stat + gpu;
    // What none of the four phases claims, held at 0 if their sum exceeds the total. With 1000
    // samples and 940 claimed, other is 60 and its share 0.06.
    const u64 other = total > busy ? total - busy : 0;
    PhaseTotals t;
    phase_sampler_totals(&t);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%llu,\"interp_samples\":%llu,"
                          "\"interp_share\":%.4f,\"native_samples\":%llu,\"native_share\":%.4f,\"static_samples\":%llu,"
                          "\"static_share\":%.4f,\"gpu_samples\":%llu,\"gpu_share\":%.4f,\"other_samples\":%llu,"
                          "\"other_share\":%.4f,\"exc_samples\":%llu,\"exc_share\":%.4f,\"samples_total\":%llu,"
                          "\"interp_total\":%llu}",
        id, window, (unsigned long long)total, (unsigned long long)interp, share(interp, total),
        (unsigned long long)native, share(native, total), (unsigned long long)stat, share(stat, total),
        (unsigned long long)gpu, share(gpu, total), (unsigned long long)other, share(other, total),
        (unsigned long long)exc, share(exc, total), (unsigned long long)t.samples, (unsigned long long)t.interp);
}

// Keeps the top slots by count, descending; a slot enters only when the list has room or it
// beats the smallest kept count, and goes after every kept slot of an equal or larger count.
int keep_top(const u64* counts, u32 slots, const u32* used, int top, u32* kept)
{
    // Insertion into a short sorted list. Counts 5, 9, 7 with top 2: slot 0 enters, slot 1 pushes
    // it down, then slot 2 beats the 5 and replaces it, leaving slots 1 and 2. top must be at
    // least 1, because a full list is compared through kept[n - 1].
    int n = 0;
    for (u32 i = 0; i < slots; i++) {
        if (!used[i])
            continue;
        const u64 c = counts[i];
        if (n == top && c <= counts[kept[n - 1]])
            continue;
        // With room left the search starts at the free place after the last entry; in a full list
        // it starts on the smallest one, which is thereby overwritten.
        int at = n < top ? n : top - 1;
        while (at > 0 && counts[kept[at - 1]] < c) {
            if (at < top)
                kept[at] = kept[at - 1];
            at--;
        }
        kept[at] = i;
        if (n < top)
            n++;
    }
    return n;
}

void handle_phase_hot(int id, const char* line)
{
    const int top = debug_count_key(line, "top", 20, 64);
    char set[16] = "native";
    json_get_str(line, "set", set, sizeof set);
    // Only the first letter counts: anything beginning with s selects the static set, anything
    // else the native one.
    const int stat = set[0] == 's';
    const u32 *addr = nullptr;
    const u64* cnt = nullptr;
    u64 drops = 0;
    phase_sampler_hot(stat ? 1 : 0, &addr, &cnt, &drops);
    PhaseTotals t;
    phase_sampler_totals(&t);
    // Shares are taken against all samples of the phase, not only those listed, so the listed
    // shares need not add up to 1.
    const u64 phase_total = stat ? t.stat : t.native;
    // Copies of the live slots: the sampler thread may move them while they are read.
    std::vector<u32> a(addr, addr + k_phot_slots);
    std::vector<u64> c(cnt, cnt + k_phot_slots);
    // Must hold as many slots as the limit passed for top.
    u32 kept[64];
    const int n = keep_top(c.data(), k_phot_slots, a.data(), top, kept);
    DebugText out(4096);
    out.add("{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[", id,
        stat ? "static" : "native", (unsigned long long)phase_total, (unsigned long long)drops);
    // An entry needs about 70 characters at most, so starting the last one below 4000 leaves room
    // for the closing brackets in 4096.
    for (int k = 0; k < n && out.len < 4000; k++)
        out.add("%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", k ? "," : "", a[kept[k]],
            (unsigned long long)c[kept[k]], share(c[kept[k]], phase_total));
    out.add("]}");
    out.send();
}

u32 gcp_field(const GuestCycleSample& s, char key)
{
    // Only the first letter of the key is passed in. An unknown letter falls back to the function
    // address.
    switch (key) {
    case 'r': return s.ra;
    case 'n': return s.native;
    case 'b': return s.block;
    case 'd': return s.disp;
    default: return s.fn;
    }
}

struct GcpSlot {
    u32 value;
    // Marks occupancy separately, because 0 is a possible value to group by.
    u8 used;
    u64 weight;
};
constexpr u32 k_gcp_groups = 16384;

void handle_gcp_ring(int id, const char* line)
{
    int lo = json_read_int(line, "frame_lo", 0);
    const int hi = json_read_int(line, "frame_hi", -1);
    // A negative low bound means from the start, a negative high bound means no upper limit.
    const u32 frame_lo = lo < 0 ? 0 : u32(lo), frame_hi = hi < 0 ? 0xFFFFFFFFu : u32(hi);
    char path[512] = "", key[16] = "";
    json_get_str(line, "path", path, sizeof path);
    json_get_str(line, "key", key, sizeof key);
    const int top = debug_count_key(line, "top", 32, 256);

    const u64 total = guest_cycle_profile_total(), oldest = debug_ring_oldest(total, k_gcp_capacity);
    GuestCycleSample first {}, last {};
    // If either end cannot be read, both are zeroed, so the reply does not mix a real end with an
    // empty one.
    if (!(total && guest_cycle_profile_get(oldest, &first) && guest_cycle_profile_get(total - 1, &last)))
        first = last = GuestCycleSample {};
    // Left without its closing brace, since the CSV, summary and grouped replies each append their
    // own fields to it. A path takes precedence over a key, and with neither only this summary is
    // sent.
    char head[320];
    std::snprintf(head, sizeof head,
        "{\"id\":%d,\"ok\":true,\"period\":%u,\"total\":%llu,\"capacity\":%u,\"oldest_frame\":%u,\"newest_frame\":%u,"
        "\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
        id, guest_cycle_profile_period(), (unsigned long long)total, k_gcp_capacity, first.frame, last.frame,
        (unsigned long long)first.cycle, (unsigned long long)last.cycle);
    if (path[0]) {
        u64 rows = 0, weight = 0;
        // Checked before the writer gets the path, so a refused path is not opened.
        if (debug_request_path_outside(path))
            return debug_send_error(id, "path outside the working folder");
        if (!guest_cycle_profile_write_csv(path, frame_lo, frame_hi, &rows, &weight))
            return debug_send_error(id, "cannot open path");
        debug_server_send_fmt("%s,\"rows\":%llu,\"weight\":%llu}", head, (unsigned long long)rows,
            (unsigned long long)weight);
        return;
    }
    if (!key[0]) {
        debug_server_send_fmt("%s}", head);
        return;
    }
    // The trailing parentheses zero the table, which marks the slots as unused. It lives on the
    // heap because 16384 slots are too large for a comfortable stack frame.
    std::unique_ptr<GcpSlot[]> slots(new (std::nothrow) GcpSlot[k_gcp_groups]());
    DebugText out(u64(top) * 96 + 1024);
    if (!slots || !out.ok())
        return debug_send_error(id, "oom");
    u64 rows = 0, weight = 0, drops = 0;
    for (u64 seq = oldest; seq < total; seq++) {
        GuestCycleSample s;
        // Skips samples that can no longer be read as well as those outside the frame range;
        // neither adds to rows or weight.
        if (!guest_cycle_profile_get(seq, &s) || s.frame < frame_lo || s.frame > frame_hi)
            continue;
        rows++;
        weight += s.weight;
        const u32 v = gcp_field(s, key[0]);
        u32 k = 0;
        for (; k < 64; k++) {
            // Open addressing with linear probing. Code addresses are word aligned, so the two low
            // bits are dropped, and the odd multiplier spreads neighbouring words: 0x80010000
            // starts at slot 0 and 0x80010004 at slot 14769.
            GcpSlot& g = slots[((v >> 2) * 14769u + k) % k_gcp_groups];
            if (!g.used) {
                g = GcpSlot { v, 1, s.weight };
                break;
            }
            if (g.value == v) {
                g.weight += s.weight;
                break;
            }
        }
        // After 64 slots taken by other values the sample is not grouped. Its weight is still in
        // the total, so the listed shares are not inflated and the loss shows in drops.
        if (k == 64)
            drops += s.weight;
    }
    out.add("%s,\"key\":\"", head);
    char esc[64];
    // The key comes from the request, so it is escaped before being echoed inside a JSON string.
    debug_json_escape(esc, sizeof esc, key);
    out.add("%s\",\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[", esc, (unsigned long long)rows,
        (unsigned long long)weight, (unsigned long long)drops);
    // Picks the heaviest slot and clears its used flag so the next round finds the runner-up. This
    // consumes the table, so nothing may read the groups afterwards. On equal weights the lower
    // slot goes first.
    for (int n = 0; n < top; n++) {
        int best = -1;
        for (u32 i = 0; i < k_gcp_groups; i++)
            if (slots[i].used && (best < 0 || slots[i].weight > slots[best].weight))
                best = int(i);
        if (best < 0)
            break;
        out.add("%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}", n ? "," : "", slots[best].value,
            (unsigned long long)slots[best].weight, share(slots[best].weight, weight));
        slots[best].used = 0;
    }
    out.add("]}");
    out.send();
}

// The starvation ring's entry as its getter fills it.
struct StarvEntry {
    u64 seq;
    u8 kind;
    u64 cyc, us;
    u32 func, store_pc;
    u8 in_exc;
};

void handle_starv_ring(int id, const char* line)
{
    // Sized to the largest count accepted below; the two limits must change together.
    static u64 chosen[2048];
    const int count = debug_count_key(line, "count", 128, 2048);
    const int kind = json_read_int(line, "kind", -1);
    const u64 total = starvation_ring_total();
    int n = 0;
    // Walks from the newest entry back, so a small count keeps the latest matches. The index runs
    // one ahead of the sequence number so that the unsigned loop can stop at 0. The first
    // unreadable entry ends the search.
    for (u64 i = total; i > 0 && n < count; i--) {
        StarvEntry e;
        if (!starvation_ring_get(i - 1, &e))
            break;
        // A negative kind accepts all entries. The stored kind is one byte, so the request is cut
        // to a byte as well: 258 matches 2.
        if (kind < 0 || e.kind == (kind & 0xFF))
            chosen[n++] = i - 1;
    }
    DebugText out(u64(n + 2) * 160);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":%d,\"entries\":[", id, (unsigned long long)total, n);
    // The matches were collected newest first, so going backwards sends them in time order. The
    // loop stops once fewer than 192 bytes remain, which leaves room for the closing brackets.
    for (int k = n - 1; k >= 0 && out.size - out.len >= 192; k--) {
        StarvEntry e;
        if (!starvation_ring_get(chosen[k], &e))
            continue;
        out.add("%s{\"seq\":%llu,\"kind\":%u,\"cyc\":%llu,\"us\":%llu,\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\","
                "\"in_exc\":%u}",
            k == n - 1 ? "" : ",", (unsigned long long)e.seq, e.kind, (unsigned long long)e.cyc,
            (unsigned long long)e.us, e.func, e.store_pc, e.in_exc);
    }
    out.add("]}");
    out.send();
}

void handle_idle_skip(int id, const char* line)
{
    const int enable = json_read_int(line, "enable", -1);
    // Without the key, or with another number, the setting stays as it is and the command is a
    // plain query.
    if (enable == 0 || enable == 1)
        g_idle_skip_enabled = enable;
    // Read after the switch may have changed, so the reply describes the new state. Bit 0 of the
    // policy is sent as debug_turbo_excluded and bit 1 as debug_turbo: a policy of 2 gives 0 and
    // 1.
    const u32 policy = psx_idle_skip_debug_turbo_policy();
    const int eligible = psx_idle_skip_is_enabled();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"skips\":%llu,\"cycles_skipped\":%llu,"
                          "\"last_pc\":\"0x%08X\",\"last_quantum\":%u,\"eligible\":%d,\"debug_turbo_excluded\":%d,"
                          "\"debug_turbo\":%d}",
        id, g_idle_skip_enabled, (unsigned long long)g_idle_skip_count, (unsigned long long)g_idle_skip_cycles,
        g_idle_skip_last_pc, g_idle_skip_last_quantum, eligible, int(policy & 1), int(policy >> 1 & 1));
}

void handle_latency(int id, const char* line)
{
    static char summary[2048], frames[16384];
    const int window = json_read_int(line, "window", 240), raw = json_read_int(line, "raw", 0);
    const int count = json_read_int(line, "count", 120);
    summary[0] = frames[0] = 0;
    const int n = latency_ring_summary_json(summary, sizeof summary, window);
    // A length that reaches the buffer size means the text was cut. Half an object would break the
    // whole reply, so an empty one takes its place.
    if (n <= 0 || n >= int(sizeof summary))
        std::strcpy(summary, "{}");
    if (!raw) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary);
        return;
    }
    const int m = latency_ring_dump_json(frames, sizeof frames, count);
    // The same rule as for the summary, with an empty array because frames is a list.
    if (m <= 0 || m >= int(sizeof frames))
        std::strcpy(frames, "[]");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary, frames);
}

// A writer's JSON value in a fixed area, or fallback when it wrote nothing whole.
template <typename Writer> void reply_value(int id, const char* key, u32 size, const char* fallback, Writer write)
{
    // The area is freed on return, after the reply has been formatted from it. Failure to allocate
    // is answered with an error and the writer is not called.
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
    if (!buf)
        return debug_send_error(id, "alloc failed");
    // An empty string beforehand lets the test below catch a writer that returns a length without
    // writing text.
    buf[0] = 0;
    const int n = write(buf.get(), int(size));
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, n > 0 && n < int(size) && buf[0] ? buf.get() : fallback);
}

void handle_vk_perf(int id, const char* line)
{
    // The unsigned cast turns a negative count into a huge one, which the cap then brings down to
    // 256: -1 asks for 256 frames, not none.
    const u32 count = u32(json_read_int(line, "count", 60));
    reply_value(id, "vk_perf", 48 * 1024, "[]",
        [count](char* b, int s) { return vk_perf_json(b, s, count > 256 ? 256 : int(count)); });
}

void handle_stack_profile(int id, const char*)
{
    // The fallback must be the same kind of JSON value as the writer's, an object here and an
    // array for vk_perf.
    reply_value(id, "sp", 24 * 1024, "{}", [](char* b, int s) { return stack_profile_json(b, s); });
}

void handle_ce_profile(int id, const char*)
{
    reply_value(id, "ce", 48 * 1024, "{}", [](char* b, int s) { return ce_profile_json(b, s); });
}

void handle_host_profile(int id, const char* line)
{
    // Three optional filters; -1 leaves each of them off.
    const int since = json_read_int(line, "since", -1), frames = json_read_int(line, "frames", -1);
    const int pass = json_read_int(line, "pass", -1);
    const int top = debug_count_key(line, "top", 60, 400);
    const u64 seq = host_sampler_seq();
    u64 from = debug_ring_oldest(seq, 65536);
    // Passing the seq of an earlier reply as since limits the next one to newer samples. A value
    // older than the ring still holds has no effect.
    if (since >= 0 && u64(since) > from)
        from = u64(since);
    std::vector<u64> addrs;
    std::vector<u32> counts;
    u64 samples = 0, unbinned = 0;
    for (u64 s = from; s < seq; s++) {
        // A record is an 8-byte address followed by a 4-byte frame and a 4-byte pass. They are
        // copied out because a byte array gives no alignment for wider reads.
        u8 rec[16];
        if (!host_sampler_get(s, rec))
            continue;
        u64 addr;
        u32 frame, p;
        std::memcpy(&addr, rec, 8);
        std::memcpy(&frame, rec + 8, 4);
        std::memcpy(&p, rec + 12, 4);
        // Keeps the last frames frames. At frame 1000 with frames 60, a sample from 940 gives 0
        // and stays, one from 939 gives -1 and goes. The signed difference still works when the
        // counter wraps.
        if (frames > 0 && s32(frame + u32(frames) - u32(s_frame_count)) < 0)
            continue;
        if (pass >= 0 && p != u32(pass))
            continue;
        // Counted before binning, so samples also includes those that end up in unbinned.
        samples++;
        size_t b = 0;
        // A linear search over the addresses seen so far; the limit of 4096 below bounds its cost.
        while (b < addrs.size() && addrs[b] != addr)
            b++;
        if (b == addrs.size()) {
            // With 4096 distinct addresses held, new ones are only tallied as unbinned, while
            // known ones keep counting.
            if (addrs.size() == 4096) {
                unbinned++;
                continue;
            }
            addrs.push_back(addr);
            counts.push_back(0);
        }
        counts[b]++;
    }
    // An entry needs at most 34 characters, a 16-digit address and a 10-digit count included, so
    // 48 for each leaves a margin.
    DebugText out(u64(top) * 48 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"supported\":%d,\"seq\":%llu,\"image_base\":\"0x%llX\",\"samples\":%llu,"
            "\"unbinned\":%llu,\"top\":[",
        id, host_sampler_supported(), (unsigned long long)seq, (unsigned long long)host_sampler_image_base(),
        (unsigned long long)samples, (unsigned long long)unbinned);
    for (int n = 0; n < top; n++) {
        int best = -1;
        for (size_t b = 0; b < counts.size(); b++)
            if (counts[b] && (best < 0 || counts[b] > counts[size_t(best)]))
                best = int(b);
        if (best < 0)
            break;
        out.add("%s[\"0x%llX\",%u]", n ? "," : "", (unsigned long long)addrs[size_t(best)], counts[size_t(best)]);
        // Zeroing the count removes the address from the following rounds, which skip empty bins.
        counts[size_t(best)] = 0;
    }
    out.add("]}");
    out.send();
}

// A launch label as JSON text: the escapes, cut before it would pass 384 characters.
void escape_label(char* out, const char* text)
{
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        char piece[8];
        int len;
        if (*p == '"' || *p == '\\')
            len = std::snprintf(piece, sizeof piece, "\\%c", *p);
        else if (*p < 0x20)
            len = std::snprintf(piece, sizeof piece, "\\u00%02X", *p);
        else
            piece[0] = char(*p), len = 1;
        // Tested for the whole piece before copying, so an escape is not split. The caller's
        // buffer must hold 385 bytes with the terminator.
        if (n + size_t(len) > 384)
            break;
        std::memcpy(out + n, piece, size_t(len));
        n += size_t(len);
    }
    out[n] = 0;
}

void handle_host_launch_timings(int id, const char* line)
{
    const int count = debug_count_key(line, "count", 256, 256);
    std::unique_ptr<HostLaunchTimingRecord[]> recs(new (std::nothrow) HostLaunchTimingRecord[size_t(count)]);
    if (!recs)
        return debug_send_error(id, "alloc failed");
    u64 total = 0, first = 0;
    const int n = host_launch_timing_snapshot(recs.get(), count, &total, &first);
    // Sized from the records actually returned. Two labels take at most 768 characters, which
    // leaves the other half of the 1536 for field names and numbers.
    DebugText out(u64(n) * 1536 + 512);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    // The capacity is a literal that repeats the limit used for count above. The snapshot's first
    // value is sent as overwritten.
    out.add("{\"id\":%d,\"ok\":true,\"clock\":\"steady_us\",\"nested_durations_overlap\":true,\"capacity\":256,"
            "\"total\":%llu,\"overwritten\":%llu,\"entries\":[",
        id, (unsigned long long)total, (unsigned long long)first);
    for (int k = 0; k < n; k++) {
        const HostLaunchTimingRecord& r = recs[size_t(k)];
        // 392 covers the 384 characters escape_label may write and the terminator.
        char package[392], feature[392];
        escape_label(package, r.package);
        escape_label(feature, r.feature);
        out.add("%s{\"seq\":%llu,\"scope_id\":%llu,\"parent_id\":%llu,\"stage\":\"%s\",\"start_us\":%llu,"
                "\"duration_us\":%llu,\"ok\":%u,\"package\":\"%s\",\"feature\":\"%s\",\"labels_truncated\":%u}",
            k ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.scope_id, (unsigned long long)r.parent_id,
            host_launch_timing_stage_name(r.stage), (unsigned long long)r.start_us, (unsigned long long)r.duration_us,
            r.ok, package, feature, r.labels_truncated);
    }
    out.add("]}");
    out.send();
}

} // namespace

// A const array at namespace scope is local to its source file unless declared extern. The null
// pair marks the end, so new commands go before it.
extern const DebugCommand k_debug_profile_commands[] = {
    { "phase_profile", handle_phase_profile },
    { "phase_hot", handle_phase_hot },
    { "gcp_ring", handle_gcp_ring },
    { "starv_ring", handle_starv_ring },
    { "idle_skip", handle_idle_skip },
    { "latency", handle_latency },
    { "vk_perf", handle_vk_perf },
    { "stack_profile", handle_stack_profile },
    { "ce_profile", handle_ce_profile },
    { "host_profile", handle_host_profile },
    { "host_launch_timings", handle_host_launch_timings },
    { nullptr, nullptr },
};
