// The host frame's diagnostics, each behind a switch read once: the frame report
// (PSX_FRAME_REPORT_MS), the runtime performance diagnostics with their interval and bench
// window (PSX_RUNTIME_PERF_DIAG, _MS, PSX_BENCH_WINDOW) and cadence line, and the FPS
// readout in the title, the status line and standard error (PSX_FPS_TELEMETRY, flipped by
// its hotkey). The overlay, autocapture and provider counters have no source in this build
// and print as 0.
#include "host/frame/frame_internal.h"
#include "host/frame/host_frame.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_osd.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/host_video_timing.h"
#include "host/present/dynres_host.h"
#include "host/present/present.h"
#include "host/present/present_stage.h"
#include "host/startup/netplay_glue.h"
#include "netplay/session/netplay_rb.h"
#include "platform/plat_clock.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_frame_gen.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/media/audio/host_audio.h"
#include "runtime/media/spu/audio_trace.h"

RuntimePerf g_runtime_perf;

namespace {

// A counter's growth since last; a counter that started over (a render thread started
// again) counts from 0.
u64 grown(u64 now, u64 last) { return now >= last ? now - last : now; }

// What the frame report takes from the render thread and frame generation at each report.
struct RenderCounters {
    u64 waits_ns; // the emulation thread's waits: frames ahead, a full ring, the context
    u64 busy_ns;
    u64 generated, real;
};

RenderCounters render_counters(void)
{
    RtStats rt{};
    rt_get_stats(&rt);
    RenderCounters c{rt.frames_ahead_wait_ns + rt.ring_full_wait_ns + rt.acquire_wait_ns, rt.render_busy_ns, 0, 0};
    gl_renderer_frame_gen_counts(&c.generated, &c.real);
    return c;
}

struct FrameReport {
    int interval_ms = -1; // -1 unread, 0 off
    u64 start_ms, last_ms, start_frames, last_frames;
    RenderCounters last_render;
};
FrameReport s_report;

// The cadence line's and the bench window's counters of the guest's changed-RAM code, the
// SPU's output and OpenGL's uploads.
struct WorkCounters {
    u64 dirty_insns, dirty_dispatches;
    u64 spu_frames;
    u64 gl_upload[6]; // uploads, rectangles, pixels, conversion, texture and blit ns
};

WorkCounters work_counters(void)
{
    WorkCounters c{g_dirty_ram_insns_run, g_dirty_window_dispatches, 0, {}};
    AudioTraceStats a{};
    audio_trace_get_stats(&a);
    c.spu_frames = a.frames[AUDIO_TAP_SPU_OUT];
    gl_renderer_runtime_diag(c.gl_upload);
    return c;
}

struct PerfDiag {
    int read;
    u64 bench_start, bench_end;
    u64 pacer_ticks, guest_work_ns;
    u64 bench_frames0, bench_wall0, bench_pacer0, bench_guest0;
    int bench_printed;
    WorkCounters bench_work0;
    u64 cadence_last_ns, cadence_frames0;
    u64 cadence_underruns0, cadence_overflows0;
    WorkCounters cadence_work0;
};
PerfDiag s_perf;

double ms_of(u64 ticks) { return double(ticks) * 1000.0 / double(plat_sdl_perf_frequency()); }

void frame_report_tick(void)
{
    if (s_report.interval_ms < 0) {
        s_report.interval_ms = int(psx_switch_int("PSX_FRAME_REPORT_MS"));
        s_report.start_ms = s_report.last_ms = plat_sdl_ticks_ms();
        s_report.start_frames = s_report.last_frames = s_frame_count;
        s_report.last_render = render_counters();
        g_frame_report_wait_ticks = 0;
        if (s_report.interval_ms > 0) {
            std::printf("corvane: frame report every %d ms\n", s_report.interval_ms);
            std::fflush(stdout);
        }
    }
    if (s_report.interval_ms <= 0)
        return;
    const u64 now = plat_sdl_ticks_ms();
    if (now - s_report.last_ms < u64(s_report.interval_ms))
        return;
    const double span_s = double(now - s_report.last_ms) / 1000.0;
    const double total_s = double(now - s_report.start_ms) / 1000.0;
    const double fps = double(s_frame_count - s_report.last_frames) / span_s;
    const double avg = total_s > 0 ? double(s_frame_count - s_report.start_frames) / total_s : 0.0;
    const RenderCounters render = render_counters();
    const RenderCounters& last = s_report.last_render;
    const double wait_s =
        ms_of(g_frame_report_wait_ticks) / 1000.0 + double(grown(render.waits_ns, last.waits_ns)) / 1e9;
    const double busy = span_s > 0 ? 100.0 * (1.0 - wait_s / span_s) : 0.0;
    const double render_busy = span_s > 0 ? 100.0 * double(grown(render.busy_ns, last.busy_ns)) / 1e9 / span_s : 0.0;
    const double gen_fps = double(grown(render.generated, last.generated)) / span_s;
    // Without frame generation every guest frame is a real one.
    const double real_fps = gl_renderer_frame_generation() ? double(grown(render.real, last.real)) / span_s : fps;
    int enabled = 0, level = 1, floor = 1, ceiling = 1;
    psx_dynres_summary(&enabled, &level, &floor, &ceiling);
    std::printf("corvane: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
                "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n",
                (unsigned long long)s_frame_count, (unsigned long long)(now - s_report.start_ms), fps, avg,
                busy < 0 ? 0.0 : busy, render_busy, level, g_dynres.rt.load, gen_fps, real_fps);
    std::fflush(stdout);
    s_report.last_render = render;
    s_report.last_ms = now;
    s_report.last_frames = s_frame_count;
    g_frame_report_wait_ticks = 0;
}

bool parse_u64(const char* text, u64* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || text[0] == '-')
        return false;
    *out = v;
    return true;
}

