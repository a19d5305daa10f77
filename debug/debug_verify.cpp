// The verification and tracing commands: the block and function lockstep verifiers' windows
// and divergence reports, the parity trace of guest thread switches and the device trace of
// interrupt sources (armed, reset, dumped), the cross-dispatch probe, the frame fingerprint
// ring and the one-frame read capture. The _ctl and arming commands change state; the
// dumps copy a ring and report it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/snapshot/savestate.h"

namespace {

using ull = unsigned long long;

// Answers debug requests by reading optional keys from the request line, applying any that change
// state, and sending one JSON reply. Dumps copy records out of a trace or walk a shared ring,
// filter them, and build the text in a DebugText before sending it. Control requests apply their
// keys before reading state back, so a request without keys serves as a plain query. The table at
// the end binds command names to the handlers. The frame capture works with the read watch: one
// command arms it for a frame, the runtime hook fills it, and the dumps read it later.
constexpr u64 k_ring_text = 12582912; // 12 MiB
// Entry loops stop once the text reaches these lengths. An entry therefore starts with at least
// 2048 bytes left for the parity dump, or 256 for the device dump, which must hold the entry and
// the closing fields.
constexpr u64 k_parity_stop = 12580865, k_device_stop = 12582657;

// Shared by both verifiers, which pass their own setters. A missing or negative key changes
// nothing, and the window moves only when both bounds are given.
void lockstep_keys(const char* line, void (*record_only)(int), void (*window)(u32, u32))
{
    const int ro = json_read_int(line, "record_only", -1);
    if (ro >= 0)
        record_only(ro);
    const int lo = json_read_int(line, "lo", -1), hi = json_read_int(line, "hi", -1);
    if (lo >= 0 && hi >= 0)
        window(u32(lo), u32(hi));
}

// Allocates size bytes for the writer and places its output unquoted in the reply, so the writer
// must produce complete JSON. size must be at least 3 to hold the fallback text.
void send_report(int id, const char* key, int size, int (*writer)(char*, int))
{
    std::unique_ptr<char[]> buf(new (std::nothrow) char[size_t(size)]);
    if (!buf)
        return debug_send_error(id, "oom");
    buf[0] = '\0';
    // An empty object stands in when the writer reports nothing, because a missing value after the
    // key would break the whole reply.
    if (writer(buf.get(), size) <= 0 || !buf[0])
        std::strcpy(buf.get(), "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}", id, key, buf.get());
}

void handle_lockstep(int id, const char* line)
{
    // Settings go in first, so the report that follows is taken under the new window and mode.
    lockstep_keys(line, ls_set_record_only, ls_set_window);
    send_report(id, "lockstep", 4096, ls_get_diverge_json);
}

void handle_lockstep_func(int id, const char* line)
{
    lockstep_keys(line, ls_func_set_record_only, ls_func_set_window);
    send_report(id, "lockstep_func", 8192, ls_get_func_json);
}

// reset (other than 0) before arm (0 or 1; other values ignored).
void ctl_keys(const char* line, void (*reset)(void), void (*arm)(int))
{
    // Clearing first lets a single request with both keys begin a new trace from empty.
    if (json_read_int(line, "reset", 0) != 0)
        reset();
    // The default of -1 leaves arming as it is when the key is absent.
    const int a = json_read_int(line, "arm", -1);
    if (a == 0 || a == 1)
        arm(a);
}

void handle_parity_ctl(int id, const char* line)
{
    // The counters in the reply are read after the keys took effect, so a reset shows up in total
    // at once.
    ctl_keys(line, parity_trace_reset, parity_trace_arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}\n", id,
        parity_trace_is_armed() ? 1 : 0, parity_trace_is_frozen() ? 1 : 0, ull(parity_trace_total()));
}

void handle_devtrace_ctl(int id, const char* line)
{
    ctl_keys(line, device_trace_reset, device_trace_arm);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%llu}\n", id, device_trace_is_armed() ? 1 : 0, ull(device_trace_total()));
}

// Two kind 0 records count as the same when the watched EPC, the state and all the watched words
// agree. Cycle, frame, pc, ra and sp are left out, so folded records may differ in those.
bool same_dispatch(const ParityRecord& a, const ParityRecord& b)
{
    return a.kind == 0 && b.kind == 0 && a.watched_epc == b.watched_epc && a.watched_state == b.watched_state &&
           std::memcmp(a.value, b.value, sizeof a.value) == 0;
}

