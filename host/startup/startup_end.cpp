// What ends a run: the normal end (the exit trace "psx_cps_exit_trace.json", the fatal halt
// PSX_EXIT_HALT asks for, the run's last lines, the shutdown and the window's release) and
// the teardown that keeps the lobby for a rematch (startup_rematch.cpp). Main thread.
#include "host/startup/startup_boot.h"

#include "host/host_settings.h"
#include "host/present/present.h"
#include "host/present/shutdown_runtime.h"
#include "host/psx_fatal.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/memcard.h"
#include "runtime/snapshot/savestate.h"

#include <algorithm>
#include <cstdio>

namespace {

// The renderer contexts and the windows of this boot.
void release_renderer_and_window(void)
{
    // The contexts go before the windows they draw to. Clearing both flags afterwards keeps a
    // second call from shutting the same renderer down again.
    if (g_vk_active)
        vk_renderer_shutdown();
    if (g_gl_active)
        gl_renderer_shutdown();
    g_vk_active = g_gl_active = 0;
    present_sdl_path_release();
    plat_sdl_window_destroy(sdl_window);
    plat_sdl_window_destroy(s_headless_gl_window);
    // Both pointers are cleared so that the next boot of a rematch does not find a destroyed
    // window.
    sdl_window = s_headless_gl_window = nullptr;
}

} // namespace

// 40 words are 160 bytes: 16 words below the stack pointer and 24 from it upwards.
constexpr int k_exit_stack_words = 40;

void startup_write_exit_trace(const CPUState& cpu)
{
    // The trace is a diagnostic aid, so a file that cannot be created is passed over and the end
    // of the run goes on.
    std::FILE* f = std::fopen("psx_cps_exit_trace.json", "wb");
    if (!f)
        return;
    std::fprintf(f,
                 "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
                 "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
                 cpu.pc, cpu.gpr[31], cpu.gpr[29], (unsigned long long)g_fntrace_seq);
    // Taking the smaller value keeps the subtraction below from going under zero: after 5 calls
    // the loop runs from 0 to 4. The sequence number grows without wrapping to the ring, so the
    // slot is found by modulo.
    const u64 count = std::min<u64>(g_fntrace_seq, FNTRACE_TAIL);
    for (u64 seq = g_fntrace_seq - count; seq < g_fntrace_seq; seq++) {
        const FntraceEntry& e = g_fntrace_ring[seq % FNTRACE_RING];
        std::fprintf(f,
                     "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                     "\"a0\":\"0x%08X\",\"a1\":\"0x%08X\"}%s\n",
                     (unsigned long long)seq, e.frame, e.pc, e.ra, e.sp, e.a0, e.a1,
                     seq + 1 < g_fntrace_seq ? "," : "");
    }
    std::fputs("  ],\n  \"stack\": [\n", f);
    // Rounding down to a word comes first, so each read is aligned: a stack pointer of 0x801FFF06
    // gives 0x801FFF04, and the dump starts at 0x801FFEC4.
    const u32 base = (cpu.gpr[29] & ~3u) - 64;
    for (int i = 0; i < k_exit_stack_words; i++) {
        const u32 addr = base + u32(i) * 4;
        std::fprintf(f, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, cpu.read_word(addr),
                     i + 1 < k_exit_stack_words ? "," : "");
    }
    std::fputs("  ]\n}\n", f);
    std::fclose(f);
}

void startup_normal_end(const CPUState& cpu)
{
    // Written before the halt and before the shutdown, while the guest memory it reads is still
    // there and so that a halted run has its file too.
    startup_write_exit_trace(cpu);
    if (psx_switch_on("PSX_EXIT_HALT"))
        psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit — inspect live)");
    std::printf("corvane runtime: execution completed, PC=0x%08X\n", cpu.pc);
    std::printf("corvane runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
                "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
                (unsigned long long)g_slice_fired, (unsigned long long)g_slice_irq_taken,
                (unsigned long long)g_dirty_ram_insns_run, g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter,
                g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want);
    // From the inside out: the runtime first, then the renderer and windows, and SDL itself last
    // because the windows belong to it.
    shutdown_runtime();
    release_renderer_and_window();
    plat_sdl_quit_all();
}

void teardown_game_session_keep_lobby(void)
{
    // The flag drops before the cadence is applied again, so the forced-off state is over by then.
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();
    }
    psx_netplay_shutdown();
    psx_rewind_shutdown();
    // Card contents are flushed while the session is being taken down, ahead of the renderer's
    // release. SDL is not quit on this path, unlike at the normal end.
    memcard_flush_all();
    sdl_audio_shutdown();
    close_controller();
    release_renderer_and_window();
    // These overrides belong to the netplay session that has ended; left set, they would carry
    // over into the next boot.
    s_netplay_sw_gpu_locked = s_netplay_gl_present = s_netplay_sim_native_scale = 0;
    gl_renderer_set_cpu_auth_dual(0);
    sw_set_faithful_authority(0);
    // Clears the ready mark, the pending launch and old signals, so that a rematch has to be
    // agreed afresh and does not start on leftovers.
    psx_lobby_set_ready(0);
    psx_lobby_clear_launch_pending();
    psx_lobby_clear_signals();
    psx_lobby_set_ice_signal_accept(0);
    psx_clear_return_to_lobby();
}
