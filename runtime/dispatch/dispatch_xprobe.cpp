// The interpreter/compiled boundary probe (xprobe): the overlay loader notes each probed
// dispatcher call to a watched target before and after it; per frame the probe counts the
// crossings, the calls to 0x8001A954, the deepest mixed nesting and the largest host stack,
// keeps a detail ring of the notes and a summary ring of the frames, and, when armed, stops
// the program once a frame goes over a threshold. The crash report and the debug server
// read its JSON. Emulation thread only.
#include <cstdlib>
#include <cstring>

#include "host/diag/diag_fmt.h"
#include "host/host_shell.h"
#include "host/psx_fatal.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"

namespace {

constexpr u32 k_a954 = 0x8001A954u;
constexpr u8 k_op_res = 6; // the probe notes dispatcher calls ("RES")
const char* const k_op_names[] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};

struct Probe {
    u32 watch[XPROBE_WATCH_MAX];
    int watch_n;
    bool watch_read; // the list was parsed from the switch or set
    bool thresholds_read;
    s32 frame_trip, stack_kb, warmup;
    bool tripped;
    u32 trip_frame;
    bool first_depth_seen;
    u32 first_depth_frame;
    u64 first_depth_cycle;
    bool frame_open;
    XprobeSummary cur; // the frame being counted
    u64 frame_start_cycle;
    XprobeDetail detail[XPROBE_DETAIL];
    u64 detail_seq;
    XprobeSummary summary[XPROBE_SUMMARY];
    u64 summary_seq;
};
Probe s_probe;

const char* op_name(u8 op) { return op < sizeof k_op_names / sizeof *k_op_names ? k_op_names[op] : "?"; }

void parse_watch(const char* text)
{
    s_probe.watch_n = 0;
    s_probe.watch_read = true;
    const char* p = text ? text : "";
    while (s_probe.watch_n < int(XPROBE_WATCH_MAX)) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';')
            p++;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 0);
        if (end == p)
            break;
        s_probe.watch[s_probe.watch_n++] = u32(v) & 0x1FFFFFFFu;
        p = end;
    }
}

void read_thresholds()
{
    if (s_probe.thresholds_read)
        return;
    s_probe.thresholds_read = true;
    s_probe.frame_trip = s32(psx_switch_int("PSX_XPROBE_FRAME_TRIP"));
    s_probe.stack_kb = s32(psx_switch_int("PSX_XPROBE_STK_KB"));
    s_probe.warmup = s32(psx_switch_int("PSX_XPROBE_WARMUP"));
}

// The finished frame goes into the summary ring; the next one starts at frame.
void begin_frame(u32 frame)
{
    if (s_probe.frame_open) {
        s_probe.cur.cycles = psx_cycle_count - s_probe.frame_start_cycle;
        s_probe.summary[s_probe.summary_seq++ % XPROBE_SUMMARY] = s_probe.cur;
        g_mixed_depth = 0;
    }
    s_probe.frame_open = true;
    s_probe.cur = {frame, 0, 0, 0, 0, 0};
    s_probe.frame_start_cycle = psx_cycle_count;
}

bool over_threshold()
{
    const XprobeSummary& c = s_probe.cur;
    if (s_probe.tripped || s32(c.frame) < s_probe.warmup)
        return false;
    return (s_probe.frame_trip >= 1 && c.crossings > u32(s_probe.frame_trip)) ||
           (s_probe.stack_kb >= 1 && c.stack_kb_max > u32(s_probe.stack_kb));
}

// One detail entry as JSON; with_irq adds I_STAT and I_MASK.
bool append_detail(char* buf, size_t cap, size_t* len, const XprobeDetail& d, bool first, bool with_irq)
{
    if (!append_fmt(buf, cap, len,
                    "%s\n    {\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\","
                    "\"ds\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u",
                    first ? "" : ",", d.frame, (unsigned long long)d.cycle, op_name(d.op), d.site, d.src, d.target,
                    d.value, d.sp, d.ra, d.depth, d.stack_kb))
        return false;
    if (with_irq && !append_fmt(buf, cap, len, ",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\"", d.istat, d.imask))
        return false;
    return diag_append(buf, cap, len, "}");
}

bool append_summary(char* buf, size_t cap, size_t* len, const XprobeSummary& s, bool first)
{
    return append_fmt(buf, cap, len, "%s\n    {\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%u,\"stk\":%u,\"cyc\":%llu}",
                      first ? "" : ",", s.frame, s.crossings, s.a954, s.depth_max, s.stack_kb_max,
                      (unsigned long long)s.cycles);
}

// Detail entries [from, to) of the ring into a list; stops when the buffer runs short.
void append_detail_list(char* buf, size_t cap, size_t* len, u64 from, u64 to, bool with_irq)
{
    for (u64 i = from; i < to; i++)
        if (!append_detail(buf, cap, len, s_probe.detail[i % XPROBE_DETAIL], i == from, with_irq))
            break;
}

// The window around the last noted frame: from 24 entries before its first entry held to the
// newest, or the last 24 when none of it is held.
u64 detail_window_start(u64 oldest)
{
    const u64 newest = s_probe.detail_seq;
    const u32 frame = s_probe.detail[(newest - 1) % XPROBE_DETAIL].frame;
    u64 first = newest - 1;
    while (first > oldest && s_probe.detail[(first - 1) % XPROBE_DETAIL].frame == frame)
        first--;
    const u64 start = first >= oldest + 24 ? first - 24 : oldest;
    return start;
}

} // namespace