// Begins with a comma, so it can only follow a field already written in the same object; v must
// point to at least six words.
void six_words(DebugText& out, const char* key, const u32* v)
{
    out.add(",\"%s\":[\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\"]", key, v[0], v[1], v[2], v[3],
        v[4], v[5]);
}

// Copies up to count records, then writes one entry per record, or one per run of equal dispatches
// when transitions is set.
void handle_parity_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", int(PARITY_RING_RECORDS)), 1, int(PARITY_RING_RECORDS));
    const bool fold = json_read_int(line, "transitions", 0) != 0;
    // The non-throwing new turns a failed allocation into a null pointer, which is answered below
    // as an error reply.
    std::unique_ptr<ParityRecord[]> rec(new (std::nothrow) ParityRecord[size_t(count)]);
    DebugText out(k_ring_text);
    if (!rec || !out.ok())
        return debug_send_error(id, "oom");
    const u32 n = parity_trace_get(rec.get(), u32(count));
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%u,\"entries\":[", id,
        ull(parity_trace_total()), parity_trace_is_armed() ? 1 : 0, parity_trace_is_frozen() ? 1 : 0, n);
    u32 emitted = 0;
    for (u32 i = 0; i < n; i++) {
        u32 reps = 1;
        // The loop leaves i on the last record of the run, so that one supplies the entry's
        // fields. If records 4, 5 and 6 are alike, the entry shows record 6 with reps 3.
        if (fold)
            while (i + 1 < n && same_dispatch(rec[i], rec[i + 1])) {
                i++;
                reps++;
            }
        // Ends the list early but still closes the JSON. A reader sees this as emitted falling
        // short of count, although folding lowers emitted too.
        if (out.len >= k_parity_stop)
            break;
        const ParityRecord& r = rec[i];
        out.add("%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\","
                "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\","
                "\"target\":\"0x%08X\"",
            emitted ? "," : "", ull(r.seq), r.frame, ull(r.cycle), reps, parity_kind_str(r.kind), r.tcb, r.pc, r.ra,
            r.sp, r.watched_epc, r.watched_state, r.key);
        six_words(out, "w", r.value);
        six_words(out, "wwpc", r.wpc);
        out.add(",\"wwcy\":[%llu,%llu,%llu,%llu,%llu,%llu],\"wwf\":[%u,%u,%u,%u,%u,%u]", ull(r.wcycle[0]),
            ull(r.wcycle[1]), ull(r.wcycle[2]), ull(r.wcycle[3]), ull(r.wcycle[4]), ull(r.wcycle[5]), r.wframe[0],
            r.wframe[1], r.wframe[2], r.wframe[3], r.wframe[4], r.wframe[5]);
        six_words(out, "wwt", r.wtcb);
        out.add("}");
        emitted++;
    }
    // emitted comes after the array because folding and the size limit make it unknown until the
    // loop ends.
    out.add("],\"emitted\":%u}\n", emitted);
    out.send();
}

// A 64-bit number key: its text (at most 31 characters) converted with C rules; def when absent.
u64 u64_key(const char* line, const char* key, u64 def)
{
    // Read as text because cycle values need 64 bits, more than the int returned by json_read_int
    // can hold.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text))
        return def;
    // Base 0 accepts prefixes: "0x10" is 16, "010" is octal 8 and "10" is ten. Text that is not a
    // number gives 0, not def.
    return u64(std::strtoull(text, nullptr, 0));
}

// The filters run after the copy, so count limits the records examined and not the matches: a
// narrow cycle window can return few events or none while the trace holds more.
void handle_devtrace_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 65536), 1, int(DEVICE_RING_RECORDS));
    const u64 cyc_lo = u64_key(line, "cyc_lo", 0), cyc_hi = u64_key(line, "cyc_hi", ~0ull);
    const int src = json_read_int(line, "src", -1);
    std::unique_ptr<DeviceRecord[]> rec(new (std::nothrow) DeviceRecord[size_t(count)]);
    DebugText out(k_ring_text);
    if (!rec || !out.ok())
        return debug_send_error(id, "oom");
    const u32 n = device_trace_get(rec.get(), u32(count));
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"count\":%u,\"events\":[", id, ull(device_trace_total()),
        device_trace_is_armed() ? 1 : 0, n);
    u32 emitted = 0;
    for (u32 i = 0; i < n; i++) {
        const DeviceRecord& r = rec[i];
        // The cycle window includes cyc_lo and excludes cyc_hi, so adjoining windows share no
        // event. A negative src accepts each source.
        if (r.cycle < cyc_lo || r.cycle >= cyc_hi || (src >= 0 && r.source != u32(src)))
            continue;
        if (out.len >= k_device_stop)
            break;
        out.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}", emitted ? "," : "",
            ull(r.seq), ull(r.cycle), r.frame, r.source, device_source_str(r.source), r.value);
        emitted++;
    }
    out.add("],\"emitted\":%u}\n", emitted);
    out.send();
}

