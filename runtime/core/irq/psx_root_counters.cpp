// Root counters: register reads and writes, lazy advance in whole steps between target
// crossings and wraps (never tick by tick), the next-interrupt distance for the device
// scheduler, pulse and toggle interrupt modes, and the 48-byte snapshot section.
#include "runtime/core/irq/psx_root_counters.h"

#include <algorithm>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/host_video_timing.h"
#include "runtime/core/irq/psx_irq.h"

PsxRootCounter timers[3];
u32 timer_frac[3];
u64 g_timer_irq_fired[3];

enum : u32 {
    MODE_RESET_AT_TARGET = 1u << 3,
    MODE_IRQ_TARGET = 1u << 4,
    MODE_IRQ_WRAP = 1u << 5,
    MODE_REPEAT = 1u << 6,
    MODE_TOGGLE = 1u << 7,
    MODE_CLOCK_SRC = 1u << 8,
    MODE_DIV8 = 1u << 9,
    MODE_NO_IRQ_REQUEST = 1u << 10,
    MODE_REACHED_TARGET = 1u << 11,
    MODE_REACHED_WRAP = 1u << 12,
};

static const u32 WINDOW = 0x1F801100u;

void timers_init(void)
{
    std::memset(timers, 0, sizeof timers);
    std::memset(timer_frac, 0, sizeof timer_frac);
}

static u32 clock_divider_for(int i, u32 mode)
{
    if (i == 0 && (mode & MODE_CLOCK_SRC))
        return 5;
    if (i == 1 && (mode & MODE_CLOCK_SRC))
        return g_psx_hblank_cycles ? g_psx_hblank_cycles : 1;
    if (i == 2 && (mode & MODE_DIV8))
        return 8;
    return 1;
}

static u32 clock_divider(int i) { return clock_divider_for(i, timers[i].mode); }

// A counter that resets at its target shows the target for one tick and then 0, so it
// counts 0..target: a period of target + 1 ticks.
static bool resets_now(const PsxRootCounter& t)
{
    return (t.mode & MODE_RESET_AT_TARGET) && t.value == t.target;
}

// Ticks until the value next becomes the target.
static u32 distance_to_target(const PsxRootCounter& t)
{
    if (resets_now(t))
        return (u32)t.target + 1;
    u32 d = (u32)(t.target - t.value) & 0xFFFF;
    return d ? d : 0x10000;
}

static void fire(int i)
{
    PsxRootCounter& t = timers[i];
    g_timer_irq_fired[i]++;
    if (!(t.mode & MODE_TOGGLE)) {
        t.mode &= ~MODE_NO_IRQ_REQUEST;
        psx_irq_raise(4 + i, (u32)i);
        t.mode |= MODE_NO_IRQ_REQUEST;
    } else {
        t.state ^= 1;
        if (t.state) {
            t.mode &= ~MODE_NO_IRQ_REQUEST;
            psx_irq_raise(4 + i, (u32)i);
        } else {
            t.mode |= MODE_NO_IRQ_REQUEST;
        }
    }
    if (!(t.mode & MODE_REPEAT))
        t.mode &= ~(MODE_IRQ_TARGET | MODE_IRQ_WRAP | MODE_REPEAT);
}

