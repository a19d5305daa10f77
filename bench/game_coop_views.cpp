// A co-op frame with the local pair beside the same frame with a single view, at 320 x 240 on
// the OpenGL renderer (Mesa's llvmpipe under the test Xvfb; run with LP_NUM_THREADS fixed, e.g.
// LP_NUM_THREADS=0 for one core): the stand-in game coop_view_game's frame submit (its own
// frame, then for the pair each seat's world again inside a render transaction, both eyes
// captured and published) and the present into a 640 x 240 window, timed together per frame.
// bench_game_coop_views --benchmark_filter=Frame; the figure is Pair / Single.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_present.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "host/host_video_timing.h"
#include "mods/runtime/mod_memory.h"
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_present.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/support/guest_program.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr u32 k_record = 0x80150800u;
CPUState s_cpu;
bool s_ready;
PsxDispatchLayout s_layout;
PsxBiosBackend s_backend;
std::vector<PsxKernelBody> s_bodies;
const std::vector<PsxBiosDispatchRow> k_rows;

void write_half(u32 a, u16 v) { psx_mod_write_half(a, v); }

// The machine, the renderer in its window, the stand-in loaded and the co-op state of stage
// play with the partner enrolled, split cameras in the block and local_split set.
bool prepare()
{
    if (s_ready)
        return true;
    setenv("PSX_FORCE_INTERP", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::string error;
    if (xvfb_display(&error).empty() || !plat_sdl_video_init()) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return false;
    }
    psx_machine_reset(&s_cpu, "/dev/zero"); // an all-zero BIOS image
    test_bios_layout(&s_layout, k_rows, &s_bodies);
    s_backend.dispatch = [](CPUState* cpu, u32 pc) { psx_dispatch_loop(&s_layout, cpu, pc, 0); };
    s_backend.dispatch_call = [](CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_loop(&s_layout, cpu, pc, ret); };
    psx_bios_active = &s_backend;
    plat_sdl_gl_request_context(3, 3, PLAT_SDL_GL_CORE);
    plat_sdl_gl_request_framebuffer(1, 8);
    SDL_Window* window = plat_sdl_window_create("bench", 640, 240, PLAT_SDL_WINDOW_OPENGL);
    glb_init(gpu_get_vram());
    glb_set_scale(1);
    if (!window || !gl_renderer_init_context(window))
        return false;
    gr_set_backend(1);
    gpu_init();
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
    gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
    gpu_write_gp1(0x08000001u);
    g_psx_vblank_cycles = 564480;
    if (!guest_exe_load(std::string(CORVANE_GUEST_DIR) + "/coop_view_game.exe"))
        return false;
    psx_mod_memory_reset_session();
    render_pass_reset_session();
    VelkCoopState& s = g_velk_coop;
    s.enrolled = s.split_views = s.local_split = s.local_aspect_set = 1;
    if (!velk_coop_split_activate() || !velk_coop_split_block())
        return false;
    s.second.bytes[0] = s.second.bytes[3] = s.second.bytes[4] = 1;
    s.second.bytes[92] = 20;
    psx_mod_write_byte(VELK_MODE_BYTE, 6);
    psx_mod_write_byte(VELK_PLAYER_RECORD, 1);
    psx_mod_write_byte(VELK_PLAYER_STATE_BYTE, 1);
    psx_mod_write_byte(VELK_PLAYER_HEALTH_BYTE, 20);
    const u32 block = velk_coop_split_block();
    psx_mod_write_word(block, 1);
    write_half(block + 16 + 10, 32);
    write_half(block + 16 + 14, 16);
    write_half(block + 16 + 252 + 10, u16(-64));
    write_half(block + 16 + 252 + 14, 32);
    psx_mod_write_word(0x80142F80u, k_record);
    write_half(k_record + 24, 320);
    write_half(k_record + 26, 240);
    psx_mod_write_byte(k_record + 45, 0x10);
    psx_mod_write_byte(k_record + 46, 0x20);
    psx_mod_write_byte(k_record + 47, 0x30);
    s_cpu.gpr[29] = 0x801FFF00u;
    s_ready = true;
    return true;
}

// One frame: the submit as the game makes it (its return address 0x80012080) and the present.
void BM_Frame(benchmark::State& st)
{
    if (!prepare()) {
        st.SkipWithError("no renderer");
        return;
    }
    const bool pair = st.range(0) != 0;
    g_velk_coop.split_views = g_velk_coop.local_split = pair;
    psx_mod_set_local_pair_presentation(pair);
    s_cpu.gpr[31] = 0x80012080u;
    s_cpu.gpr[4] = k_record + 156;
    for (auto _ : st) {
        psx_mod_write_word(0x80180000u, 0); // the stand-in's call log starts over
        if (!velk_coop_present_local_view(&s_cpu, VELK_PRESENT_FRAME))
            velk_coop_call(&s_cpu, VELK_PRESENT_FRAME, k_record + 156, 0);
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        glFinish();
    }
    RenderStereoStats stereo;
    render_stereo_get_stats(&stereo);
    st.counters["pairs"] = double(stereo.pairs);
    RenderPassStats passes;
    render_pass_get_stats(&passes);
    st.counters["begin_ms"] = passes.avg_begin_ms;
    st.counters["guest_ms"] = passes.avg_guest_ms;
    st.counters["end_ms"] = passes.avg_end_ms;
    st.counters["restore_ms"] = passes.avg_restore_ms;
    if (stereo.last_failure)
        std::fprintf(stderr, "last pair failure: %s (%s, status %u, discarded %llu, aborted %llu, leaks %llu, reads %llu)\n",
                     stereo.last_failure, passes.last_failure.reason ? passes.last_failure.reason : "-",
                     passes.last_failure.status, (unsigned long long)passes.discarded, (unsigned long long)passes.aborted,
                     (unsigned long long)passes.vram_leaks, (unsigned long long)passes.device_reads);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->ArgName("pair")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
