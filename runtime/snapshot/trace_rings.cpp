// The parity and device trace rings: fixed rings that keep the newest records, the parity
// trace one per dispatched guest function and BIOS thread switch (who runs, where, and the
// watched guest words with their last writers), the device trace one per interrupt raised.
// Armed by start-up from the environment; recording costs nothing while disarmed. The rings
// (82 MiB) are mapped when first reached, so most runs never touch them. Read by the debug
// server. Main thread only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_zero.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/snapshot/savestate.h"

// Guest words are sampled through the caller's read callback, and each store noted against a
// watched word is kept as its last writer and copied into later parity and read records. A record
// whose key equals the trigger freezes the parity and read rings together until a reset; the
// device ring has its own flag and counter and keeps running. Each counter holds the records ever
// written, and its remainder by the ring depth picks the slot, so readers find the newest records
// from the counter alone.
int g_parity_trace_armed;

namespace {

enum { WATCHES = 6 };

// Zero turns the thread filter off, and the two watched_ samples with it.
u32 s_watched_tcb;
// Zero means no trigger, so the rings never freeze.
u32 s_trigger;
u32 s_epc_off = 136;
u32 s_state_off;
u32 s_watch[WATCHES];
int s_watch_count;
u32 s_wpc[WATCHES];
u64 s_wcycle[WATCHES];
u32 s_wframe[WATCHES];
u32 s_wtcb[WATCHES];
int s_frozen;
u64 s_seq, s_rseq;
// Thread seen by the latest parity_trace_record call, even one the filter then dropped; stores are
// credited to it.
u32 s_last_current_tcb;
constinit PlatZeroArray<ParityRecord, PARITY_RING_RECORDS> s_ring;
constinit PlatZeroArray<ParityRecord, PARITY_RING_RECORDS> s_rring;

int s_dev_armed;
u64 s_dev_seq;
constinit PlatZeroArray<DeviceRecord, DEVICE_RING_RECORDS> s_dev_ring;

void clear_last_writes(void)
{
    std::memset(s_wpc, 0, sizeof s_wpc);
    std::memset(s_wcycle, 0, sizeof s_wcycle);
    std::memset(s_wframe, 0, sizeof s_wframe);
    std::memset(s_wtcb, 0, sizeof s_wtcb);
}

void fill_watch_writes(ParityRecord& r, int i)
{
    r.wpc[i] = s_wpc[i];
    r.wcycle[i] = s_wcycle[i];
    r.wframe[i] = s_wframe[i];
    r.wtcb[i] = s_wtcb[i];
}

// The newest min(n, total, depth) records of ring, oldest first.
template <typename R>
u32 copy_newest(const R* ring, u64 total, u32 depth, R* out, u32 n)
{
    if (!out || n == 0)
        return 0;
    u64 count = total < depth ? total : depth;
    if (count > n)
        count = n;
    // With depth 8, total 11 and n 5, first is 6 and the slots read are 6, 7, 0, 1, 2.
    const u64 first = total - count;
    for (u64 i = 0; i < count; i++)
        out[i] = ring[(first + i) % depth];
    return u32(count);
}

// Takes an optional 0x prefix and ignores text after the digits. The fallback serves only when no
// digits are found, so an explicit "0" stays 0 and can switch a filter off.
u32 parse_hex(const char* text, u32 fallback)
{
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    return end && end != text ? u32(v) : fallback;
}

} // namespace

// Leaves the parity records, the freeze and the armed flag as they are. Last writers are dropped
// because they belong to the old watch slots, and the read trace restarts at sequence 0.
void parity_trace_config(u32 tcb, u32 trigger, u32 epc_off, u32 state_off, const u32* watch_list, int count)
{
    s_watched_tcb = tcb;
    s_trigger = trigger;
    s_epc_off = epc_off;
    s_state_off = state_off;
    if (!watch_list)
        count = 0;
    count = count < 0 ? 0 : count > WATCHES ? WATCHES : count;
    for (int i = 0; i < WATCHES; i++)
        s_watch[i] = i < count ? watch_list[i] : 0;
    s_watch_count = count;
    clear_last_writes();
    s_rseq = 0;
}