// Visits every target crossing and wrap in order, firing once per crossing.
[[gnu::noinline]] static void walk_ticks(int i, u64 ticks)
{
    PsxRootCounter& t = timers[i];
    while (ticks) {
        u64 step;
        u32 sum;
        bool reached;
        if (resets_now(t)) {
            // The tick after the target: back to 0, which is the target again when it is 0.
            if (t.target == 0 && !(t.mode & MODE_IRQ_TARGET)) {
                t.mode |= MODE_REACHED_TARGET; // held at 0: nothing more happens
                return;
            }
            step = 1;
            sum = (u32)t.value + 1;
            t.value = 0;
            reached = t.target == 0;
        } else {
            const u32 dist = distance_to_target(t);
            step = std::min<u64>({ticks, dist, 0x10000u - t.value});
            sum = t.value + (u32)step;
            t.value = (u16)sum;
            reached = step == dist;
        }
        if (reached) {
            t.mode |= MODE_REACHED_TARGET;
            if (t.mode & MODE_IRQ_TARGET) {
                fire(i);
                event_ring_record_aux(10, (u8)(24 + i), t.value);
            }
        }
        if (sum >= 0x10000) {
            t.mode |= MODE_REACHED_WRAP;
            if (t.mode & MODE_IRQ_WRAP) {
                fire(i);
                event_ring_record_aux(10, (u8)(24 + i), t.value);
            }
        }
        ticks -= step;
    }
}

// Most steps cross neither the target nor the wrap: one add, as the walk would do, inline
// in the step the device service takes between two register accesses of a polling guest.
static inline void advance_ticks(int i, u64 ticks)
{
    PsxRootCounter& t = timers[i];
    if (!resets_now(t) && ticks < distance_to_target(t) && ticks < 0x10000u - t.value)
        t.value = (u16)(t.value + ticks);
    else
        walk_ticks(i, ticks);
}

void timers_advance(u32 cycles)
{
    for (int i = 0; i < 3; i++) {
        const u32 div = clock_divider(i);
        const u64 total = (u64)timer_frac[i] + cycles;
        if (div == 1) { // the system clock: no fraction, and no division on every step
            timer_frac[i] = 0;
            advance_ticks(i, total);
            continue;
        }
        timer_frac[i] = (u32)(total % div);
        advance_ticks(i, total / div);
    }
}

u32 timers_cycles_to_irq(u32 irq_mask)
{
    u64 best = 0xFFFFFFFFu;
    if (!((timers[0].mode | timers[1].mode | timers[2].mode) & (MODE_IRQ_TARGET | MODE_IRQ_WRAP)))
        return (u32)best; // no counter would interrupt
    for (int i = 0; i < 3; i++) {
        const PsxRootCounter& t = timers[i];
        if (!(irq_mask & (1u << (4 + i))) || !(t.mode & (MODE_IRQ_TARGET | MODE_IRQ_WRAP)))
            continue;
        u32 to_wrap = 0x10000u - t.value;
        u32 ticks;
        if (t.mode & MODE_IRQ_TARGET) {
            ticks = distance_to_target(t);
            if ((t.mode & MODE_IRQ_WRAP) && to_wrap < ticks)
                ticks = to_wrap;
        } else {
            ticks = to_wrap;
        }
        u64 cycles = std::min<u64>((u64)ticks * clock_divider(i), 0xFFFFFFFFu);
        cycles = cycles > timer_frac[i] ? cycles - timer_frac[i] : 0;
        best = std::min(best, cycles);
    }
    return (u32)best;
}

u32 timers_read(u32 addr)
{
    u32 off = (addr & 0x1FFFFFFF) - WINDOW;
    if (off >= 0x30)
        return 0;
    PsxRootCounter& t = timers[off >> 4];
    switch (off & 0xF) {
    case 0:
        return t.value;
    case 4: {
        u32 mode = t.mode;
        t.mode &= ~(MODE_REACHED_TARGET | MODE_REACHED_WRAP);
        return mode;
    }
    case 8:
        return t.target;
    default:
        return 0;
    }
}

void timers_write(u32 addr, u32 value)
{
    u32 off = (addr & 0x1FFFFFFF) - WINDOW;
    if (off >= 0x30)
        return;
    int i = (int)(off >> 4);
    PsxRootCounter& t = timers[i];
    switch (off & 0xF) {
    case 0:
        t.value = (u16)value;
        break;
    case 4:
        t.mode = (value & 0x3FF) | MODE_NO_IRQ_REQUEST;
        t.value = 0;
        t.state = 0;
        timer_frac[i] = 0;
        event_ring_record_aux(9, (u8)(24 + i), t.target);
        break;
    case 8:
        t.target = (u16)value;
        break;
    default:
        break;
    }
}