void perf_diag_read(void)
{
    s_perf.read = 1;
    g_runtime_perf.enabled = psx_switch_on("PSX_RUNTIME_PERF_DIAG");
    g_runtime_perf.interval_ms = 5000;
    if (!g_runtime_perf.enabled)
        return;
    g_runtime_perf.counter_frequency = plat_sdl_perf_frequency();
    if (const char* t = psx_switch_text("PSX_RUNTIME_PERF_DIAG_MS")) {
        u64 v = 0;
        if (parse_u64(t, &v))
            g_runtime_perf.interval_ms = u32(v < 250 ? 250 : v > 600000 ? 600000 : v);
        else
            std::fprintf(stderr, "corvane: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", t);
    }
    if (const char* t = psx_switch_text("PSX_BENCH_WINDOW")) {
        const char* colon = std::strchr(t, ':');
        u64 a = 0, b = 0;
        const bool ok = colon && parse_u64(std::string(t, size_t(colon - t)).c_str(), &a) && parse_u64(colon + 1, &b)
            && a >= 1 && b > a;
        if (ok) {
            s_perf.bench_start = a;
            s_perf.bench_end = b;
        } else {
            std::fprintf(stderr,
                         "corvane: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)\n",
                         t);
        }
    }
    std::printf("corvane: runtime perf diagnostics enabled: interval=%u ms", g_runtime_perf.interval_ms);
    if (s_perf.bench_end)
        std::printf(", bench=%llu:%llu", (unsigned long long)s_perf.bench_start, (unsigned long long)s_perf.bench_end);
    std::printf("\n");
    std::fflush(stdout);
}