void parity_trace_arm(int on) { g_parity_trace_armed = on != 0; }
int parity_trace_is_armed(void) { return g_parity_trace_armed; }
int parity_trace_is_frozen(void) { return s_frozen; }
u64 parity_trace_total(void) { return s_seq; }
u64 parity_trace_reads_total(void) { return s_rseq; }

// The only way to lift a freeze. Thread, trigger, offsets and watch list survive, as does the
// armed flag.
void parity_trace_reset(void)
{
    s_ring.clear();
    s_rring.clear();
    s_seq = s_rseq = 0;
    s_frozen = 0;
    clear_last_writes();
    s_last_current_tcb = 0;
}

void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 key, u32 (*read_word)(CPUState*, u32), CPUState* cpu)
{
    if (!g_parity_trace_armed || s_frozen || !read_word)
        return;
    // The BIOS keeps at 0x108 a pointer to its process block, whose first word points to the
    // running thread's TCB. Before the kernel sets it up the head is 0, current is 0, and a set
    // filter drops the record.
    const u32 head = read_word(cpu, 0x108);
    const u32 current = head ? read_word(cpu, head) : 0;
    s_last_current_tcb = current;
    if (s_watched_tcb && current != s_watched_tcb)
        return;
    ParityRecord& r = s_ring[s_seq % PARITY_RING_RECORDS];
    // After a wrap the slot still holds an old record; blanking it keeps stale values out of
    // fields that are not filled below.
    r = ParityRecord{};
    r.seq = s_seq;
    r.frame = u32(parity_host_frame());
    r.kind = u32(kind);
    r.cycle = parity_host_cycle();
    r.tcb = current;
    r.pc = pc;
    r.ra = ra;
    r.sp = sp;
    if (s_watched_tcb) {
        r.watched_epc = read_word(cpu, s_watched_tcb + s_epc_off);
        r.watched_state = read_word(cpu, s_watched_tcb + s_state_off);
    }
    r.key = key;
    for (int i = 0; i < s_watch_count; i++) {
        if (s_watch[i])
            r.value[i] = read_word(cpu, s_watch[i]);
        fill_watch_writes(r, i);
    }
    s_seq++;
    // The matching record is already counted, so it stays as the newest one with its kind
    // overwritten. The thread filter runs earlier, so a key reached on another thread does not
    // trigger.
    if (s_trigger && key == s_trigger) {
        r.kind = 6;
        s_frozen = 1;
    }
}

void parity_trace_note_write(u32 address, u32 size, u32 pc)
{
    if (!g_parity_trace_armed || s_frozen)
        return;
    // Dropping the top three bits makes the cached, uncached and physical addresses of a word
    // compare equal: 0x80100000 and 0xA0100000 both become 0x00100000.
    const u32 lo = address & 0x1FFFFFFFu;
    const u32 hi = lo + (size ? size : 1); // exclusive
    for (int i = 0; i < s_watch_count; i++) {
        if (!s_watch[i])
            continue;
        const u32 w = s_watch[i] & 0x1FFFFFFFu;
        // Overlap test on half-open ranges. For a word at 0x100000, a byte stored at 0x100003
        // counts (0x100003 < 0x100004 and 0x100000 < 0x100004), while one at 0x100004 does not.
        if (lo < w + 4 && w < hi) {
            s_wpc[i] = pc;
            s_wcycle[i] = parity_host_cycle();
            s_wframe[i] = u32(parity_host_frame());
            s_wtcb[i] = s_last_current_tcb;
        }
    }
}

