// BIOS high-level emulation (see psx_bios_hle.h). The event calls walk the kernel's EvCB
// table through the CPU's own word reader and writer, so they see and leave guest memory
// exactly as the BIOS code would; their cost is charged like guest work. The history
// ring folds a call identical to one of the last few into a repeat count, so polling
// loops do not flush it.
#include "runtime/core/bios/psx_bios_hle.h"

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"

namespace {

// The 0xA0000000 addresses are the uncached mirror of low RAM: the table's address is at physical
// 0x120 and its size in bytes, not entries, at 0x124.
constexpr u32 k_table_ptr = 0xA0000120u;
constexpr u32 k_table_size = 0xA0000124u;
constexpr u32 k_evcb_bytes = 28;
// The upper limit gives (28 + 0x1BFFF) / 28 = 4096 whole entries, which bounds the scans below
// when the size word holds rubbish.
constexpr u32 k_table_max = 28 + 0x1BFFF;
// The status word is compared for equality, not by bits, so an event is in exactly one of these
// states.
constexpr u32 k_free = 0, k_disabled = 0x1000, k_enabled = 0x2000, k_ready = 0x4000;
constexpr u32 k_mode_call = 0x1000, k_mode_ready = 0x2000;
constexpr u32 k_fold_window = 8;
enum { A0 = 4, A1, A2, A3, T1 = 9, V0 = 2, RA = 31 };

s32 s_call_hle_on;
s32 s_boot_skip_on;
u8 s_shell_skipped;
PsxHleRecord s_ring[PSX_HLE_RING_SIZE];
// Counts the records ever started and is the number the next one gets. A slot is found by masking
// with the ring size less one, so PSX_HLE_RING_SIZE must stay a power of two.
u64 s_ring_seq;

struct EventTable {
    u32 base;
    u32 count;
};

// Reads the pointer and size from guest memory again on each call, so nothing goes stale when the
// kernel sets up or moves its table. On false the call is left to the BIOS.
bool event_table(CPUState* cpu, EventTable* t)
{
    const u32 base = cpu->read_word(k_table_ptr);
    const u32 size = cpu->read_word(k_table_size);
    if (base == 0 || size < k_evcb_bytes || size > k_table_max)
        return false;
    t->base = base;
    // The division drops a partial last entry: 448 bytes and 460 bytes both give 16.
    t->count = size / k_evcb_bytes;
    return true;
}

u32 evcb(const EventTable& t, u32 index) { return t.base + index * k_evcb_bytes; }

u32 current_thread(CPUState* cpu)
{
    const u32 pcb = cpu->read_word(0xA0000108u);
    // The pointer may hold anything when a call is recorded, so its physical part must lie inside
    // RAM before it is followed; otherwise the thread is recorded as 0.
    if ((pcb & 0x1FFFFFFFu) > g_psx_ram_mask)
        return 0;
    return cpu->read_word(pcb);
}

void charge(u32 cost) { psx_cpu_charge(cost); }

u32 deliver_event(CPUState* cpu, const EventTable& t)
{
    // Copied out before the scan, because a handler called from the loop is guest code and may
    // change the registers.
    const u32 cls = cpu->gpr[A0], spec = cpu->gpr[A1];
    const u32 anchor = psx_bios_image.deliver_event_ret;
    for (u32 i = 0; i < t.count; i++) {
        const u32 e = evcb(t, i);
        // An event that is disabled or already ready is skipped. The scan goes on after a match,
        // so several events with the same class and spec are all delivered.
        if (cpu->read_word(e + 4) != k_enabled || cpu->read_word(e) != cls || cpu->read_word(e + 8) != spec)
            continue;
        const u32 mode = cpu->read_word(e + 12);
        const u32 handler = cpu->read_word(e + 16);
        if (mode == k_mode_call && handler != 0 && anchor != 0) {
            // The handler runs as a nested guest call that must come back to anchor, so RA is
            // pointed there and then restored together with the execution phase; otherwise the
            // caller's own return would be lost.
            const u32 saved_ra = cpu->gpr[RA];
            const int saved_phase = g_exec_phase;
            cpu->gpr[RA] = anchor;
            g_exec_phase = 3;
            psx_dispatch_call(cpu, handler, anchor);
            g_exec_phase = saved_phase;
            cpu->gpr[RA] = saved_ra;
        } else if (mode == k_mode_ready) {
            cpu->write_word(e + 4, k_ready);
        }
    }
    // The cost follows the table size and not the number of matches: 16 entries cost 12 * 16 + 36
    // = 228 cycles.
    charge(12 * t.count + 36);
    return 0;
}

u32 open_event(CPUState* cpu, const EventTable& t)
{
    for (u32 i = 0; i < t.count; i++) {
        const u32 e = evcb(t, i);
        if (cpu->read_word(e + 4) != k_free)
            continue;
        cpu->write_word(e, cpu->gpr[A0]);
        cpu->write_word(e + 8, cpu->gpr[A1]);
        cpu->write_word(e + 12, cpu->gpr[A2]);
        cpu->write_word(e + 16, cpu->gpr[A3]);
        // The status is written after the other four fields, so the entry leaves the free state
        // complete. It starts disabled and needs function 12 before it can be delivered.
        cpu->write_word(e + 4, k_disabled);
        charge(6 * (i + 1) + 40);
        // The index sits in the low 16 bits, where status_addr finds it again: entry 3 gives
        // 0xF1000003 and costs 6 * 4 + 40 = 64 cycles.
        return 0xF1000000u | i;
    }
    charge(6 * t.count + 40);
    return 0xFFFFFFFFu;
}

// The status word of the EvCB a descriptor names (its low 16 bits, not range-checked).
u32 status_addr(CPUState* cpu, const EventTable& t) { return evcb(t, cpu->gpr[A0] & 0xFFFFu) + 4; }

// Performs B-function fn; false when it is not one handled here.
bool event_call(CPUState* cpu, const EventTable& t, u32 fn, u32* result)
{
    // Function 10 is absent and falls to default, which leaves *result alone and sends the call to
    // the BIOS.
    switch (fn) {
    case 7:
        *result = deliver_event(cpu, t);
        return true;
    case 8:
        *result = open_event(cpu, t);
        return true;
    case 9:
        cpu->write_word(status_addr(cpu, t), k_free);
        charge(36);
        *result = 1;
        return true;
    case 11: {
        const u32 s = status_addr(cpu, t);
        *result = 0;
        // Testing consumes the event: ready goes back to enabled, so a second test gives 0 until
        // the next delivery.
        if (cpu->read_word(s) == k_ready) {
            cpu->write_word(s, k_enabled);
            *result = 1;
        }
        charge(40);
        return true;
    }
    case 12:
    case 13: {
        const u32 s = status_addr(cpu, t);
        // A free entry is not revived, yet the call still returns 1. Enabling a ready event drops
        // its pending delivery.
        if (cpu->read_word(s) != k_free)
            cpu->write_word(s, fn == 12 ? k_enabled : k_disabled);
        charge(40);
        *result = 1;
        return true;
    }
    default:
        return false;
    }
}

// Compares what the guest could tell apart and leaves out seq, the cycles and repeat. The result
// counts, so a poll whose answer changes starts a new record.
bool same_call(const PsxHleRecord& r, const PsxHleRecord& n)
{
    return r.vector == n.vector && r.function == n.function && r.a0 == n.a0 && r.a1 == n.a1 && r.a2 == n.a2 &&
           r.a3 == n.a3 && r.ra == n.ra && r.result == n.result && r.thread == n.thread && r.tier == n.tier &&
           r.in_exception == n.in_exception;
}

// The registers a record keeps, as the call found them.
struct CallRegs {
    u32 a[4];
    u32 ra;
};

CallRegs call_regs(const CPUState* cpu) { return {{cpu->gpr[A0], cpu->gpr[A1], cpu->gpr[A2], cpu->gpr[A3]}, cpu->gpr[RA]}; }

void hle_record(u32 vector, u32 function, CPUState* cpu, const CallRegs& regs, u32 result, u8 tier)
{
    PsxHleRecord n{};
    n.vector = vector;
    n.function = function;
    n.a0 = regs.a[0];
    n.a1 = regs.a[1];
    n.a2 = regs.a[2];
    n.a3 = regs.a[3];
    n.ra = regs.ra;
    n.result = result;
    n.thread = current_thread(cpu);
    n.tier = tier;
    n.in_exception = in_exception;
    const u64 now = psx_get_cycle_count();
    // Looks back over up to eight records, so a loop that alternates two calls folds into two
    // records. The test against s_ring_seq keeps the subtraction from going below zero while the
    // ring is nearly empty. A folded record keeps its place and number.
    for (u64 k = 1; k <= k_fold_window && k <= s_ring_seq; k++) {
        PsxHleRecord& r = s_ring[(s_ring_seq - k) & (PSX_HLE_RING_SIZE - 1)];
        if (same_call(r, n)) {
            r.repeat++;
            r.last_cycle = now;
            return;
        }
    }
    n.seq = s_ring_seq;
    n.first_cycle = n.last_cycle = now;
    n.repeat = 1;
    s_ring[s_ring_seq & (PSX_HLE_RING_SIZE - 1)] = n;
    s_ring_seq++;
}

} // namespace

