// The CD bisect diagnostic (PSX_RB_CD_BISECT): the tick window and its arming after a media
// resume, the question the CD-ROM drive asks before its command crumbs, and one line per
// active tick with the machine's CD-ROM, MDEC and clock state, for diffing two peers by cycle.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_cd_bisect.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_state.h"

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decides which ticks are worth a line and prints the machine's drive, decoder and clock state for
// them. The switch is parsed on first use into one shared record, which is why the window, arm,
// query and print functions call cd_read before they touch it. A tick qualifies through the fixed
// window or through an arming set after a media resume. The reset drops the arming and the last
// printed tick but keeps the parsed window, as the switch is not read again.
struct CdBisect {
    bool read = false, enabled = false;
    u32 lo = 150, hi = 250, span = 48, armed_until = 0;
    bool written = false;
    u32 last_written = 0;
};
CdBisect s_cd;

void cd_read(void)
{
    if (s_cd.read)
        return;
    s_cd.read = true;
    const char* v = psx_switch_text("PSX_RB_CD_BISECT");
    // The exact text "0" turns it off; a value that is no range, such as "1", turns it on with the
    // default window 150..250.
    s_cd.enabled = v && *v && std::strcmp(v, "0") != 0;
    if (!s_cd.enabled)
        return;
    char* end = nullptr;
    const unsigned long lo = std::strtoul(v, &end, 10);
    if (end != v && *end == '-') {
        const char* h = end + 1;
        const unsigned long hi = std::strtoul(h, &end, 10);
        // Both bounds are taken together or not at all: "300-400" sets them, while "400-300" or
        // "300-400x" leaves the defaults. The upper limit matters where unsigned long has 64 bits,
        // and through lo <= hi it covers lo as well.
        if (end != h && !*end && lo <= hi && hi <= 0xFFFFFFFFul) {
            s_cd.lo = u32(lo);
            s_cd.hi = u32(hi);
        }
    }
    const s64 arm = psx_switch_int("PSX_RB_CD_BISECT_ARM");
    if (arm >= 1 && arm <= 4095)
        s_cd.span = u32(arm);
    std::fprintf(stderr,
                 "corvane: rb CD bisect ON sim=%u..%u +arm=%u after media flush_resume (per-tick crumbs + cd-cmd "
                 "ISSUE/QUEUE/DONE; diff peer lines by cyc, ignore resim=1)\n",
                 s_cd.lo, s_cd.hi, s_cd.span);
}

} // namespace

void np_cd_bisect_window(u32* lo, u32* hi, u32* span)
{
    cd_read();
    *lo = s_cd.lo;
    *hi = s_cd.hi;
    *span = s_cd.span;
}

void psx_netplay_cd_bisect_arm(u32 tick, u32 span)
{
    cd_read();
    if (!s_cd.enabled)
        return;
    const u32 add = span ? span : s_cd.span;
    // The end saturates instead of wrapping: with a span of 48, tick 0xFFFFFFF0 would otherwise
    // give an end of 32 and the arming would cover almost nothing.
    s_cd.armed_until = tick > 0xFFFFFFFFu - add ? 0xFFFFFFFFu : tick + add;
    std::fprintf(stderr, "corvane: rb CD bisect arm sim=%u..%u (media flush_resume)\n", tick, s_cd.armed_until);
}

namespace {

// The window includes hi, but the armed end is exclusive: arming at tick 1000 for 48 covers ticks
// up to 1047. The arming has no lower bound, so earlier ticks that are replayed count too. An end
// of 0 matches no tick.
bool active_at(u32 t) { return (t >= s_cd.lo && t <= s_cd.hi) || t < s_cd.armed_until; }

} // namespace

int psx_netplay_cd_bisect_active(void)
{
    cd_read();
    if (!s_cd.enabled || !g_np.active || !g_np.session)
        return 0;
    return active_at(psx_netplay_sim_tick());
}

void np_cd_bisect_reset(void)
{
    s_cd.armed_until = 0;
    s_cd.written = false;
}

void np_cd_bisect_tick(u32 tick)
{
    cd_read();
    // Only the last printed tick is remembered: further frames of that tick add no line, but a
    // tick replayed after a later one prints again.
    if (!s_cd.enabled || !g_np.cpu || !active_at(tick) || (s_cd.written && s_cd.last_written == tick))
        return;
    s_cd.written = true;
    s_cd.last_written = tick;
    NetplayDigestParts parts{};
    // The parts as the frame commits digest them; the pc where the guest really stopped (the
    // digest copy's is always 0).
    CPUState presented{};
    psx_netplay_rb_cpu_for_present_digest(&presented, g_np.cpu);
    netplay_core_digest_parts(&presented, &parts);
    const CPUState* cpu = g_np.cpu;
    CdromDebugSnapshot cd{};
    cdrom_debug_snapshot(&cd);
    MdecDebugState md{};
    mdec_debug_get_state(&md);
    const s64 age = mdec_color_age_cycles();
    std::fprintf(stderr,
                 "corvane: rb cd-bisect sim=%u cyc=%llu csv=%u pc=%08x i_stat=%08x clk=%08x cd=%08x rd=%d reading=%d "
                 "present_d=%d pend=%d/%d pend_cmd=%02x div=%d lba=%d rMSF=%02d:%02d:%02d mode=%02x irq_f=%02x "
                 "irq_e=%02x sec_av=%d sec_pos=%d mdec_age=%llu mdec_busy=%u in=%u out=%u/%u depth24=%d xa=%d "
                 "fmv_pend=%d\n",
                 tick, static_cast<unsigned long long>(psx_cycle_count), cycles_since_vblank, cpu->pc, i_stat,
                 parts.clocks, netplay_cdrom_digest(), cd.read_delay, cd.reading, cd.present_left, cd.pending_active,
                 cd.pending_left, cd.pending_cmd, cd.disc_speed_divisor, cd.last_sector_lba, cd.read_min, cd.read_sec,
                 cd.read_sect, cd.mode, cd.irq_flag, cd.irq_enable, cd.sector_avail, cd.sector_pos,
                 static_cast<unsigned long long>(age < 0 ? 0 : age), md.busy, md.dma_in_words, md.out_pos,
                 md.out_len, gpu_display_is_depth24(), cdrom_xa_stream_active(), cdrom_fmv_stream_pending());
}
