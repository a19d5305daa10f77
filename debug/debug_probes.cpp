// What debug_server_init reads from the environment so that probes are armed from the first
// guest instruction (a forced pad, a frame of recorded RAM reads, PC probes and their
// built-in lists, a cycle watch), and the trace rings it sets up once the socket listens,
// with their default ranges, the function-trace filter and the boot write-trace ranges.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/pgxp.h"

// Arms debug probes from environment switches and prepares the trace rings. debug_probes_from_env
// runs four independent readers, which leave their target alone when their switch is empty or
// unset. debug_rings_setup allocates or clears the blocks in s_rings, resets
// g_debug_trace_defaults and then lets fn_filter and boot_ranges adjust the fresh values, so those
// two must run after the resets. Other code reaches the rings through debug_ring, and can arm the
// PC probes and the cycle watch through the same functions the switches use.
DebugPcProbes g_debug_pc_probes = { {}, 0, 0, 32 };
DebugTraceDefaults g_debug_trace_defaults;

namespace {

// Entries and entry sizes of the families' rings.
struct RingSpec {
    u64 entries;
    u32 entry_bytes;
};
// Indexed by DebugRingId, so the rows must stay in that enum's order. A block takes entries times
// entry_bytes: 1048576 * 208 is 208 MiB for call focus, and all the rows together come to about
// 536 MiB of address space.
const RingSpec k_ring_specs[DBG_RING_COUNT] = {
    { 262144, 104 },  // write trace
    { 262144, 104 },  // boot write trace
    { 4194304, 32 },  // all writes
    { 1048576, 72 },  // transition writes
    { 262144, 72 },   // function entries
    { 262144, 40 },   // function exits
    { 1048576, 208 }, // call focus
    { 4096, 64 },     // event control blocks
    { 262144, 80 },   // I/O trace (20 MiB)
    { 524288, 16 },   // GP1 trace
    { 262144, 80 },   // I/O read trace (20 MiB)
};
// The data pointers start null and are filled by ring(). A block is kept once allocated, so a
// second setup does not move it.
DebugRing s_rings[DBG_RING_COUNT];

// Pairs of low and high address. The row count is repeated as the literal 22 in debug_rings_setup,
// so the two must change together, and the destination array must have room for all the rows.
const u32 k_default_wtrace_ranges[22][2] = {
    { 0x79EB0, 0x79EC0 }, { 0x79DF0, 0x79E04 }, { 0xE044, 0xE054 }, { 0x66940, 0x66954 }, { 0x1B6810, 0x1B6830 },
    { 0x7514, 0x7518 }, { 0x7528, 0x7530 }, { 0x755A, 0x755C }, { 0x7520, 0x7524 }, { 0x74A4, 0x74A8 },
    { 0x75C0, 0x75C8 }, { 0x74B8, 0x74C0 }, { 0x72F0, 0x72F4 }, { 0xB9D0, 0xB9F0 }, { 0x66BC0, 0x66BD0 },
    { 0x97420, 0x97430 }, { 0xB4E2C, 0xB4E40 }, { 0xB4E50, 0xB4E68 }, { 0xB4ECC, 0xB4ED4 }, { 0xE3880, 0xE3888 },
    { 0x13AF50, 0x13AF60 }, { 0x7260, 0x7270 },
};

const u32 k_intro[] = { 0x44580, 0x44C80, 0x44CB0, 0x44CDC, 0x44D10, 0x44D18, 0x44DA4, 0x44E58, 0x44EC8 };
const u32 k_intro_ot[] = { 0x44580, 0x440A0, 0x44120, 0x44154, 0x441A8, 0x441C0, 0x44268, 0x44DA4 };
const u32 k_intro_wood[] = { 0x6A52C, 0x6A564, 0x6A57C, 0x6A590, 0x6A5B4, 0x6A610, 0x6A69C, 0x6A6B8 };
const u32 k_intro_depth[] = { 0x6A608, 0x23094, 0x53E10, 0x440A0, 0x44580, 0x441A8, 0x52F98, 0x444EC, 0x44DA4 };
const u32 k_intro_wood_dl[] = { 0x6AAF0, 0x6AB58, 0x6ACE0, 0x6A52C, 0x6A608, 0x6AE90, 0x6AD20, 0x44580 };

// The array length is deduced, so a list can grow without a count to update. Going through
// pc_probe_add drops duplicates and stops at the table's capacity.
template <size_t N> void add_list(const u32 (&list)[N])
{
    for (const u32 a : list)
        pc_probe_add(a);
}

// An empty value counts as unset, so a switch can be exported blank without effect.
bool set(const char* v) { return v && v[0]; }

// A whole C number (nothing after it), or false.
bool whole_number(const char* text, long* out)
{
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it on success, so an older
    // error would otherwise refuse a good number.
    errno = 0;
    // Base 0 reads 0x10 as 16 and 010 as 8.
    const long v = std::strtol(text, &end, 0);
    // Refuses text without digits, trailing characters such as "2x", and values out of range. The
    // output is left untouched in those cases.
    if (end == text || *end || errno)
        return false;
    *out = v;
    return true;
}

void initial_pad_type(void)
{
    const char* v = psx_switch_text("PSX_DEBUG_INITIAL_PAD_TYPE");
    if (!set(v))
        return;
    long type;
    if (!whole_number(v, &type) || type < 0 || type > 2) {
        std::fprintf(stderr, "corvane: invalid PSX_DEBUG_INITIAL_PAD_TYPE='%s' (expected 0, 1, or 2)\n", v);
        return;
    }
    DebugInputOverride& o = g_debug_input_override;
    o.pad_forced = 1;
    // Pad button bits are active low on this hardware, so all ones means nothing is pressed.
    o.buttons = 0xFFFF;
    o.hold_frames = -1;
    o.axis_override = 1;
    // 0x80 is the middle of a byte's range, which leaves the sticks centred.
    std::memset(o.axes, 0x80, sizeof o.axes);
    o.pad_type = int(type);
    std::printf("corvane: debug cold-boot pad type=%ld\n", type);
}

void read_watch(void)
{
    // The frame to record and the address range are separate switches, so either may be given
    // without the other.
    if (const char* v = psx_switch_text("PSX_RECORD_FRAME"); set(v)) {
        g_debug_read_watch.frame = s64(std::strtoll(v, nullptr, 0));
        g_debug_read_watch.count = g_debug_read_watch.overflow = 0;
    }
    const char* v = psx_switch_text("PSX_READ_WATCH");
    if (!set(v))
        return;
    char text[64];
    // Keeps at most 63 characters. A comma beyond that is cut off, and the watch then stays
    // unarmed.
    std::snprintf(text, sizeof text, "%s", v);
    char* comma = std::strchr(text, ',');
    if (!comma)
        return;
    // Parsing stops at the comma by itself. "0x80,0x100" gives lo 128 and hi 256; the bounds are
    // stored as given, without a physical mask.
    g_debug_read_watch.lo = u32(std::strtoul(text, nullptr, 0));
    g_debug_read_watch.hi = u32(std::strtoul(comma + 1, nullptr, 0));
    // An empty or reversed range is stored but does not activate the watch. The record block is
    // allocated once and reused, and the active flag is raised only after the bounds and the block
    // are in place.
    if (g_debug_read_watch.lo < g_debug_read_watch.hi) {
        if (!g_debug_read_watch.records)
            g_debug_read_watch.records = static_cast<DebugReadRecord*>(
                std::calloc(k_debug_read_watch_records, sizeof(DebugReadRecord)));
        g_ram_read_watch_active = 1;
    }
}

void pc_probes(void)
{
    const char* intro = psx_switch_text("PSX_ND_INTRO_PROBE");
    const char* list = psx_switch_text("PSX_PC_PROBE");
    // Only the first character is tested, so any value starting with 0 turns the family lists off,
    // "0x2" included.
    const bool use_intro = set(intro) && intro[0] != '0';
    DebugPcProbes& t = g_debug_pc_probes;
    if (use_intro || set(list)) {
        // Either switch replaces whatever the table held. The reset comes before both sources, so
        // a family list and an explicit list can be combined.
        std::memset(t.probe, 0, sizeof t.probe);
        t.n = 0;
        t.armed = 0;
        t.sample_max = 48;
        if (use_intro) {
            // Text that is not a number reads as 0 and, like 1, selects the default family list.
            switch (std::strtol(intro, nullptr, 0)) {
            case 2: pc_probe_arm_nd_intro_ot_defaults(); break;
            case 3: pc_probe_arm_nd_intro_wood_defaults(); break;
            case 4: pc_probe_arm_nd_intro_depth_defaults(); break;
            case 5: pc_probe_arm_nd_intro_wood_dl_defaults(); break;
            default: pc_probe_arm_nd_intro_defaults(); break;
            }
        }
        if (set(list))
            pc_probe_parse_list(list);
    }
    // Tests the table and not the switches: a list that yields no usable address leaves the probes
    // disarmed.
    if (t.n > 0) {
        t.armed = 1;
        std::printf("corvane: pc_probe armed (%d pcs)\n", t.n);
    }
}

void cycle_watch(void)
{
    const char* v = psx_switch_text("PSX_CYC_WATCH");
    if (!set(v))
        return;
    char* end = nullptr;
    const u32 anchor = u32(std::strtoul(v, &end, 0));
    // The form is "anchor" or "anchor-end". Without a dash directly after the first number the end
    // is 0.
    const u32 stop = *end == '-' ? u32(std::strtoul(end + 1, nullptr, 0)) : 0;
    int n = 16;
    if (const char* nv = psx_switch_text("PSX_CYC_WATCH_N"); set(nv)) {
        const long l = std::strtol(nv, nullptr, 0);
        // Clamped to 1 through the ring size: 0, negative numbers and text without digits give 1.
        n = l < 1 ? 1 : l > long(k_debug_cyc_watch_ring) ? int(k_debug_cyc_watch_ring) : int(l);
    }
    debug_cyc_watch_arm(anchor, stop, n);
    std::printf("corvane: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", anchor, stop, unsigned(n));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void fn_filter(void)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    const char* v = psx_switch_text("PSX_FN_FILTER");
    if (!set(v))
        return;
    char* p = nullptr;
    const unsigned long lo = std::strtoul(v, &p, 0);
    // No digits were consumed, so the defaults set by debug_rings_setup stay in force.
    if (p == v)
        return;
    while (is_blank(*p))
        p++;
    // One of four separators is accepted, with blanks on either side, as in "0x80010000 -
    // 0x80020000".
    if (*p != ',' && *p != '-' && *p != ':' && *p != ';')
        return;
    p++;
    while (is_blank(*p))
        p++;
    char* end = nullptr;
    const unsigned long hi = std::strtoul(p, &end, 0);
    // strtoul accepts a minus sign and wraps the result to a huge value, so a signed upper bound
    // is refused explicitly. Empty and reversed ranges are refused too.
    if (end == p || *p == '-' || hi <= lo)
        return;
    d.fn_filter_lo = u32(lo);
    d.fn_filter_hi = u32(hi);
    // A valid filter also switches function tracing on, which debug_rings_setup has just turned
    // off.
    d.fn_trace_active = 1;
}

void boot_ranges(void)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    d.wtrace_env_ranges = 0;
    d.wtrace_env_error[0] = '\0';
    const char* v = psx_switch_text("PSX_WTRACE_BOOT_RANGES");
    if (!set(v))
        return;
    const int n = debug_parse_boot_ranges(v, d.wtrace_env_error);
    // One bad range refuses the whole list, and the range counts keep the values the caller set.
    if (n < 0) {
        std::printf("corvane: PSX_WTRACE_BOOT_RANGES refused (%s); no extra write-ring ranges armed\n",
            d.wtrace_env_error);
        std::fflush(stdout);
        return;
    }
    d.wtrace_boot_range_count += n;
    d.wtrace_trans_range_count += n;
    d.wtrace_env_ranges = n;
}