void parity_trace_note_read(u32 address, u32 value, u32 pc)
{
    if (!g_parity_trace_armed || s_frozen)
        return;
    for (int i = 0; i < s_watch_count; i++) {
        // Unlike stores, reads must start exactly at the watched address; a byte read one past it
        // is not recorded.
        if (!s_watch[i] || (s_watch[i] & 0x1FFFFFFFu) != (address & 0x1FFFFFFFu))
            continue;
        ParityRecord& r = s_rring[s_rseq % PARITY_RING_RECORDS];
        r = ParityRecord{};
        r.seq = s_rseq++;
        r.frame = u32(parity_host_frame());
        r.cycle = parity_host_cycle();
        r.pc = pc;
        // Read records reuse parity fields: watched_epc carries the address as the guest gave it,
        // and key the value read.
        r.watched_epc = address;
        r.key = value;
        r.value[i] = value;
        fill_watch_writes(r, i);
        // One read makes one record, so if an address is listed twice only its first slot is used.
        return;
    }
}

u32 parity_trace_get(ParityRecord* out, u32 n) { return copy_newest(s_ring.get(), s_seq, PARITY_RING_RECORDS, out, n); }
u32 parity_trace_reads_get(ParityRecord* out, u32 n)
{
    return copy_newest(s_rring.get(), s_rseq, PARITY_RING_RECORDS, out, n);
}

// Indexed by record kind; the last entry is the 6 that parity_trace_record sets on a trigger.
const char* parity_kind_str(u32 kind)
{
    static const char* const k_names[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
    return kind < 7 ? k_names[kind] : "?";
}

void device_trace_arm(int on) { s_dev_armed = on != 0; }
int device_trace_is_armed(void) { return s_dev_armed; }
u64 device_trace_total(void) { return s_dev_seq; }

void device_trace_reset(void)
{
    s_dev_seq = 0;
    s_dev_ring.clear();
}

// The order follows the bits of the PlayStation interrupt status register, from vblank at bit 0 to
// pio at bit 10.
const char* device_source_str(u32 source)
{
    static const char* const k_names[] = {"vblank", "gpu",    "cdrom", "dma", "timer0", "timer1",
                                          "timer2", "sio0",   "sio1",  "spu", "pio"};
    return source < 11 ? k_names[source] : "?";
}

void device_trace_note(u32 source, u32 value)
{
    if (!s_dev_armed)
        return;
    DeviceRecord& r = s_dev_ring[s_dev_seq % DEVICE_RING_RECORDS];
    r = {s_dev_seq, parity_host_cycle(), u32(parity_host_frame()), source, value, 0};
    s_dev_seq++;
}

u32 device_trace_get(DeviceRecord* out, u32 n) { return copy_newest(s_dev_ring.get(), s_dev_seq, DEVICE_RING_RECORDS, out, n); }

void trace_rings_arm_from_env(void)
{
    const int parity = psx_switch_on("PSX_PARITY_TRACE");
    if (parity) {
        u32 watch[WATCHES];
        int count = 0;
        if (const char* list = psx_switch_text("PSX_PARITY_WATCH")) {
            const char* p = list;
            while (*p && count < WATCHES) {
                char* end = nullptr;
                const unsigned long v = std::strtoul(p, &end, 16);
                // No number starts here, so one character is skipped. In "80100000,80100004" the
                // first parse stops at the comma, the comma is stepped over, and the second parse
                // gives the next address.
                if (end == p) {
                    p++;
                    continue;
                }
                watch[count++] = u32(v);
                p = end;
            }
        }
        const u32 tcb = parse_hex(psx_switch_text("PSX_PARITY_TCB"), 0xA000E35Cu);
        const u32 trigger = parse_hex(psx_switch_text("PSX_PARITY_TRIGGER"), 0x800CD3F8u);
        // Configured before arming, so no record is taken with an unset filter or watch list.
        parity_trace_config(tcb, trigger, 136, 0, watch, count);
        parity_trace_arm(1);
        std::printf("corvane: parity trace ARMED tcb=0x%08X trigger=0x%08X (%d watch)\n", tcb, trigger, count);
    }
    // The parity switch arms the device trace too; PSX_DEVTRACE arms it alone.
    if (parity || psx_switch_on("PSX_DEVTRACE")) {
        device_trace_arm(1);
        std::printf("corvane: device-event trace ARMED\n");
    }
}
