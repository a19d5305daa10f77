// The controls of native overlay execution (see overlay_controls.h) and the start-up
// switches that seed them. Addresses in the switches are C notation (strtoul base 0).
#include "runtime/overlay/overlay_controls.h"

#include <cstdlib>
#include <cstring>

#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay_loader_log.h"

namespace {

// Holds the settings that decide whether and how overlay code runs natively, as file-level
// variables behind small setters and getters. overlay_loader_apply_switches turns switch texts
// into calls of those setters or direct writes to s_irq, which overlay_irq_controls also hands out
// by pointer, so both routes change the same state. Block-list addresses are reduced to physical
// form when added and again when looked up, which makes mirrors of one function compare equal.
// Nothing here locks, so callers must not overlap.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u64 k_no_check_yet = ~u64(0);

int s_native_exec = 1;
u32 s_native_block[OVERLAY_NATIVE_BLOCK_CAP];
int s_native_block_n;
u64 s_native_block_hits;
// The values are positional and follow the field order of OverlayIrqControls, with
// last_check_cycle sixth. A field added or moved there needs the same change here and in
// overlay_controls_reset.
OverlayIrqControls s_irq = {0, 0, 0, 0, 0, k_no_check_yet, 0, 0, 0};
int s_diff_mode;
u32 s_diff_addr;

// strtoul in C notation, saturating at 32 bits as on a host whose long is 32 bits.
u32 parse_u32(const char* text, char** end = nullptr)
{
    // Where long has 64 bits, 0x123456789 parses in full and becomes 0xFFFFFFFF below; a plain
    // cast would turn it into the unrelated address 0x23456789. Text without a number gives 0.
    const unsigned long v = std::strtoul(text, end, 0);
    return v > 0xFFFFFFFFul ? 0xFFFFFFFFu : u32(v);
}

bool set_not_empty(const char* text) { return text && *text; }

bool is_block_separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

} // namespace

int overlay_loader_set_native_exec(int on)
{
    s_native_exec = on != 0;
    return s_native_exec;
}

int overlay_loader_get_native_exec(void) { return s_native_exec; }

// The mask drops the segment bits, so 0x80012340 and 0xA0012340 both become 0x00012340 and share
// one entry. The duplicate search runs before the capacity test, so adding a listed address to a
// full list still returns 64 instead of -1.
int overlay_loader_native_block_add(u32 addr)
{
    const u32 phys = addr & k_phys_mask;
    for (int i = 0; i < s_native_block_n; ++i)
        if (s_native_block[i] == phys)
            return s_native_block_n;
    if (s_native_block_n >= OVERLAY_NATIVE_BLOCK_CAP)
        return -1;
    s_native_block[s_native_block_n++] = phys;
    return s_native_block_n;
}

void overlay_loader_native_block_clear(void)
{
    s_native_block_n = 0;
    s_native_block_hits = 0;
}

int overlay_loader_native_block_list(u32* out, int cap)
{
    // A null out skips the copy, which lets a caller ask for the count alone.
    for (int i = 0; out && i < s_native_block_n && i < cap; ++i)
        out[i] = s_native_block[i];
    return s_native_block_n;
}

u64 overlay_loader_native_block_hits(void) { return s_native_block_hits; }

int overlay_loader_native_block_seed(const char* list)
{
    const char* p = list ? list : "";
    while (*p) {
        while (is_block_separator(*p))
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        const u32 addr = parse_u32(p, &end);
        // end == p means strtoul consumed nothing, so the word is no number. An add refused by a
        // full list is ignored here, and the seed goes on with the next word.
        if (end != p && addr != 0)
            overlay_loader_native_block_add(addr);
        // Moves to the next separator whatever strtoul consumed, so a word such as 0x80010000abz
        // cannot have its tail read as a second address.
        while (*p && !is_block_separator(*p))
            ++p;
    }
    return s_native_block_n;
}