void ring(DebugRingId id)
{
    DebugRing& r = s_rings[id];
    // A repeated setup wipes the existing block, which keeps pointers to it valid.
    if (r.data) {
        std::memset(r.data, 0, r.entries * r.entry_bytes);
        return;
    }
    r.entries = k_ring_specs[id].entries;
    r.entry_bytes = k_ring_specs[id].entry_bytes;
    r.data = std::calloc(r.entries, r.entry_bytes); // zero pages: backed only once written
}

} // namespace

void debug_cyc_watch_arm(u32 anchor, u32 end, int max_hits)
{
    // Disarmed while it changes and armed last: the hook never sees a half-set watch.
    DebugCycleWatch& w = g_debug_cyc_watch;
    w.armed = 0;
    w.anchor_raw = anchor;
    // Drops the top three address bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and
    // the watch matches whichever segment the guest runs from.
    w.anchor_phys = anchor & 0x1FFFFFFFu;
    w.end_raw = end;
    w.end_phys = end & 0x1FFFFFFFu;
    w.in_region = 0;
    w.region_start = 0;
    w.max_hits = max_hits;
    w.hits = 0;
    // No masked address has its top three bits set, so this value cannot equal a real one.
    w.last_phys = 0xFFFFFFFFu;
    w.last_cycle = ~0ull;
    std::memset(w.ring, 0, sizeof w.ring);
    w.armed = 1;
}