// Absent keys are sent on as 0 instead of keeping earlier settings, so a caller has to give all
// three values each time. The reply echoes the request.
void handle_xprobe_arm(int id, const char* line)
{
    const int trip = json_read_int(line, "frame_trip", 0), kb = json_read_int(line, "stk_kb", 0),
              warmup = json_read_int(line, "warmup", 0);
    dirty_ram_xprobe_arm(trip, kb, warmup);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, trip, kb, warmup);
}

void handle_xprobe_watch(int id, const char* line)
{
    char targets[512];
    // Without targets the current list stays, and the request only reports it.
    if (json_get_str(line, "targets", targets, sizeof targets))
        dirty_ram_xprobe_watch_set(targets);
    const int n = dirty_ram_xprobe_watch_count();
    char list[768];
    size_t len = 0;
    list[0] = '\0';
    // The first address takes 12 characters and later ones 13 with the comma, so the loop ends
    // after 58 addresses at 753 characters, inside the 768-byte buffer. count still gives the full
    // number watched.
    for (int i = 0; i < n && len < 744; i++) {
        u32 pc = 0;
        dirty_ram_xprobe_watch_get(i, &pc);
        const int w = std::snprintf(list + len, sizeof list - len, "%s\"0x%08X\"", i ? "," : "", pc);
        // snprintf returns the length it wanted to write, so a result reaching the end of the
        // buffer means the text was cut; len is then left alone.
        if (w < 0 || len + size_t(w) >= sizeof list)
            break;
        len += size_t(w);
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[%s]%s}", id, n, list,
        n ? ""
          : ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless of what the game calls; "
            "pass targets=0x... to watch\"");
}

void handle_xprobe(int id, const char*)
{
    // Allocated on the first request and reused by later ones, so its text lasts only until the
    // next call.
    static char* s_buf = static_cast<char*>(std::malloc(56000));
    if (!s_buf)
        return debug_send_error(id, "oom");
    s_buf[0] = '\0';
    // As in send_report, an empty result becomes an empty object to keep the reply valid.
    if (dirty_ram_xprobe_json(s_buf, 56000) <= 0 || !s_buf[0])
        std::strcpy(s_buf, "{}");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xprobe\":%s}", id, s_buf);
}

void handle_frame_fingerprint(int id, const char* line)
{
    // This form only sets the flag that debug_server_note_savestate_loaded consumes, and returns
    // without dumping entries.
    if (json_read_int(line, "reset_on_load", 0) != 0) {
        g_debug_fp_reset_on_load = 1;
        return void(debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1}", id));
    }
    const int count = debug_clamp(json_read_int(line, "count", 1024), 1, int(k_debug_fingerprints));
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    u32 head = 0;
    u64 total = 0;
    const DebugFingerprint* ring = debug_frames_fingerprints(&head, &total);
    // Until the ring has filled once, only the first total slots hold data; a null ring counts as
    // empty.
    const u64 available = ring ? (total < k_debug_fingerprints ? total : k_debug_fingerprints) : 0;
    // Sized by the number of entries asked for, 320 bytes each plus the frame around them: 1024
    // entries reserve 328192 bytes.
    DebugText out(u64(count) * 320 + 512);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, ull(total), ull(available));
    int taken = 0;
    for (u64 i = 0; i < available && taken < count; i++) {
        // Walks from oldest to newest. Before the first wrap that is slot order; afterwards head
        // is the oldest slot. In a ring of 8 with total 11 and head 3, i = 0 reads slot 3 and i =
        // 5 reads slot 0. When more entries match than count allows, the oldest are sent.
        const u64 slot = total < k_debug_fingerprints ? i : (head + i) % k_debug_fingerprints;
        const DebugFingerprint& e = ring[slot];
        // Both frame bounds are inclusive, and a negative one is ignored.
        if ((lo >= 0 && e.frame < u32(lo)) || (hi >= 0 && e.frame > u32(hi)))
            continue;
        out.add("%s{\"frame\":%u,\"wr\":\"0x%016llx\",\"pc\":\"0x%016llx\",\"wc\":%llu,\"ws\":\"0x%016llx\","
                "\"mmio\":\"0x%016llx\",\"mc\":%llu,\"sp\":\"0x%016llx\",\"sc\":%llu,\"qc\":%llu,\"cyc\":%llu}",
            taken ? "," : "", e.frame, ull(e.fp[0]), ull(e.fp[1]), ull(e.fp[2]), ull(e.fp[3]), ull(e.fp[4]),
            ull(e.fp[5]), ull(e.fp[6]), ull(e.fp[7]), ull(e.fp[8]), ull(e.cycle));
        taken++;
    }
    out.add("]}\n");
    out.send();
}

