// Freeze dump files and the CPU and memory members the heartbeat shares (see
// freeze_heartbeat.h). A dump may be written by the heartbeat thread or, for the fatal dump,
// by whichever thread fails, inside a signal handler too: an atomic lock makes dumps
// exclusive without waiting, and everything goes through static buffers and plain writes.
// Stack frames are named only after the main thread was let go.
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/diag_file.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/diag_guest.h"
#include "host/diag/freeze_state.h"
#include "platform/plat_clock.h"
#include "platform/plat_raw_file.h"
#include "platform/plat_thread_sample.h"

namespace {

// Builds one dump by writing JSON members in a fixed order to a single DiagFile: header, heartbeat
// ring, trace sections, stacks, then CPU and memory. Each piece relies on its neighbours for the
// commas between members, so moving one means moving its commas too. The dump's policy and kind
// are settled before freeze_dump_write is called; it reads the kind from g_freeze_watch and uses
// it to choose how the main thread's stack is sampled. The CPU and memory text is built in a
// caller's buffer rather than in the file, which is how the heartbeat can share it.
constexpr int k_stack_frames = 128;
// Applies to one sample. Eight samples that all ran it out would take about 2 seconds.
constexpr unsigned k_sample_timeout_ms = 250;
constexpr int k_stack_samples = 8;
constexpr u64 k_between_samples_ns = 2000000ull;

// Only the holder of dump_lock may use these three buffers. The file buffer stays lent to the
// DiagFile until it is closed.
char s_file_buffer[64 * 1024];
char s_header[8 * 1024];
// The scratchpad alone takes 2,048 hex digits and the four peeks up to 480 (240 bytes), which
// leaves about 3,600 characters for the CPU members and the keys.
char s_cpu_text[6144];

// Adapter for the debug server's writers, which know only a callback and an opaque pointer: ctx
// must be the DiagFile being written.
void sink_to_file(void* ctx, const char* text, unsigned length)
{
    diag_file_write(static_cast<DiagFile*>(ctx), text, length);
}

struct TraceSection {
    const char* key;
    void (*write)(DebugDumpSink, void*, u32);
    u32 capacity;
};

// The "caps" member in freeze_values.cpp repeats these capacities as fixed text under shorter
// keys, so a capacity changed here must be changed there too.
const TraceSection k_sections[] = {
    { "wtrace_all", debug_server_freeze_dump_wtrace_all_json, 262144 },
    { "wtrace", debug_server_freeze_dump_wtrace_json, 65536 },
    { "frame_history", debug_server_freeze_dump_frame_history_json, 3600 },
    { "sio_pc_trace", debug_server_freeze_dump_sio_pc_json, 65536 },
    { "thread_trace", debug_server_freeze_dump_thread_trace_json, 65536 },
    { "restore_trace", debug_server_freeze_dump_restore_trace_json, 65536 },
    { "fn_entry", debug_server_freeze_dump_fn_entry_json, 65536 },
    { "dirty_block", debug_server_freeze_dump_dirty_block_json, 262144 },
};

// Also false while the main thread is unknown, so callers that want to sample it test main_known
// as well.
bool on_main_thread(void)
{
    const FreezeWatch& w = g_freeze_watch;
    // main_known is loaded first: freeze_heartbeat_start stores it after main_thread, so a
    // non-zero value means the plain main_thread field is already set.
    return w.main_known.load() && plat_thread_current() == w.main_thread;
}

// Every frame gets its depth and address; symbol and module are added only when found. For a frame
// at 0x401050, a symbol at 0x401000 and a module base of 0x400000, the displacement is 80
// (decimal) and the rva 0x1050.
void write_frames(DiagFile* f, const u64* frames, int n)
{
    diag_file_puts(f, "[");
    for (int i = 0; i < n; i++) {
        diag_file_printf(f, "%s{\"depth\":%d,\"addr\":\"0x%016llX\"", i ? "," : "", i, (unsigned long long)frames[i]);
        PlatSymbol sym;
        if (plat_symbolize(frames[i], &sym)) {
            char text[1100];
            // Name and module are tested apart, since either can be empty. Each brings its own
            // leading comma, so the object stays valid JSON with both, one or none.
            if (sym.name[0]) {
                diag_escape(text, sizeof text, sym.name, DIAG_ESCAPE_UNDERSCORE);
                diag_file_printf(
                    f, ",\"symbol\":\"%s\",\"displacement\":%llu", text, (unsigned long long)(frames[i] - sym.address));
            }
            if (sym.module[0]) {
                diag_escape(text, sizeof text, sym.module, DIAG_ESCAPE_DROP_CONTROL);
                diag_file_printf(f, ",\"module\":\"%s\",\"rva\":\"0x%llX\"", text,
                    (unsigned long long)(frames[i] - sym.module_base));
            }
        }
        diag_file_puts(f, "}");
    }
    diag_file_puts(f, "]");
}

// Writes both stack members whatever the kind, so a reader finds the same keys in each dump. No
// comma follows the last one; the caller adds it.
void write_stacks(DiagFile* f, u32 kind)
{
    if (kind == WEDGE_HARD_FREEZE) {
        diag_file_puts(f, "  \"main_stack\":");
        freeze_dump_main_stack_json(f);
        diag_file_puts(f, ",\n  \"main_stack_samples\":[]");
        return;
    }
    // A fatal dump falls through to the empty lists, as does a call on the main thread, which
    // cannot sample itself.
    const bool sampled = (kind == WEDGE_REENTRY_STORM || kind == WEDGE_SLOW_FRAMES || kind == WEDGE_SPIN_FREEZE)
        && g_freeze_watch.main_known.load() && !on_main_thread();
    if (!sampled) {
        diag_file_puts(f, "  \"main_stack\":[],\n  \"main_stack_samples\":[]");
        return;
    }
    diag_file_puts(f, "  \"main_stack\":[],\n  \"main_stack_samples\":[");
    // These three kinds are found while frames still advance, so a single stack would show just
    // one moment. Each round adds an array of its own, and a failed sample leaves an empty one in
    // its place.
    for (int i = 0; i < k_stack_samples; i++) {
        if (i)
            diag_file_puts(f, ",");
        freeze_dump_main_stack_json(f);
        plat_sleep_ns(k_between_samples_ns);
    }
    diag_file_puts(f, "]");
}

} // namespace

