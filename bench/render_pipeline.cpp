// Cost of frame generation's camera fit plus one placement on a view whose camera turned and
// moved between the frames, with 30 % of the vertices moving on their own: the work the render
// thread does at every real frame before it may plan generated frames. The argument is the
// number of paired (distinct) vertices; Mesh shares each among up to six triangles, as a
// meshed surface does, Loose gives every triangle vertices of its own.
// Run: bench_render_pipeline --benchmark_filter=Loose/20000. Also the render-thread ring with a
// null executor: producer ns per recorded command, records per second, render-thread wakes per
// frame and a borrow round trip (bench_render_pipeline --benchmark_filter=Ring). And one
// sample of each dynamic-resolution controller, window closes included
// (bench_render_pipeline --benchmark_filter=Dynres).
// frame and a borrow round trip (bench_render_pipeline --benchmark_filter=Ring). And frame
// generation's capture: ns per replayed command of a frame's typical mix (state, geometry
// source, triangle), and finishing a list of 5,000 triangles with fg_rotate
// (bench_render_pipeline --benchmark_filter=Capture). And render passes: checkpoint plus restore
// of one whole transaction with 2 and 8 MiB of RAM, verification off and on, and one guest store
// routed during a pass (bench_render_pipeline --benchmark_filter=Pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "render/pipeline/dynres.h"
#include "render/pipeline/fg_frames.h"
#include "render/pipeline/fg_math.h"
#include "render/pipeline/render_pass_internal.h"
#include "render/pipeline/render_thread.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"

namespace {

struct Frames {
    std::vector<FgPrim> other, source;
};

// A jittered grid of about `vertices` vertices over a 320 x 240 view at depths 500-1,500,
// positions rounded as the GTE gives them; shared: two triangles per cell sharing their
// corners, else consecutive vertices taken three at a time.
Frames make_frames(int vertices, bool shared)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uni(0, 1);
    int cols = (int)std::lround(std::sqrt(vertices * 320.0 / 240.0)), rows = (vertices + cols - 1) / cols;
    const double H = 300, angle = 0.05, c = std::cos(angle), s = std::sin(angle), t[3] = {6, -4, 12};
    std::vector<float> P(cols * rows * 3), Q(cols * rows * 3), psx(cols * rows), psy(cols * rows),
        qsx(cols * rows), qsy(cols * rows);
    for (int i = 0; i < cols * rows; i++) {
        double sx = (i % cols + uni(rng) * 0.6 - 0.3) * 319.0 / (cols - 1), sy = (i / cols + uni(rng) * 0.6 - 0.3) * 239.0 / (rows - 1);
        double z = 500 + 1000 * uni(rng);
        double q[3] = {std::round((sx - 160) * z / H), std::round((sy - 120) * z / H), std::round(z)};
        // other frame: R^T (Q - t) for a turn about y, plus an own motion for 30 %
        double d[3] = {q[0] - t[0], q[1] - t[1], q[2] - t[2]};
        double p[3] = {c * d[0] - s * d[2], d[1], s * d[0] + c * d[2]};
        if (uni(rng) < 0.3)
            for (double& v : p)
                v += (uni(rng) - 0.5) * 0.3 * z;
        for (int k = 0; k < 3; k++) {
            Q[i * 3 + k] = (float)q[k];
            P[i * 3 + k] = (float)std::round(p[k]);
        }
        qsx[i] = (float)(q[0] * H / q[2] + 160);
        qsy[i] = (float)(q[1] * H / q[2] + 120);
        psx[i] = (float)(P[i * 3] * H / P[i * 3 + 2] + 160);
        psy[i] = (float)(P[i * 3 + 1] * H / P[i * 3 + 2] + 120);
    }
    Frames f;
    auto add = [&](int a, int b, int d) {
        int corner[3] = {a, b, d};
        FgPrim po = {}, ps = {};
        po.command = ps.command = (int32_t)f.source.size();
        po.hash = ps.hash = (uint32_t)f.source.size() * 2654435761u;
        po.view_key = ps.view_key = 1;
        float area[4] = {0, 0, 319, 239};
        for (int k = 0; k < 4; k++)
            po.area[k] = ps.area[k] = area[k];
        for (int k = 0; k < 3; k++) {
            int v = corner[k];
            po.source_id[k] = ps.source_id[k] = ((uint32_t)v + 1) * 2654435761u;  // hashed, as the GTE gives them
            po.sx[k] = psx[v];
            po.sy[k] = psy[v];
            ps.sx[k] = qsx[v];
            ps.sy[k] = qsy[v];
            for (int j = 0; j < 3; j++) {
                po.pos[k][j] = P[v * 3 + j];
                ps.pos[k][j] = Q[v * 3 + j];
            }
            po.proj[k] = ps.proj[k] = (float)H;
        }
        f.other.push_back(po);
        f.source.push_back(ps);
    };
    if (!shared) {
        for (int a = 0; a + 2 < cols * rows; a += 3)
            add(a, a + 1, a + 2);
        return f;
    }
    for (int r = 0; r + 1 < rows; r++)
        for (int cc = 0; cc + 1 < cols; cc++) {
            int a = r * cols + cc;
            add(a, a + 1, a + cols);
            add(a + 1, a + cols + 1, a + cols);
        }
    return f;
}