// Arms the read watch for one exact frame and discards the earlier capture. A missing or negative
// frame disarms it. The frame must not have passed yet, since the hook compares it with the
// current frame for equality. The address range is left unchanged.
void handle_record_frame(int id, const char* line)
{
    int frame = json_read_int(line, "frame", -1);
    if (frame < 0)
        frame = -1;
    DebugReadWatch& w = g_debug_read_watch;
    w.count = w.overflow = 0;
    w.frame = frame;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id, (long long)w.frame, ull(s_frame_count));
}

const char* read_kind(u32 kind)
{
    // The position is the kind number: 4, which the read hook stores, is "ramr". Other numbers
    // above the table give "?".
    static const char* const k_names[5] = { "ramw", "spw", "mmiow", "mmior", "ramr" };
    return kind < 5 ? k_names[kind] : "?";
}

// Pages through the capture by record position. The kind filter does not shift positions, so the
// next page starts at the last i received plus 1.
void handle_record_frame_dump(int id, const char* line)
{
    int offset = json_read_int(line, "offset", 0);
    if (offset < 0)
        offset = 0;
    const int count = debug_clamp(json_read_int(line, "count", 1500), 1, 4000);
    const int kind = json_read_int(line, "kind", -1);
    const DebugReadWatch& w = g_debug_read_watch;
    DebugText out(u64(count) * 160 + 512);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[", id,
        (long long)w.frame, w.count, w.overflow, offset);
    int taken = 0;
    // The null test sits in the loop condition, so a watch without storage still yields a
    // well-formed reply with an empty list.
    for (u32 i = u32(offset); w.records && i < w.count && taken < count; i++) {
        const DebugReadRecord& r = w.records[i];
        if (kind >= 0 && r.kind != u32(kind))
            continue;
        // pc and ra are fixed zeros because a read record holds no registers.
        out.add("%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x00000000\","
                "\"ra\":\"0x00000000\",\"cyc\":%llu}",
            taken ? "," : "", i, read_kind(r.kind), r.address, r.value, ull(r.cycle));
        taken++;
    }
    out.add("]}\n");
    out.send();
}

void handle_record_reads_dump(int id, const char* line)
{
    int offset = json_read_int(line, "offset", 0);
    if (offset < 0)
        offset = 0;
    const int count = debug_clamp(json_read_int(line, "count", 1500), 1, 4000);
    const DebugReadWatch& w = g_debug_read_watch;
    DebugText out(u64(count) * 112 + 512);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[", id, (long long)w.frame,
        w.count, offset);
    int skipped = 0, taken = 0;
    for (u32 i = 0; w.records && i < w.count && taken < count; i++) {
        const DebugReadRecord& r = w.records[i];
        if (r.kind != 3)
            continue;
        // Unlike in record_frame_dump, offset counts matching records here and not positions, so
        // the next page starts at offset plus the number of entries received. The i field still
        // gives the position in the capture.
        if (skipped < offset) {
            skipped++;
            continue;
        }
        out.add("%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x00000000\"}", taken ? "," : "", i,
            r.address, r.value);
        taken++;
    }
    out.add("]}\n");
    out.send();
}

} // namespace

// A const object at namespace scope is local to its source file by default; extern gives it
// external linkage so other code can refer to it. The null pair marks the end, so new commands go
// above it.
extern const DebugCommand k_debug_verify_commands[] = {
    { "lockstep", handle_lockstep },
    { "lockstep_func", handle_lockstep_func },
    { "parity_ctl", handle_parity_ctl },
    { "parity_dump", handle_parity_dump },
    { "devtrace_ctl", handle_devtrace_ctl },
    { "devtrace_dump", handle_devtrace_dump },
    { "xprobe_arm", handle_xprobe_arm },
    { "xprobe_watch", handle_xprobe_watch },
    { "xprobe", handle_xprobe },
    { "frame_fingerprint", handle_frame_fingerprint },
    { "record_frame", handle_record_frame },
    { "record_frame_dump", handle_record_frame_dump },
    { "record_reads_dump", handle_record_reads_dump },
    { nullptr, nullptr },
};