// A cut name counts as failure, since it could lose the sequence number that keeps two dumps of
// the same second apart. "psx-runtime", 1000 and 0 give "psx_freeze_dump_psx-runtime_1000_0.json",
// 39 characters, so size must be at least 40.
int freeze_dump_format_path(char* buffer, int size, const char* backend, s64 epoch_seconds, u32 sequence)
{
    if (!buffer || size < 1 || !backend)
        return 0;
    const int n = diag_format(
        buffer, size_t(size), "psx_freeze_dump_%s_%lld_%u.json", backend, (long long)epoch_seconds, sequence);
    return n >= 0 && n < size;
}

void freeze_dump_main_stack_json(DiagFile* file)
{
    const FreezeWatch& w = g_freeze_watch;
    u64 frames[k_stack_frames];
    // Stays -1 when no sample is tried, so that case and a failed or empty sample share the branch
    // below.
    int n = -1;
    if (w.main_known.load() && !on_main_thread())
        n = plat_thread_sample(w.main_thread, frames, k_stack_frames, k_sample_timeout_ms);
    if (n <= 0) {
        diag_file_puts(file, "[]");
        return;
    }
    write_frames(file, frames, n);
}

// Appends the whole object or nothing. When it does not fit, the terminator is put back at
// position and position is returned, so the caller recognises failure by the text not having
// grown. "len" is the number of bytes the peek delivered, which need not be the number asked for.
int hb_append_ram_peek(char* buffer, int position, int size, u32 guest_address, u32 bytes)
{
    if (!buffer || position < 0 || position >= size)
        return position;
    size_t len = size_t(position);
    const u8* src = nullptr;
    const u32 n = diag_peek_bytes(guest_address, bytes, &src);
    if (!(append_fmt(buffer, size_t(size), &len, "{\"addr\":\"0x%08X\",\"len\":%u,\"hex\":\"", guest_address, n)
            && diag_append_hex(buffer, size_t(size), &len, src, n) && diag_append(buffer, size_t(size), &len, "\"}"))) {
        buffer[position] = '\0';
        return position;
    }
    return int(len);
}

// Writes the members without the enclosing braces: the caller supplies the comma before them and
// the file's closing brace after them. Any part that does not fit empties the buffer and returns
// 0, so half a member is never passed on.
int hb_format_cpu_scratchpad(char* buffer, int size)
{
    if (!buffer || size < 64) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    const size_t cap = size_t(size);
    size_t len = 0;
    const CPUState* cpu = debug_cpu_ptr;
    DiagPeekAddrs at;
    diag_peek_addrs(cpu, &at);
    const u8* pad = nullptr;
    // The scratchpad is shown whole or as an empty string, so the hex never has to be matched to a
    // partial length.
    const u32 pad_bytes = diag_peek_bytes(0x1F800000u, 1024, &pad);
    int ok = diag_append(buffer, cap, &len, "  \"cpu\":{") && diag_append_cpu_members(buffer, cap, &len, cpu)
        && diag_append(buffer, cap, &len, "},\n  \"scratchpad\":\"")
        && diag_append_hex(buffer, cap, &len, pad, pad_bytes == 1024 ? pad_bytes : 0)
        && diag_append(buffer, cap, &len, "\",\n  \"ram_peeks\":{\"ra\":");
    // The first peek has no key because "ra" was already written with the opening brace; the later
    // keys carry the comma. Without a jal target the member is still written, with address 0 and a
    // request for 0 bytes.
    struct Peek {
        const char* key;
        u32 address, bytes;
    } const peeks[] = { { nullptr, at.ra, 64 }, { ",\"s0\":", at.s0, 48 },
        { ",\"jal_target\":", at.has_jal ? at.jal : 0, at.has_jal ? 64u : 0u },
        { ",\"overlay_80165000\":", 0x80165000u, 64 } };
    for (const Peek& p : peeks) {
        if (!ok)
            break;
        if (p.key)
            ok = diag_append(buffer, cap, &len, p.key);
        const int end = hb_append_ram_peek(buffer, int(len), size, p.address, p.bytes);
        // An unchanged end means the peek did not fit. A peek of 0 bytes still grows the text by
        // its braces and keys, so it passes.
        ok = ok && size_t(end) > len;
        len = size_t(end);
    }
    ok = ok && diag_append(buffer, cap, &len, "}\n");
    if (!ok) {
        buffer[0] = '\0';
        return 0;
    }
    return int(len);
}