void fit_and_place(benchmark::State& st, bool shared)
{
    Frames f = make_frames((int)st.range(0), shared);
    FgPrimList other = {f.other.data(), (uint32_t)f.other.size(), (uint32_t)f.other.size()};
    FgPrimList source = {f.source.data(), (uint32_t)f.source.size(), (uint32_t)f.source.size()};
    std::vector<FgVertexMark> marks(source.count * 3);
    std::vector<float> px(source.count * 3), py(source.count * 3);
    float margins[16];
    FgCamParams prm;
    fg_cam_defaults(&prm);
    FgCamFit fit;
    for (auto _ : st) {
        fg_cam_fit(&other, &source, &prm, &fit, marks.data());
        fg_cam_place(&source, &fit, marks.data(), 0.5, px.data(), py.data(), margins);
        benchmark::DoNotOptimize(px.data());
    }
    st.counters["prims"] = source.count;
    st.counters["pairs"] = fit.views[0].pairs;
    st.counters["inliers"] = fit.views[0].inliers;
    st.counters["ok"] = fit.ok;
}

void Mesh(benchmark::State& st) { fit_and_place(st, true); }
void Loose(benchmark::State& st) { fit_and_place(st, false); }

} // namespace

BENCHMARK(Loose)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mesh)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// ---- The render-thread ring with a null executor (no GL) -------------------------------------

