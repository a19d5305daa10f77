// GPUSTAT's texture-disable and interlace-field bits seen by a guest program, translated and
// interpreted: GP1(09h)'s permission gates GP0(E1h) bit 11 and a textured polygon's
// texture-page bit 11 (without it they write bit 15 as 0), taking it away alone keeps bit 15
// until the next such write, GP1(00h) clears both, and bit 13 reads 1 while the display is
// not interlaced.
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/gpu_guest_fixture.h"

namespace {

using GpuStatusGuest = GuestBothWays<GpuGuestTest>;

TEST_P(GpuStatusGuest, TextureDisableAndFieldBits)
{
    const GuestRun& r = run_both_ways("gpu_status", &guest_gpu_status::k_psx_game_tables);
    EXPECT_EQ(r.out,
              "reset 00002000\n" // not interlaced: bit 13 set
              "e1 refused 00002000\n"
              "tpage refused 00002000\n"
              "e1 set 0000a000\n"
              "e1 clear 00002000\n"
              "tpage set 0000a000\n"
              "tpage clear 00002000\n"
              "permission cleared 0000a000\n" // bit 15 stays until the next write
              "e1 refused again 000021ff\n"   // the console's 0x01FF (bit 13: not interlaced)
              "tpage refused again 00002000\n"
              "after reset 00002000\n"
              "interlaced 00000000\n" // the field, 0 before any vblank
              "progressive 00002000\n");
    EXPECT_EQ(texture_disable_allowed, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, GpuStatusGuest, ::testing::Bool(), guest_way_name);

} // namespace