void cadence_line(u64 now_ns)
{
    if (!s_perf.cadence_last_ns) {
        s_perf.cadence_last_ns = now_ns;
        s_perf.cadence_frames0 = s_frame_count;
        s_perf.cadence_work0 = work_counters();
        return;
    }
    if (now_ns - s_perf.cadence_last_ns < u64(g_runtime_perf.interval_ms) * 1000000ull)
        return;
    const double s = double(now_ns - s_perf.cadence_last_ns) / 1e9;
    double fill = 0, target = 0, corr = 0;
    u64 under = 0, over = 0;
    int legacy = 0;
    u32 rate = 0;
    psx_audio_out_stats(&fill, &target, &under, &over, &corr, &legacy, &rate);
    const double guest_hz = double(s_frame_count - s_perf.cadence_frames0) / s;
    const WorkCounters work = work_counters();
    const WorkCounters& w0 = s_perf.cadence_work0;
    auto per_s = [&](u64 now_v, u64 then_v, double unit) { return double(grown(now_v, then_v)) / unit / s; };
    std::printf("corvane: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, "
                "overflows=+%llu, corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f "
                "draw=%.1f ms/s; work guest=%.1f pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f "
                "insn/s %.0f dispatch/s; overlay native=+%llu interp=+%llu hot_native_owner=0x%08X/activations>=+%llu "
                "shadow=+%llu div=+%llu first_div=0x%08X loads=+%u revalidations=+%u load_wall=%.1f ms max=%.1f "
                "last=%.1f ms; capture triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
                guest_hz, per_s(work.spu_frames, w0.spu_frames, 1.0), fill,
                (unsigned long long)(under - s_perf.cadence_underruns0),
                (unsigned long long)(over - s_perf.cadence_overflows0), corr,
                per_s(work.gl_upload[0], w0.gl_upload[0], 1.0), per_s(work.gl_upload[1], w0.gl_upload[1], 1.0),
                per_s(work.gl_upload[2], w0.gl_upload[2], 1e6), per_s(work.gl_upload[3], w0.gl_upload[3], 1e6),
                per_s(work.gl_upload[4], w0.gl_upload[4], 1e6), per_s(work.gl_upload[5], w0.gl_upload[5], 1e6),
                double(s_perf.guest_work_ns) / 1e6 / s, ms_of(s_perf.pacer_ticks) / s, 0.0, 0.0,
                per_s(work.dirty_insns, w0.dirty_insns, 1.0), per_s(work.dirty_dispatches, w0.dirty_dispatches, 1.0),
                0ull, 0ull, 0u, 0ull, 0ull, 0ull, 0u, 0u, 0u, 0.0, 0.0, 0.0, 0u, 0, 0ull);
    std::fflush(stdout);
    s_perf.cadence_work0 = work;
    s_perf.cadence_last_ns = now_ns;
    s_perf.cadence_frames0 = s_frame_count;
    s_perf.cadence_underruns0 = under;
    s_perf.cadence_overflows0 = over;
    s_perf.guest_work_ns = 0;
    s_perf.pacer_ticks = 0;
}
} // namespace

void frame_diag_note_pacer(u64 ticks) { s_perf.pacer_ticks += ticks; }

void frame_diag_begin(void)
{
    frame_report_tick();
    if (!s_perf.read)
        perf_diag_read();
    if (!g_runtime_perf.enabled)
        return;
    const u64 now = plat_mono_ns();
    if (g_runtime_perf.last_frame_end && now > g_runtime_perf.last_frame_end)
        s_perf.guest_work_ns += now - g_runtime_perf.last_frame_end;
    cadence_line(now);
}

