// The guest cycle profile's ring (20 MiB, mapped when first reached: most runs never install
// the hook), its hook, reader and CSV writer, and the starvation entry points that do nothing
// here.
#include "runtime/core/irq/guest_cycle_profile.h"

#include <cstdio>
#include <cstdlib>

#include "debug/debug_server.h"
#include "host/host_paths.h"
#include "host/host_shell.h"
#include "platform/plat_zero.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"

// Installing publishes the period and gcp_record to the device service, which calls back with the
// current cycle and the number of periods passed. Each call fills one slot and raises s_gcp_total,
// which is also the sequence number of the next sample. The readers derive both the oldest sample
// still held and the slot of a sequence number from that total, so the capacity must remain a
// power of two.
constinit static PlatZeroArray<GuestCycleSample, k_gcp_capacity> s_gcp;
static u64 s_gcp_total;
static u32 s_gcp_period;

static u32 period_from_env(void)
{
    const char* text = psx_switch_text("PSX_GCP_PERIOD");
    if (!text || !*text)
        return 4096;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    // Unparsable text and zero fall back to 4096, as a zero period would switch sampling off. Text
    // after the number is ignored: "0x2000" and "8192x" both give 8192.
    return end == text || v == 0 || v > 0xFFFFFFFFul ? 4096 : u32(v);
}

u32 guest_cycle_profile_install(void)
{
    s_gcp_period = period_from_env();
    psx_cycle_sample_period = s_gcp_period;
    psx_cycle_sample_hook = gcp_record;
    return s_gcp_period;
}

void gcp_record(u64 cycle, u32 weight)
{
    // Once the ring is full, this overwrites the oldest sample.
    GuestCycleSample& s = s_gcp[s_gcp_total & (k_gcp_capacity - 1)];
    s.cycle = cycle;
    s.frame = u32(s_frame_count);
    s.block = g_psx_last_block;
    s.fn = g_psx_last_fn_entry;
    s.ra = debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0;
    s.native = overlay_loader_get_inprogress();
    s.disp = g_debug_current_func_addr;
    // A long step yields one sample, not several. With a period of 4096 and a sample due at 4096,
    // a service at cycle 13000 records a weight of 3.
    s.weight = weight;
    s.phase = u8(psx_exec_phase());
    s.in_exception = psx_get_in_exception() != 0;
    s_gcp_total++;
}

u32 guest_cycle_profile_period(void) { return s_gcp_period; }
u64 guest_cycle_profile_total(void) { return s_gcp_total; }
u32 guest_cycle_profile_capacity(void) { return k_gcp_capacity; }
// After 524,290 samples the first two have been overwritten, so this returns 2.
u64 guest_cycle_profile_oldest(void) { return s_gcp_total < k_gcp_capacity ? 0 : s_gcp_total - k_gcp_capacity; }

int guest_cycle_profile_get(u64 seq, GuestCycleSample* out)
{
    if (seq >= s_gcp_total || seq < guest_cycle_profile_oldest())
        return 0;
    // With a null output the call merely tests whether the sample is still held.
    if (out)
        *out = s_gcp[seq & (k_gcp_capacity - 1)];
    return 1;
}

int guest_cycle_profile_write_csv(const char* path, u32 first_frame, u32 last_frame, u64* out_count,
                                  u64* out_weight_sum)
{
    u64 count = 0, weight = 0;
    // Zeroed before the path is checked, so a failed call reports no samples.
    if (out_count)
        *out_count = 0;
    if (out_weight_sum)
        *out_weight_sum = 0;
    if (!CorvaneV4::host_request_path_ok(path))
        return 0;
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f);
    // The total is read again after each line, so samples added meanwhile are included.
    for (u64 seq = guest_cycle_profile_oldest(); seq < s_gcp_total; seq++) {
        const GuestCycleSample& s = s_gcp[seq & (k_gcp_capacity - 1)];
        if (s.frame < first_frame || s.frame > last_frame)
            continue;
        std::fprintf(f, "%llu,%llu,%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", (unsigned long long)seq,
                     (unsigned long long)s.cycle, s.frame, s.weight, unsigned(s.phase), unsigned(s.in_exception),
                     s.block, s.fn, s.ra, s.native, s.disp);
        count++;
        // The summed weight counts sampling periods; multiplied by the period it approximates the
        // guest cycles covered.
        weight += s.weight;
    }
    std::fclose(f);
    if (out_count)
        *out_count = count;
    if (out_weight_sum)
        *out_weight_sum = weight;
    return 1;
}

// The hook and period stay installed. Old slots keep their contents but cannot be reached, since
// the valid range is now empty.
void guest_cycle_profile_reset_for_tests(void) { s_gcp_total = 0; }

void starvation_ring_record(u32, u32, u32) {}
void starvation_watchdog_heartbeat(void) {}
void starvation_watchdog_check(void) {}
void starvation_ring_dump(void) {}
void starvation_ring_reset(void) {}
void starvation_ring_pc_sample(u32) {}
u64 starvation_ring_total(void) { return 0; }
// Matches the total of 0: no sequence number is held, and the output is left untouched.
int starvation_ring_get(u64, void*) { return 0; }