// The lookup itself counts the hit, so calling it merely to inspect an address also raises the
// statistic.
int overlay_native_blocked(u32 addr)
{
    const u32 phys = addr & k_phys_mask;
    for (int i = 0; i < s_native_block_n; ++i)
        if (s_native_block[i] == phys) {
            ++s_native_block_hits;
            return 1;
        }
    return 0;
}

OverlayIrqControls* overlay_irq_controls(void) { return &s_irq; }

// The cycle budget, last check cycle and CDROM settings keep their values; the two counts restart
// so that they describe the new setting.
int overlay_loader_set_irq_suppress(int on, u32 rate_limit)
{
    s_irq.suppress = on != 0;
    s_irq.rate_limit = rate_limit;
    s_irq.call_counter = 0;
    s_irq.suppressed = 0;
    return s_irq.suppress;
}

void overlay_loader_get_irq_suppress(int* on, u32* rate_limit, u64* suppressed)
{
    if (on)
        *on = s_irq.suppress;
    if (rate_limit)
        *rate_limit = s_irq.rate_limit;
    if (suppressed)
        *suppressed = s_irq.suppressed;
}

int overlay_loader_set_diff_mode(int on)
{
    s_diff_mode = on != 0;
    return s_diff_mode;
}

int overlay_loader_diff_mode(void) { return s_diff_mode; }
void overlay_loader_set_diff_address(u32 addr) { s_diff_addr = addr; }
u32 overlay_loader_diff_address(void) { return s_diff_addr; }

void overlay_loader_apply_switches(void)
{
    if (const char* list = psx_switch_text("PSX_NATIVE_BLOCK"); set_not_empty(list)) {
        const int n = overlay_loader_native_block_seed(list);
        loader_log("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", n, n == 1 ? "y" : "ies", list);
    }
    if (psx_switch_on("PSX_OVERLAY_NATIVE_OFF")) {
        overlay_loader_set_native_exec(0);
        loader_log("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    // Full suppression takes precedence: with this switch on, the rate limit switch is not even
    // read.
    if (psx_switch_on("PSX_OVERLAY_IRQ_SUPPRESS")) {
        overlay_loader_set_irq_suppress(1, 0);
        loader_log("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    } else if (const char* v = psx_switch_text("PSX_OVERLAY_IRQ_RATELIMIT"); set_not_empty(v)) {
        const u32 n = parse_u32(v);
        // A limit of 0 would mean suppressing every check, so 0 or text without a number becomes
        // 1.
        overlay_loader_set_irq_suppress(1, n ? n : 1);
        loader_log("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)", s_irq.rate_limit);
    }
    if (const char* v = psx_switch_text("PSX_OVERLAY_IRQ_BUDGET"); set_not_empty(v)) {
        s_irq.cycle_budget = parse_u32(v);
        s_irq.last_check_cycle = k_no_check_yet;
        loader_log("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)", s_irq.cycle_budget);
    }
    if (psx_switch_on("PSX_OVERLAY_IRQ_NO_CDROM")) {
        s_irq.skip_cdrom_only = 1;
        loader_log("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (psx_switch_on("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        s_irq.defer_cdrom = 1;
        loader_log("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (psx_switch_on("PSX_OVERLAY_IRQ_POST_PUMP")) {
        s_irq.post_call_pump = 1;
        s_irq.last_check_cycle = k_no_check_yet;
        loader_log("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (psx_switch_on("PSX_OVERLAY_DIFF")) {
        overlay_loader_set_diff_mode(1);
        loader_log("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    if (const char* v = psx_switch_text("PSX_OVERLAY_DIFF_ADDR"); set_not_empty(v)) {
        // Stored as given, without the physical mask that the block list applies.
        s_diff_addr = parse_u32(v);
        loader_log("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", s_diff_addr);
    }
}

// Must repeat the initial values of the variables above. Old block entries stay in the array, but
// a count of 0 hides them.
void overlay_controls_reset(void)
{
    s_native_exec = 1;
    overlay_loader_native_block_clear();
    s_irq = {0, 0, 0, 0, 0, k_no_check_yet, 0, 0, 0};
    s_diff_mode = 0;
    s_diff_addr = 0;
}