void frame_diag_end(void)
{
    if (!g_runtime_perf.enabled)
        return;
    const u64 now = plat_mono_ns();
    g_runtime_perf.last_frame_end = now;
    if (s_perf.bench_end && s_frame_count == s_perf.bench_start) {
        s_perf.bench_frames0 = s_frame_count;
        s_perf.bench_wall0 = now;
        s_perf.bench_pacer0 = s_perf.pacer_ticks;
        s_perf.bench_guest0 = s_perf.guest_work_ns;
        s_perf.bench_work0 = work_counters();
    } else if (s_perf.bench_end && s_frame_count == s_perf.bench_end && !s_perf.bench_printed) {
        s_perf.bench_printed = 1;
        const WorkCounters work = work_counters();
        std::printf("[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f "
                    "autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
                    "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
                    "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
                    "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
                    (unsigned long long)s_perf.bench_start, (unsigned long long)s_perf.bench_end,
                    (unsigned long long)(s_frame_count - s_perf.bench_frames0),
                    double(now - s_perf.bench_wall0) / 1e6, double(s_perf.guest_work_ns - s_perf.bench_guest0) / 1e6,
                    ms_of(s_perf.pacer_ticks - s_perf.bench_pacer0), 0.0, 0.0,
                    (unsigned long long)grown(work.dirty_insns, s_perf.bench_work0.dirty_insns),
                    (unsigned long long)grown(work.dirty_dispatches, s_perf.bench_work0.dirty_dispatches), 0ull,
                    0ull, 0u, 0u, 0u, 0ull, 0u, 0u, 0, 0ull);
        std::fflush(stdout);
    }
}

void fps_telemetry_tick(void)
{
    if (!fps_telemetry_enabled())
        return;
    const u64 now = plat_sdl_perf_counter();
    if (!s_fps_last_time) {
        s_fps_last_time = now;
        s_fps_last_frame = s_frame_count;
        if (s_fps_base_title.empty() && sdl_window)
            s_fps_base_title = plat_sdl_window_title(sdl_window);
        return;
    }
    const double secs = double(now - s_fps_last_time) / double(plat_sdl_perf_frequency());
    if (secs < 1.0)
        return;
    const u64 frames = s_frame_count - s_fps_last_frame;
    const double fps = double(frames) / secs;
    const double speed = fps / (psx_video_timing_is_pal() ? 50.0 : 59.94);
    double display = 0;
    if (g_frame_interpolation && gr_backend() == 1)
        display = g_frame_interpolation_fps >= 1 ? g_frame_interpolation_fps : g_host_refresh_hz;
    if (!g_headless) {
        char text[256];
        if (sdl_window) {
            if (display > 0)
                std::snprintf(text, sizeof text, "%s  [Game %.0f fps %.2fx | Display %.0f fps]",
                              s_fps_base_title.c_str(), fps, speed, display);
            else
                std::snprintf(text, sizeof text, "%s  [Game %.0f fps %.2fx]", s_fps_base_title.c_str(), fps, speed);
            plat_sdl_window_set_title(sdl_window, text);
        }
        char status[96];
        if (display > 0)
            std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx | Display %.0f FPS", fps, speed, display);
        else
            std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", fps, speed);
        host_osd_set_status(status);
    }
    NetplayBarrierTiming np{};
    if (!netplay_barrier_timing_take(&np)) {
        std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", fps, speed,
                     (unsigned long long)s_frame_count);
    } else {
        const u32* gaps = nullptr;
        const u32 n = netplay_present_gaps(&gaps);
        std::vector<u32> sorted(gaps, gaps + n);
        std::sort(sorted.begin(), sorted.end());
        const u32 p95 = n ? sorted[(n * 95 - 95) / 100] : 0, max = n ? sorted.back() : 0;
        const double per_ms = 1000.0 / double(plat_sdl_perf_frequency()) / double(np.frames);
        const double replay = frames ? double(psx_netplay_rb_take_replay_ticks()) * 100.0 / double(frames) : 0.0;
        std::fprintf(stderr,
                     "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                     "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                     fps, speed, (unsigned long long)s_frame_count, double(np.guest_ticks) * per_ms,
                     double(np.admit_ticks) * per_ms, replay, p95, max, (unsigned long long)n);
        netplay_present_gaps_clear();
    }
    s_fps_last_time = now;
    s_fps_last_frame = s_frame_count;
}
