// Vblank end to end: a translated guest program polls I_STAT through three NTSC frames and,
// after switching the video mode through GP1, three PAL ones, while the scheduler raises the
// vblank and the GPU core calls the host frame hook. Each hook call notes the guest cycle of
// its frame edge (the cycle count less the cycles already past the edge).
#include "host/host_video_timing.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "tests/gpu/gpu_guest_fixture.h"

namespace {

std::vector<u64> s_edges;
void frame_hook(void) { s_edges.push_back(psx_get_cycle_count() - interrupts_get_cycles_since_vblank()); }

class GpuVblank : public GpuGuestTest {};

TEST_F(GpuVblank, HostHookEveryFrameOfTheVideoMode)
{
    s_edges.clear();
    gpu_set_vblank_callback(frame_hook);
    const GuestRun& r = run_guest("gpu_vblank", &guest_gpu_vblank::k_psx_game_tables);
    ASSERT_TRUE(r.exited) << r.out;
    EXPECT_EQ(r.out, "3 frames\n3 frames\n");
    constexpr u64 ntsc = 564480, pal = 677376;
    EXPECT_EQ(s_edges, (std::vector<u64>{ntsc, 2 * ntsc, 3 * ntsc, 3 * ntsc + pal, 3 * ntsc + 2 * pal,
                                         3 * ntsc + 3 * pal}));
    EXPECT_EQ(g_psx_vblank_cycles, pal);
}

} // namespace
