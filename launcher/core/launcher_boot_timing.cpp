// The start-up timing lines the host and the launcher share: decided once per process from
// PSX_LAUNCHER_BOOT_TIMING (else DUV_BOOT_TIMING), measured on the monotonic clock from the
// first mark and the previous one.
#include "launcher/core/launcher.h"

#include <cstdio>

#include "platform/plat_clock.h"
#include "platform/plat_env.h"
#include "runtime/core/util/psx_switches.h"

namespace {

enum class Timing { undecided, off, on };
Timing s_timing = Timing::undecided;
uint64_t s_first_ns, s_previous_ns;

bool timing_wanted(void)
{
    const char* own = psx_switch_text("PSX_LAUNCHER_BOOT_TIMING");
    const char* value = own && *own ? own : plat_env_get("DUV_BOOT_TIMING");
    return value && *value && *value != '0';
}

} // namespace

void launcher_boot_timing_mark(const char* label)
{
    if (s_timing == Timing::undecided) {
        s_timing = timing_wanted() ? Timing::on : Timing::off;
        if (s_timing == Timing::on)
            s_first_ns = s_previous_ns = plat_mono_ns();
    }
    if (s_timing == Timing::off)
        return;
    const uint64_t now = plat_mono_ns();
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", double(now - s_previous_ns) / 1e6,
                 double(now - s_first_ns) / 1e6, label && *label ? label : "?");
    std::fflush(stderr);
    s_previous_ns = now;
}