void pc_probe_add(u32 phys)
{
    DebugPcProbes& t = g_debug_pc_probes;
    // Compares addresses as given, so callers must pass them already masked. Duplicates and
    // additions to a full table are dropped silently, and arming is left to the caller.
    for (int i = 0; i < t.n; i++)
        if (t.probe[i].pc == phys)
            return;
    if (t.n >= k_debug_pc_probes)
        return;
    t.probe[t.n] = DebugPcProbe{};
    t.probe[t.n++].pc = phys;
}

void pc_probe_parse_list(const char* text)
{
    if (!set(text))
        return;
    char copy[512];
    // strtok_r writes into its input, so it works on a copy, which holds at most 511 characters.
    std::snprintf(copy, sizeof copy, "%s", text);
    char* save = nullptr;
    for (char* tok = strtok_r(copy, ", \t\n", &save); tok; tok = strtok_r(nullptr, ", \t\n", &save)) {
        // A word that is not a number reads as 0 and is skipped, as is 0x80000000 once masked.
        // Base 0 needs the 0x prefix: a bare 44580 is decimal.
        const u32 a = u32(std::strtoul(tok, nullptr, 0)) & 0x1FFFFFFFu;
        if (a)
            pc_probe_add(a);
    }
}

// Like the four after it, this only appends: clearing the table first and setting armed afterwards
// are up to the caller.
void pc_probe_arm_nd_intro_defaults(void) { add_list(k_intro); }
void pc_probe_arm_nd_intro_ot_defaults(void) { add_list(k_intro_ot); }
void pc_probe_arm_nd_intro_wood_defaults(void) { add_list(k_intro_wood); }
void pc_probe_arm_nd_intro_depth_defaults(void) { add_list(k_intro_depth); }
void pc_probe_arm_nd_intro_wood_dl_defaults(void) { add_list(k_intro_wood_dl); }

