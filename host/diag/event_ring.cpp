// The device event ring (see event_ring.h). Recording is one counter step and a dozen
// stores on the hottest device paths; formatting happens only when a dump is asked for.
#include "host/diag/event_ring.h"

#include <cstdio>
#include <cstring>

#include "host/diag/diag_fmt.h"
#include "host/host_paths.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"

namespace {

// Keeps the latest device events in a fixed ring and prints them as JSON. s_seq counts the records
// since the last clear, and its low bits choose the slot, so a new record overwrites the oldest
// once the ring is full. The dump functions read s_seq once, work out how many records are still
// held and walk from the oldest wanted towards the newest.
EventRingRecord s_ring[k_event_ring_size];
u64 s_seq;

const char* kind_name(u16 kind)
{
    static const char* const k_names[] = { "NONE", "IRQ_DELIVER", "IRQ_GATE", "ISTAT_RAISE", "ISTAT_CHANGE", "DMA_KICK",
        "DMA_DONE", "MODE", "DMA_SCHED", "ENQ", "DEQ" };
    // A kind beyond the table prints as NONE, like kind 0.
    return kind < sizeof k_names / sizeof k_names[0] ? k_names[kind] : "NONE";
}

const char* mode_name(u8 mode)
{
    switch (mode) {
    case 1:
        return "STATIC";
    case 2:
        return "NATIVE_OVERLAY";
    case 3:
        return "INTERP";
    default:
        return "UNKNOWN";
    }
}

int format_record(char* line, size_t size, const EventRingRecord& r)
{
    return diag_format(line, size,
        "{\"seq\":%llu,\"cycle\":%llu,\"kind\":\"%s\",\"mode\":\"%s\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
        "\"ovl\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"detail\":%u,\"aux\":\"0x%08X\"}",
        (unsigned long long)r.seq, (unsigned long long)r.cycle, kind_name(r.kind), mode_name(r.mode), r.pc, r.func,
        r.ovl, r.istat, r.imask, unsigned(r.detail), r.aux);
}

} // namespace

void event_ring_record_aux(u16 kind, u8 detail, u32 aux)
{
    const u64 seq = s_seq;
    s_seq = seq + 1;
    // The mask acts as a remainder only while the ring size is a power of two.
    EventRingRecord& r = s_ring[seq & (k_event_ring_size - 1)];
    r.seq = seq;
    // psx_get_cycle_count() inline: this sits on the hottest device paths.
    r.cycle = psx_cycle_count + g_psx_cyc_batch + (g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0);
    r.pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    const u32 ovl = overlay_loader_get_inprogress();
    r.ovl = ovl;
    r.istat = i_stat;
    r.imask = i_mask;
    r.aux = aux;
    r.kind = kind;
    // An overlay in progress wins over the interpreter flag; the numbers are those mode_name
    // translates.
    r.mode = ovl ? 2 : g_dirty_interp_active ? 3 : 1;
    r.detail = detail;
}

void event_ring_record(u16 kind, u8 detail) { event_ring_record_aux(kind, detail, 0); }

void event_ring_clear(void)
{
    s_seq = 0;
    std::memset(s_ring, 0, sizeof s_ring);
}

u64 event_ring_total(void) { return s_seq; }

int event_ring_dump_json(char* buffer, int size, int count)
{
    if (!buffer || size < 1)
        return 0;
    const u64 total = s_seq;
    const u64 held = total < k_event_ring_size ? total : k_event_ring_size;
    // A count below 1 asks for 256, and either is cut to the records held: with 100 held, the
    // default gives 100.
    u64 want = count < 1 ? 256 : u64(count);
    if (want > held)
        want = held;
    size_t len = 0;
    const size_t cap = size_t(size);
    append_fmt(buffer, cap, &len, "{\"total\":%llu,\"events\":[", (unsigned long long)total);
    // 600 bytes cover the longest line of 511 characters, its comma and the closing brackets. When
    // room runs out the loop ends early, so the newest records are the ones left out.
    for (u64 s = total - want; s < total && len + 600 < cap; s++) {
        char line[512];
        format_record(line, sizeof line, s_ring[s & (k_event_ring_size - 1)]);
        if (s != total - want)
            diag_append(buffer, cap, &len, ",");
        diag_append(buffer, cap, &len, line);
    }
    diag_append(buffer, cap, &len, "]}");
    return int(len);
}

int event_ring_write_json(std::FILE* f)
{
    const u64 total = s_seq;
    const u64 held = total < k_event_ring_size ? total : k_event_ring_size;
    std::fputc('[', f);
    for (u64 s = total - held; s < total; s++) {
        char line[512];
        format_record(line, sizeof line, s_ring[s & (k_event_ring_size - 1)]);
        if (s != total - held)
            std::fputs(",\n", f);
        std::fputs(line, f);
    }
    std::fputs("]\n", f);
    // The stream's error flag is sticky, so one test covers the writes above.
    return std::ferror(f) == 0 ? int(held) : -1;
}

int event_ring_dump_file(const char* path)
{
    if (!path)
        path = "event_ring.json";
    if (!CorvaneV4::host_request_path_ok(path))
        return -1;
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return -1;
    const int held = event_ring_write_json(f);
    // Buffered output can still fail when the file is closed, so a failed close also returns -1.
    if (std::fclose(f) != 0)
        return -1;
    return held;
}