void timers_get_snapshot(u16 values[3], u32 modes[3], u16 targets[3], u32 states[3], u32 fractions[3])
{
    for (int i = 0; i < 3; i++) {
        values[i] = timers[i].value;
        modes[i] = timers[i].mode;
        targets[i] = timers[i].target;
        states[i] = timers[i].state;
        fractions[i] = timer_frac[i];
    }
}

void timers_set_snapshot(const u16 values[3], const u32 modes[3], const u16 targets[3], const u32 states[3],
                         const u32 fractions[3])
{
    for (int i = 0; i < 3; i++) {
        timers[i].value = values[i];
        timers[i].mode = modes[i];
        timers[i].target = targets[i];
        timers[i].state = states[i];
        timer_frac[i] = std::min(fractions[i], clock_divider(i) - 1); // see timers_snapshot_read
    }
}

void timers_get_debug(u32 counter, u16* value, u16* target, u32* mode, u64* fired)
{
    if (counter > 2)
        return;
    if (value)
        *value = timers[counter].value;
    if (target)
        *target = timers[counter].target;
    if (mode)
        *mode = timers[counter].mode;
    if (fired)
        *fired = g_timer_irq_fired[counter];
}

void timers_tick(u32 steps)
{
    if (timers[1].mode & MODE_CLOCK_SRC)
        for (u32 line = 0; line < g_psx_lines_per_frame; line++)
            advance_ticks(1, 1);
    for (u32 s = 0; s < steps; s++) {
        if (!(timers[0].mode & MODE_CLOCK_SRC))
            advance_ticks(0, 1);
        if (!(timers[1].mode & MODE_CLOCK_SRC))
            advance_ticks(1, 1);
    }
    u32 t2 = (timers[2].mode & MODE_DIV8) ? steps / 8 : steps;
    for (u32 s = 0; s < t2; s++)
        advance_ticks(2, 1);
}

u32 timers_snapshot_bytes(void) { return 48; }

template <typename T> static void put_le(u8* p, T v)
{
    for (unsigned b = 0; b < sizeof(T); b++)
        p[b] = (u8)(v >> (8 * b));
}

template <typename T> static T get_le(const u8* p)
{
    T v = 0;
    for (unsigned b = 0; b < sizeof(T); b++)
        v |= (T)((T)p[b] << (8 * b));
    return v;
}

void timers_snapshot_write(u8* out)
{
    if (!out)
        return;
    for (int i = 0; i < 3; i++) {
        put_le<u16>(out + 2 * i, timers[i].value);
        put_le<u32>(out + 6 + 4 * i, timers[i].mode);
        put_le<u16>(out + 18 + 2 * i, timers[i].target);
        put_le<u32>(out + 24 + 4 * i, timers[i].state);
        put_le<u32>(out + 36 + 4 * i, timer_frac[i]);
    }
}

int timers_snapshot_read(const u8* data, u32 size)
{
    if (!data || size != 48)
        return 0;
    // A running counter always keeps less than one tick of cycles; a larger fraction could
    // only come from a damaged file and would make the next advance run for billions of
    // ticks.
    for (int i = 0; i < 3; i++)
        if (get_le<u32>(data + 36 + 4 * i) >= clock_divider_for(i, get_le<u32>(data + 6 + 4 * i)))
            return 0;
    for (int i = 0; i < 3; i++) {
        timers[i].value = get_le<u16>(data + 2 * i);
        timers[i].mode = get_le<u32>(data + 6 + 4 * i);
        timers[i].target = get_le<u16>(data + 18 + 2 * i);
        timers[i].state = get_le<u32>(data + 24 + 4 * i);
        timer_frac[i] = get_le<u32>(data + 36 + 4 * i);
    }
    return 1;
}