// Returns how many ranges the text holds, 1 to 8, or -1 with the reason in error. Ranges are hex
// lo-hi pairs separated by commas, with blanks allowed around each part.
int debug_parse_boot_ranges(const char* text, char error[96])
{
    constexpr int k_max = 8;
    const char* p = text;
    int n = 0;
    for (;;) {
        const int number = n + 1;
        while (is_blank(*p))
            p++;
        // Reached only after a comma, so eight ranges followed by a trailing comma also give this
        // error.
        if (n == k_max) {
            std::snprintf(error, 96, "more than %d ranges", k_max);
            return -1;
        }
        char* end = nullptr;
        // The digit test rejects signs and line breaks that strtoul would accept, while a 0x
        // prefix still passes. The cast keeps characters above 127 valid for isxdigit. On a
        // refusal end stays null, which the next test catches.
        const unsigned long lo = std::isxdigit(u8(*p)) ? std::strtoul(p, &end, 16) : 0;
        if (!end || end == p)
            return std::snprintf(error, 96, "range %d: expected hex lo-hi", number), -1;
        p = end;
        while (is_blank(*p))
            p++;
        if (*p != '-')
            return std::snprintf(error, 96, "range %d: expected hex lo-hi", number), -1;
        p++;
        while (is_blank(*p))
            p++;
        // Cleared again so that the pointer left by the low bound cannot pass for a parsed high
        // bound.
        end = nullptr;
        const unsigned long hi = std::isxdigit(u8(*p)) ? std::strtoul(p, &end, 16) : 0;
        if (!end || end == p)
            return std::snprintf(error, 96, "range %d: expected hex lo-hi", number), -1;
        p = end;
        // Compared without segment bits: 80010000-80010010 becomes 0x10000 to 0x10010 and passes,
        // while equal bounds fail.
        if ((hi & 0x1FFFFFFFul) <= (lo & 0x1FFFFFFFul))
            return std::snprintf(error, 96, "range %d: hi must exceed lo (physical)", number), -1;
        n++;
        while (is_blank(*p))
            p++;
        // The text may end only after a complete range, so an empty text or a trailing comma is an
        // error.
        if (!*p)
            return n;
        if (*p != ',')
            return std::snprintf(error, 96, "range %d: expected hex lo-hi", number), -1;
        p++;
    }
}