bool g_xprobe_watch(u32 target)
{
    if (!s_probe.watch_read)
        parse_watch(psx_switch_text("PSX_XPROBE_WATCH"));
    const u32 phys = target & 0x1FFFFFFFu;
    for (int i = 0; i < s_probe.watch_n; i++)
        if (s_probe.watch[i] == phys)
            return true;
    return false;
}

void dirty_ram_xprobe_watch_set(const char* text) { parse_watch(text); }

int dirty_ram_xprobe_watch_count(void)
{
    g_xprobe_watch(0);
    return s_probe.watch_n;
}

int dirty_ram_xprobe_watch_get(int index, u32* out)
{
    if (index < 0 || index >= dirty_ram_xprobe_watch_count() || !out)
        return 0;
    *out = s_probe.watch[index];
    return 1;
}

void dirty_ram_xprobe_arm(s32 frame_trip, s32 stack_kb, s32 warmup)
{
    s_probe.thresholds_read = true;
    s_probe.frame_trip = frame_trip;
    s_probe.stack_kb = stack_kb;
    s_probe.warmup = warmup;
    s_probe.tripped = false;
}

void dirty_ram_xprobe_reset(void) { std::memset(&s_probe, 0, sizeof s_probe); }

void dirty_ram_xprobe_call_note(CPUState* cpu, u32 target, u32 src, u32 phase)
{
    if (!g_xprobe_watch(target))
        return;
    read_thresholds();
    const u32 frame = u32(s_frame_count);
    if (!s_probe.frame_open || frame != s_probe.cur.frame)
        begin_frame(frame);
    const u32 depth = g_mixed_depth > 0 ? u32(g_mixed_depth) : 0;
    const u32 stack_kb = interp_mixed_stack_used_kb();
    XprobeSummary& c = s_probe.cur;
    c.crossings++;
    if (phase == 0 && target == k_a954)
        c.a954++;
    if (depth > c.depth_max)
        c.depth_max = depth;
    if (stack_kb > c.stack_kb_max)
        c.stack_kb_max = stack_kb;
    if (depth > 0 && !s_probe.first_depth_seen) {
        s_probe.first_depth_seen = true;
        s_probe.first_depth_frame = frame;
        s_probe.first_depth_cycle = psx_cycle_count;
    }
    const u32* g = cpu->gpr;
    s_probe.detail[s_probe.detail_seq++ % XPROBE_DETAIL] = {
        frame, psx_cycle_count, src, target, phase == 0 ? g[4] : g[2], g[29], g[31], stack_kb, i_stat, i_mask,
        u16(depth > 0xFFFFu ? 0xFFFFu : depth), k_op_res, u8(20 + phase)};
    if (over_threshold()) {
        s_probe.tripped = true;
        s_probe.trip_frame = frame;
        psx_fatal_halt("xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed "
                       "threshold \xE2\x80\x94 see xprobe rings)");
    }
}

int dirty_ram_xprobe_json(char* buffer, int size)
{
    if (!buffer || size < 256)
        return 0;
    const size_t cap = size_t(size);
    size_t len = 0;
    buffer[0] = '\0';
    if (!append_fmt(buffer, cap, &len,
                    "{\n  \"tripped\":%d,\"trip_frame\":%u,\"mixed_depth_now\":%d,\"first_depth_frame\":%u,"
                    "\"first_depth_cycle\":%llu,\"frame_trip\":%d,\"stk_kb_trip\":%d,\"warmup\":%d,\n  \"watched\":[",
                    s_probe.tripped ? 1 : 0, s_probe.trip_frame, g_mixed_depth, s_probe.first_depth_frame,
                    (unsigned long long)s_probe.first_depth_cycle, s_probe.frame_trip, s_probe.stack_kb,
                    s_probe.warmup))
        return 0;
    const u64 newest = s_probe.detail_seq;
    const u64 oldest = newest > XPROBE_DETAIL ? newest - XPROBE_DETAIL : 0;
    // Each list keeps room for the closing text of the ones after it.
    const size_t tail_room = 64;
    append_detail_list(buffer, cap - tail_room, &len, oldest, newest, false);
    diag_append(buffer, cap, &len, "],\n  \"summary\":[");
    const u64 s_new = s_probe.summary_seq, s_old = s_new > XPROBE_SUMMARY ? s_new - XPROBE_SUMMARY : 0;
    bool first = true;
    for (u64 i = s_old; i < s_new; i++, first = false)
        if (!append_summary(buffer, cap - tail_room, &len, s_probe.summary[i % XPROBE_SUMMARY], first))
            break;
    if (s_probe.tripped && s_probe.frame_open)
        append_summary(buffer, cap - tail_room, &len, s_probe.cur, first);
    diag_append(buffer, cap, &len, "],\n  \"detail\":[");
    if (newest)
        append_detail_list(buffer, cap - tail_room, &len, detail_window_start(oldest), newest, true);
    diag_append(buffer, cap, &len, "]\n}");
    return int(len);
}