void psx_bios_hle_plan(PsxBiosHlePlan* plan, const PsxBiosHleRequest* req)
{
    *plan = PsxBiosHlePlan{};
    if (req->calls_wanted) {
        if (req->has_deliver_event_anchor)
            plan->calls_on = 1;
        else
            plan->calls_unavailable = 1;
    }
    // Asking for the calls also asks for the boot skip unless keep_intro is set; an explicit
    // boot_skip_wanted counts either way. With calls_wanted = 1, keep_intro = 1 and
    // boot_skip_wanted = 0 neither boot skip flag is set.
    const bool consider = (req->calls_wanted && !req->keep_intro) || req->boot_skip_wanted;
    if (consider && req->boot_skip_permitted) {
        if (req->has_shell_entry_anchor)
            plan->boot_skip_on = 1;
        else
            plan->boot_skip_unavailable = 1;
    }
}

// Reads the anchors of psx_bios_image, so the image must be chosen first. Calling it again arms
// the shell skip once more.
void psx_bios_hle_configure(int calls, int boot_skip)
{
    s_call_hle_on = calls && psx_bios_image.deliver_event_ret != 0;
    s_boot_skip_on = boot_skip && psx_bios_image.shell_entry_phys != 0;
    s_shell_skipped = 0;
    // Tests calls as requested and not s_call_hle_on, so the history still fills when the image
    // has no anchor and the calls stay with the BIOS.
    g_psx_bios_hle_hook = (calls || s_boot_skip_on) ? bios_hle_dispatch : nullptr;
}