// An id out of range gives null. A valid id gives a ring whose data may still be null, before
// setup or after a failed allocation.
DebugRing* debug_ring(DebugRingId id) { return id < DBG_RING_COUNT ? &s_rings[id] : nullptr; }

void debug_ring_clear(DebugRingId id)
{
    if (const DebugRing* r = debug_ring(id); r && r->data)
        std::memset(r->data, 0, size_t(r->entries) * r->entry_bytes);
}

void debug_probes_from_env(void)
{
    initial_pad_type();
    read_watch();
    pc_probes();
    cycle_watch();
    // Pushes the messages out at once, even when stdout is a buffered pipe or file.
    std::fflush(stdout);
}

void debug_rings_setup(void)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    debug_frames_alloc();
    ring(DBG_RING_WTRACE);
    const bool boot_new = !s_rings[DBG_RING_WTRACE_BOOT].data;
    ring(DBG_RING_WTRACE_BOOT);
    if (boot_new)
        d.wtrace_boot_range_count = 0;
    ring(DBG_RING_WTRACE_ALL);
    ring(DBG_RING_WTRACE_TRANS);
    d.wtrace_trans_range_count = 0;
    fntrace_arm_from_env("PSX_FNTRACE_ARM");
    ring(DBG_RING_FN_ENTRY);
    ring(DBG_RING_FN_EXIT);
    d.fn_trace_active = 0;
    d.fn_filter_lo = 0;
    // The full 32-bit range is the default; fn_filter narrows it only for a valid switch, so it
    // must come after these lines.
    d.fn_filter_hi = 0xFFFFFFFFu;
    fn_filter();
    ring(DBG_RING_CALL_FOCUS);
    // Hands over the addresses of the last store PC and the frame counter, not their present
    // values.
    pgxp_set_trace_sources(&g_debug_last_store_pc, reinterpret_cast<const u32*>(&s_frame_count));
    ring(DBG_RING_EVCB);
    std::memcpy(d.wtrace_ranges, k_default_wtrace_ranges, sizeof k_default_wtrace_ranges);
    d.wtrace_range_count = 22;
    // Base counts that boot_ranges adds to, so they must be set before it runs.
    d.wtrace_boot_range_count = 1;
    d.wtrace_trans_range_count = 1;
    boot_ranges();
    ring(DBG_RING_MMIO_TRACE);
    ring(DBG_RING_GP1_TRACE);
    ring(DBG_RING_MMIO_RTRACE);
    // The first pair spans the four byte ports of the CD-ROM controller, the second the interrupt
    // status and mask registers.
    d.mmio_rtrace_ranges[0][0] = 0x1F801800u;
    d.mmio_rtrace_ranges[0][1] = 0x1F801804u;
    d.mmio_rtrace_ranges[1][0] = 0x1F801070u;
    d.mmio_rtrace_ranges[1][1] = 0x1F801078u;
    d.mmio_rtrace_range_count = 2;
}