namespace {

void null_exec(void*, const RtRecord*, const void*) {}
int null_ctx(void*, int) { return 1; }

struct RingRun {
    RingRun() { ok = rt_start(&cfg); }
    ~RingRun() { rt_stop(); }
    RtConfig cfg{32u << 20, 8, null_exec, null_ctx, nullptr, nullptr};
    int ok = 0;
};

// One recorded draw command as a recorder writes it: a flat triangle's 28-byte payload.
inline void record_flat_triangle(int i)
{
    const u32 words[7] = {u32(i), 2, 3, 4, 5, 6, 0x7C00};
    void* p = rt_cmd_begin(9, 0, sizeof words);
    std::memcpy(p, words, sizeof words);
    rt_cmd_commit();
}

// Producer cost per recorded command, the render thread replaying into the null executor.
void RingRecordDraw(benchmark::State& state)
{
    RingRun ring;
    if (!ring.ok) {
        state.SkipWithError("ring did not start");
        return;
    }
    int i = 0;
    for (auto _ : state)
        record_flat_triangle(i++);
    rt_drain();
}

// Records per second end to end: a batch of 100,000 recorded and drained.
void RingThroughput(benchmark::State& state)
{
    RingRun ring;
    if (!ring.ok) {
        state.SkipWithError("ring did not start");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 100000; i++)
            record_flat_triangle(i);
        rt_drain();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

// Render-thread wakes per guest frame: 3,300 commands, then the frame end, at 60 frames/s.
void RingWakesPerFrame(benchmark::State& state)
{
    RingRun ring;
    if (!ring.ok) {
        state.SkipWithError("ring did not start");
        return;
    }
    const u64 before = rt_render_wakes();
    for (auto _ : state) {
        for (int i = 0; i < 3300; i++)
            record_flat_triangle(i);
        rt_frame_end();
        state.PauseTiming();
        rt_drain();
        std::this_thread::sleep_for(std::chrono::microseconds(16000));
        state.ResumeTiming();
    }
    state.counters["wakes_per_frame"] = double(rt_render_wakes() - before) / double(state.iterations());
}

// A borrow and give-back while the render thread is idle (asleep).
void RingBorrowRoundTrip(benchmark::State& state)
{
    RingRun ring;
    if (!ring.ok) {
        state.SkipWithError("ring did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(2000)); // past the spin: asleep
        state.ResumeTiming();
        rt_acquire("bench");
        rt_release();
    }
}

// One controller sample per frame at a steady load with a little noise, so that windows close
// and decide as they would in a game.
void BM_DynresSample(benchmark::State& state)
{
    DynresController c;
    dynres_init(&c, nullptr, 1, 8, 4);
    const double frame = 1.0 / 60.0;
    double now = 0;
    u32 noise = 1;
    for (auto _ : state) {
        noise = noise * 1664525u + 1013904223u;
        const double busy = frame * (0.6 + double(noise >> 24) / 2560.0);
        now += frame;
        const DynresSample s{frame, frame, busy, 0};
        benchmark::DoNotOptimize(dynres_sample(&c, now, &s));
    }
}
BENCHMARK(BM_DynresSample);

void BM_DynrtSample(benchmark::State& state)
{
    DynrtController c;
    dynrt_init(&c, nullptr, 1, 8, 4);
    const double frame = 1.0 / 60.0;
    double now = 0;
    u32 noise = 1;
    for (auto _ : state) {
        noise = noise * 1664525u + 1013904223u;
        const double render = frame * (0.5 + double(noise >> 24) / 2560.0);
        now += frame;
        const DynrtSample s{frame, frame, 1, render, 0.0, 0, 0.0};
        benchmark::DoNotOptimize(dynrt_sample(&c, now, &s));
    }
}
BENCHMARK(BM_DynrtSample);

} // namespace

BENCHMARK(RingRecordDraw)->Iterations(5000000)->Unit(benchmark::kNanosecond);
BENCHMARK(RingThroughput)->Unit(benchmark::kMillisecond);
BENCHMARK(RingWakesPerFrame)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingBorrowRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

namespace {

// A frame of 5,000 textured triangles, each after its geometry source, with a draw-area and a
// modulation change every 100: 10,100 replayed commands, 5,100 of them kept and 5,000 sources
// latched.
struct CaptureStream {
    struct Cmd {
        int id;
        std::vector<uint32_t> w;
    };
    std::vector<Cmd> cmds;
    uint32_t present[6] = {0, 0, 320, 240, 0, 0};
};

CaptureStream make_capture_stream(void)
{
    CaptureStream s;
    for (int i = 0; i < 5000; i++) {
        if (i % 100 == 0) {
            s.cmds.push_back({20, {0, 0, 319, 239}});
            s.cmds.push_back({4, {128, 128, 128, 0}});
        }
        const uint32_t x = uint32_t(i % 300), y = uint32_t((i / 300) * 14 % 220);
        std::vector<uint32_t> src(21, 0);
        for (int k = 0; k < 3; k++)
            src[k] = uint32_t(1 + 3 * i + k);
        const uint32_t xy[6] = {x, y, x + 16, y, x, y + 16};
        std::memcpy(&src[3], xy, sizeof xy);
        s.cmds.push_back({FG_SOURCE_COMMAND, src});
        s.cmds.push_back({11, {x, y, 0, 0, x + 16, y, 16, 0, x, y + 16, 0, 16, 0, 480, 8}});
    }
    return s;
}

void replay(FgFrames* f, const CaptureStream& s)
{
    for (const CaptureStream::Cmd& c : s.cmds)
        fg_capture(f, c.id, 0, c.w.data(), uint32_t(c.w.size() * 4));
}

// Frame lists that know the stream's frame buffer.
FgFrameRect capture_start(FgFrames* f, const CaptureStream& s)
{
    fg_frames_init(f, nullptr);
    const FgFrameRect r = fg_present_rect(31, s.present, 0, 0);
    fg_present_buffers(f, r);
    return r;
}

// Per replayed command (sources included), the list finished by the present in between.
void CapturePerCommand(benchmark::State& st)
{
    const CaptureStream s = make_capture_stream();
    FgFrames f;
    const FgFrameRect r = capture_start(&f, s);
    for (auto _ : st) {
        replay(&f, s);
        st.PauseTiming();
        fg_present_finish(&f, 31, s.present, r);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(s.cmds.size()));
    st.counters["ns_per_command"] =
        benchmark::Counter(double(st.iterations()) * double(s.cmds.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fg_frames_free(&f);
}

// fg_rotate over a captured frame of 5,000 triangles.
void CaptureRotate5000(benchmark::State& st)
{
    const CaptureStream s = make_capture_stream();
    FgFrames f;
    capture_start(&f, s);
    for (auto _ : st) {
        st.PauseTiming();
        f.cur_buf = -1;
        replay(&f, s);
        st.ResumeTiming();
        fg_rotate(&f);
        benchmark::DoNotOptimize(f.l[f.newer].prims.count);
    }
    fg_frames_free(&f);
}

} // namespace

BENCHMARK(CapturePerCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(CaptureRotate5000)->Unit(benchmark::kMicrosecond);

namespace {

// The machine with ram_mib of RAM, and a GL side that opens every pass and keeps nothing.
CPUState* pass_machine(int ram_mib)
{
    static CPUState cpu;
    psx_mod_set_main_ram_8mb(ram_mib == 8);
    psx_machine_reset(&cpu, "/dev/zero");
    RenderPassOps ops = k_render_pass_ops_real;
    ops.pass_unavailable = [] { return 0; };
    ops.pass_begin = [](int, int, int, int, int, u32, int) { return 1; };
    g_render_pass_ops = ops;
    render_pass_reset_session();
    return &cpu;
}

void leave_pass_machine(void)
{
    g_render_pass_ops = k_render_pass_ops_real;
    render_pass_reset_session();
    setenv("PSX_RENDER_PASS_VERIFY", "0", 1);
    render_pass_test_forget_switches();
    psx_mod_set_main_ram_8mb(0);
}

int empty_pass(CPUState*, void*, u32) { return 1; }

// Arguments: RAM in MiB, verification.
void BM_PassTransaction(benchmark::State& st)
{
    CPUState* cpu = pass_machine(int(st.range(0)));
    setenv("PSX_RENDER_PASS_VERIFY", st.range(1) ? "1" : "0", 1);
    render_pass_test_forget_switches();
    const ZUDIvaRenderRect rect = {16, 32768, 0, 0, 320, 240};
    int captured = 0;
    for (auto _ : st)
        captured += psx_mod_render_pass(cpu, &rect, empty_pass, nullptr);
    if (captured != int(st.iterations()))
        st.SkipWithError("a pass was not captured");
    leave_pass_machine();
}
BENCHMARK(BM_PassTransaction)->Args({2, 0})->Args({8, 0})->Args({2, 1})->Args({8, 1})->Unit(benchmark::kMicrosecond);

// One guest word store to RAM through the bus while a pass runs (the transaction around the
// loop is not timed: the loop is the callback).
int store_loop(CPUState*, void* user, u32)
{
    benchmark::State& st = *static_cast<benchmark::State*>(user);
    u32 a = 0;
    for (auto _ : st) {
        psx_write_word(0x80100000u + a, a);
        a = (a + 4) & 0xFFFCu;
    }
    return 1;
}

void BM_PassRoutedStore(benchmark::State& st)
{
    CPUState* cpu = pass_machine(2);
    const ZUDIvaRenderRect rect = {16, 32768, 0, 0, 320, 240};
    if (!psx_mod_render_pass(cpu, &rect, store_loop, &st))
        st.SkipWithError("the pass did not run");
    leave_pass_machine();
}
BENCHMARK(BM_PassRoutedStore);

} // namespace
