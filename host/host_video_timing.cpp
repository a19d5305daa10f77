// The guest video standard (see host_video_timing.h). Owns the frame-geometry globals; the
// GPU core switches them at initialisation, reset, display-mode writes and snapshot
// restores.
#include "host/host_video_timing.h"

u32 g_psx_vblank_cycles = 564480;
u32 g_psx_hblank_cycles = 2146;
u32 g_psx_lines_per_frame = 263;

static int s_pal;
static int s_generation;

int psx_video_timing_set_pal(int pal)
{
    pal = pal ? 1 : 0;
    if (pal == s_pal)
        return 0;
    s_pal = pal;
    g_psx_vblank_cycles = pal ? 677376 : 564480;
    g_psx_hblank_cycles = pal ? 2157 : 2146;
    g_psx_lines_per_frame = pal ? 314 : 263;
    s_generation++;
    return 1;
}

int psx_video_timing_is_pal(void) { return s_pal; }

int psx_video_timing_generation(void) { return s_generation; }