int freeze_dump_write(s64 wall, u64 frame, u64 cycles, u64 exception_reentry_blocks, u32 current_func,
    u32 last_store_pc, u32 i_stat, u32 i_mask, u32 in_exception, u64 total_checks, u32 dispatch_count,
    u64 exception_entries, u16 sio_stat, u16 sio_ctrl, u32 sio_card_active, u32 mc_max_state, u32 tx_writes)
{
    FreezeWatch& w = g_freeze_watch;
    // Callers store last_kind before they call. It is read once here, so the header and the choice
    // of stacks below use the same kind.
    const u32 kind = w.last_kind.load();
    // A dump already in progress makes this one give up at once, without using a sequence number.
    // The heartbeat pass counts that 0 as a failed dump.
    if (w.dump_lock.test_and_set(std::memory_order_acquire))
        return 0;
    // The longest name is 84 characters: 16 of prefix, 31 of backend, 20 of time, 10 of sequence,
    // 2 underscores and 5 of extension.
    char path[128];
    DiagFile f;
    if (!freeze_dump_format_path(path, sizeof path, w.backend, wall, w.dump_sequence.fetch_add(1))
        || !diag_file_open(&f, path, s_file_buffer, sizeof s_file_buffer)) {
        // Without this release every later dump would find the lock held and return 0.
        w.dump_lock.clear(std::memory_order_release);
        return 0;
    }

    FreezeValues v;
    // Fills the members that have no parameter. The caller's values then replace the fresh ones,
    // so a heartbeat dump shows the numbers its wedge was judged by.
    freeze_values_read(&v);
    v.wall = wall;
    v.frame = frame;
    v.cycles = cycles;
    v.reentry_blocks = exception_reentry_blocks;
    v.current_func = current_func;
    v.last_store_pc = last_store_pc;
    v.i_stat = i_stat;
    v.i_mask = i_mask;
    v.in_exception = in_exception;
    v.total_checks = total_checks;
    v.dispatch_count = dispatch_count;
    v.exception_entries = exception_entries;
    v.sio_stat = sio_stat;
    v.sio_ctrl = sio_ctrl;
    v.sio_card_active = sio_card_active;
    v.mc_max_state = mc_max_state;
    v.tx_writes = tx_writes;
    v.wedge_kind = kind;
    size_t len = 0;
    diag_append(s_header, sizeof s_header, &len, "{\n");
    // The rows that fitted are still written, but the file is marked as failed.
    if (!freeze_append_header(s_header, sizeof s_header, &len, v, 1))
        f.failed = 1;
    diag_file_write(&f, s_header, len);

    diag_file_puts(&f, "  \"heartbeat_ring\":[\n");
    for (u32 i = 0; i < w.count; i++) {
        char line[512];
        freeze_format_sample(line, sizeof line, w.ring[freeze_ring_index(i)]);
        diag_file_printf(&f, "%s    %s", i ? ",\n" : "", line);
    }
    diag_file_puts(&f, "\n  ],\n");
    for (const TraceSection& s : k_sections) {
        diag_file_printf(&f, "  \"%s\":", s.key);
        s.write(sink_to_file, &f, s.capacity);
        diag_file_puts(&f, ",\n");
    }
    write_stacks(&f, kind);
    diag_file_puts(&f, ",\n");
    // Must come last: its text ends without a comma and is followed directly by the brace that
    // closes the dump.
    const int cpu_len = hb_format_cpu_scratchpad(s_cpu_text, int(sizeof s_cpu_text));
    if (cpu_len <= 0)
        f.failed = 1;
    diag_file_write(&f, s_cpu_text, size_t(cpu_len > 0 ? cpu_len : 0));
    diag_file_puts(&f, "}\n");
    const int ok = diag_file_close(&f);
    // A dump that did not close whole is removed, and only then is the lock released, so the next
    // dump cannot take the static buffers while this file is still open.
    if (!ok)
        plat_raw_unlink(path);
    w.dump_lock.clear(std::memory_order_release);
    return ok;
}