int bios_hle_dispatch(CPUState* cpu, u32 phys)
{
    // Taken before anything runs, since a delivered handler can change the argument registers. The
    // record itself is written after the call, so calls made by that handler come earlier in the
    // ring.
    const CallRegs regs = call_regs(cpu);
    if (phys == 0xA0 || phys == 0xC0) {
        hle_record(phys, cpu->gpr[T1], cpu, regs, 0, 0);
        return 0;
    }
    if (phys == 0xB0) {
        const u32 fn = cpu->gpr[T1];
        EventTable t;
        u32 result = 0;
        if (s_call_hle_on && event_table(cpu, &t) && event_call(cpu, t, fn, &result)) {
            cpu->gpr[V0] = result;
            hle_record(0xB0, fn, cpu, regs, result, 1);
            return 1;
        }
        // The BIOS has yet to run, so the result is recorded as 0 and tier 0 tells that it is not
        // the real answer.
        hle_record(0xB0, fn, cpu, regs, 0, 0);
        return 0;
    }
    const u32 anchor = psx_bios_image.shell_entry_phys;
    // The flag and the game-started test make this a single skip: a later jump to the same address
    // runs the real code.
    if (anchor != 0 && phys == anchor && s_boot_skip_on && !s_shell_skipped && !fntrace_is_game_started()) {
        s_shell_skipped = 1;
        cpu->gpr[V0] = 0;
        hle_record(anchor, 0, cpu, regs, 0, 2);
        return 1;
    }
    return 0;
}

int psx_bios_hle_enabled(void) { return s_call_hle_on; }
int psx_bios_hle_boot_skip_enabled(void) { return s_boot_skip_on; }
int psx_bios_hle_boot_turbo_active(void) { return s_boot_skip_on && !fntrace_is_game_started(); }
const char* psx_bios_hle_backend_name(void) { return s_call_hle_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)"; }
u64 psx_hle_ring_seq(void) { return s_ring_seq; }

const PsxHleRecord* psx_hle_ring_entry(u64 seq)
{
    // The first test also keeps the subtraction from wrapping. With s_ring_seq = 20000, the
    // numbers 3616 to 19999 are still held. The pointer leads into the live ring, so later calls
    // may overwrite or fold into the record.
    if (seq >= s_ring_seq || s_ring_seq - seq > PSX_HLE_RING_SIZE)
        return nullptr;
    return &s_ring[seq & (PSX_HLE_RING_SIZE - 1)];
}
