// Frame generation end to end on the render thread, in one window on Xvfb/llvmpipe: a GP0
// stream draws a textured 289-vertex mesh (fg_mesh_model.py) turning 4 degrees per guest
// frame, projected by the GTE's RTPT (which records each vertex's geometry source, as in a
// game), at 30 guest frames per second on a 60 Hz display (geometry replay, then depth reprojection) and at 60 on 144 Hz. The status text
// (Python's json) counts generated frames, the swapped pictures are due one refresh apart and
// every sequence ends with the held real frame; the generated frame at phase 0.5, read from the
// window by ImageMagick's import, is nearer the software renderer's picture of the midpoint
// pose than either real frame. Then, with generation unforced, 2D-only frames and a display
// size change always show their own real frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_shell.h"
#include "platform/plat_clock.h"
#include "platform/sdl/plat_sdl.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gte/gte_precision.h"
#include "tests/gte/gte_test_util.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

constexpr double kBaseDeg = -14, kTurnDeg = 4; // pose of guest frame k: kBaseDeg + k * kTurnDeg
constexpr int kLast = 7; // the last real frame of a run
constexpr int kProj = 320; // the model's projection-plane distance (H)
constexpr u32 kReturn = 0x80041238; // the projection routine's return address in the "game"
constexpr int kTexX = 640, kTexSize = 256; // the 15-bit texture page in VRAM

struct Mesh {
    std::vector<std::vector<int>> tris; // i0 i1 i2 u0 v0 u1 v1 u2 v2
    std::vector<std::vector<int>> verts; // model vertices: x y z
    std::vector<std::vector<int>> rt_tr; // per angle: the 4.12 rotation (rows) and the translation
    std::vector<std::vector<std::vector<int>>> poses; // per angle, per vertex: x y z sx sy
};

// The mesh at the given angles, from the Python model.
Mesh load_mesh(const std::vector<double>& degrees)
{
    std::vector<std::string> args = { "python3", CORVANE_SOURCE_DIR "/tests/render/gl/fg_mesh_model.py" };
    for (double d : degrees)
        args.push_back(std::to_string(d));
    const ProcessRun r = run_process(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Mesh m;
    std::istringstream in(r.out);
    auto rows = [&in](size_t n, size_t width) {
        std::vector<std::vector<int>> r(n, std::vector<int>(width));
        for (auto& row : r)
            for (int& v : row)
                in >> v;
        return r;
    };
    std::string word;
    size_t n = 0;
    while (in >> word >> n) {
        if (word == "tris")
            m.tris = rows(n, 9);
        else if (word == "verts")
            m.verts = rows(n, 3);
        else if (word == "pose") {
            m.rt_tr.push_back(rows(1, 12)[0]);
            m.poses.push_back(rows(n, 5));
        }
    }
    EXPECT_EQ(m.poses.size(), degrees.size());
    return m;
}

// A 15-bit VRAM colour as the window shows it (each 5-bit channel times 8).
u32 rgb_of(u16 c) { return 0xFF000000u | (c & 31u) << 19 | (c >> 5 & 31u) << 11 | (c >> 10 & 31u) << 3; }

u32 xy(int x, int y) { return u32(y & 0x7FF) << 16 | u32(x & 0x7FF); }

// A 256 x 256 texture of colour waves (32 texels, about 60 pixels on the screen) over
// gradients: a picture a pixel off differs a little everywhere, not a lot at few edges.
std::vector<u16> texture(void)
{
    std::vector<u16> t(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; y++)
        for (int x = 0; x < kTexSize; x++) {
            const double a = 2 * M_PI * x / 16, b = 2 * M_PI * y / 16;
            const int r = int(15.5 + 10 * std::sin(a) + 5.0 * y / kTexSize);
            const int g = int(15.5 + 10 * std::cos(b) - 5.0 * x / kTexSize);
            const int bl = int(15.5 + 8 * std::sin(a + b));
            t[size_t(y) * kTexSize + x] = u16(r | g << 5 | bl << 10);
        }
    return t;
}

// The texture upload and the drawing mode every frame uses (15-bit page at 640, 0; no dither).
void setup_words(void)
{
    const std::vector<u16> t = texture();
    gpu_write_gp0(0xA0000000);
    gpu_write_gp0(xy(kTexX, 0));
    gpu_write_gp0(u32(kTexSize) << 16 | kTexSize);
    for (size_t k = 0; k < t.size(); k += 2)
        gpu_write_gp0(u32(t[k]) | u32(t[k + 1]) << 16);
    gpu_write_gp0(0xE1000000 | 0x10A);
    gpu_write_gp0(0xE5000000);
    gpu_write_gp0(0xE6000000);
}

// The screen words of a pose in the buffer at row dy, as a game gets them: RTPT (RTPS for
// the last vertex) on the model vertices with the pose's rotation and translation, the
// screen centre half a pixel in so that the GTE's floor rounds. While the GTE's source table
// is on, it records each vertex's source (call site, model vertex, view position, H).
std::vector<u32> gte_words(const Mesh& m, size_t pose, int dy)
{
    GteCpu g;
    const std::vector<int>& p = m.rt_tr[pose];
    auto pair = [](int lo, int hi) { return u32(u16(lo)) | u32(u16(hi)) << 16; };
    for (u32 i = 0; i < 4; i++)
        g.c(i, pair(p[2 * i], p[2 * i + 1]));
    g.c(4, u32(p[8]));
    for (u32 i = 0; i < 3; i++)
        g.c(5 + i, u32(p[9 + i]));
    g.c(24, u32(160 << 16 | 0x8000));
    g.c(25, u32((120 + dy) << 16 | 0x8000));
    g.c(26, u32(kProj));
    g.cpu.gpr[31] = kReturn;
    std::vector<u32> words(m.verts.size());
    for (size_t k = 0; k < words.size(); k += 3) {
        const size_t n = std::min<size_t>(3, words.size() - k);
        for (size_t i = 0; i < n; i++) {
            const std::vector<int>& v = m.verts[k + i];
            g.d(u32(2 * i), pair(v[0], v[1]));
            g.d(u32(2 * i + 1), u32(v[2]));
        }
        if (n == 3) {
            g.run(GTE_SF | GTE_RTPT);
            for (size_t i = 0; i < 3; i++)
                words[k + i] = g.d(u32(12 + i));
        } else {
            for (size_t i = 0; i < n; i++) {
                const std::vector<int>& v = m.verts[k + i];
                g.d(0, pair(v[0], v[1]));
                g.d(1, u32(v[2]));
                g.run(GTE_SF | GTE_RTPS);
                words[k + i] = g.d(14);
            }
        }
    }
    return words;
}

// One frame into the buffer at row dy: a black clear, the mesh at a pose and a 32 x 32
// marker of a colour (none when 0). The vertices come from the GTE when gte (recording their
// sources), else (a 2D-only frame) from the model's screen positions.
void frame_words(const Mesh& m, size_t pose, int dy, bool gte, u32 marker_bgr)
{
    gpu_write_gp0(0xE3000000 | u32(dy) << 10);
    gpu_write_gp0(0xE4000000 | u32(dy + 239) << 10 | 319);
    gpu_write_gp0(0x02000000);
    gpu_write_gp0(xy(0, dy));
    gpu_write_gp0(xy(320, 240));
    std::vector<u32> words;
    if (gte)
        words = gte_words(m, pose, dy);
    else
        for (const auto& p : m.poses[pose])
            words.push_back(xy(p[3], p[4] + dy));
    for (const auto& t : m.tris) {
        auto vert = [&](int k) { return words[size_t(t[size_t(k)])]; };
        auto uv = [&](int k) { return u32(t[size_t(3 + 2 * k)]) | u32(t[size_t(4 + 2 * k)]) << 8; };
        gpu_write_gp0(0x25808080);
        gpu_write_gp0(vert(0));
        gpu_write_gp0(uv(0));
        gpu_write_gp0(vert(1));
        gpu_write_gp0(uv(1) | 0x10Au << 16);
        gpu_write_gp0(vert(2));
        gpu_write_gp0(uv(2));
    }
    if (!marker_bgr)
        return;
    gpu_write_gp0(0x02000000 | marker_bgr);
    gpu_write_gp0(xy(0, dy));
    gpu_write_gp0(xy(32, 32));
}

// The marker colour of frame k (24-bit BGR as GP0 takes it) and as the window shows it.
u32 marker_of(int k) { return 0xF80040u | u32(24 + 16 * k) << 8; }
u32 shown_marker_of(int k)
{
    const u32 c = marker_of(k);
    return rgb_of(u16((c & 0xFF) >> 3 | (c >> 8 & 0xFF) >> 3 << 5 | (c >> 16 & 0xFF) >> 3 << 10));
}

using Rgb = std::vector<u32>; // 0xFFRRGGBB per pixel, top row first

double psnr(const Rgb& a, const Rgb& b)
{
    if (a.empty() || a.size() != b.size())
        return 0;
    double sum = 0;
    for (size_t k = 0; k < a.size(); k++)
        for (int s = 0; s < 24; s += 8) {
            const double d = double(a[k] >> s & 0xFF) - double(b[k] >> s & 0xFF);
            sum += d * d;
        }
    const double mse = sum / double(a.size() * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Every swap on the presenting thread: its time and whether it showed a generated frame; the
// window read on the first generated swap after arming, with the plan's due offset then.
struct SwapLog {
    struct Swap {
        u64 ns;
        int generated;
        u64 due; // the plan's due time then (a generated frame's own)
    };
    std::vector<Swap> swaps = std::vector<Swap>(4096);
    std::atomic<size_t> count { 0 };
    std::atomic<int> armed { 0 };
    unsigned long window = 0;
    std::string file;
    Rgb captured;
    u64 captured_due_offset = ~0ull;
    std::atomic<int> size_change_seen { 0 }; // a swap came after the plan was refused for it
};
SwapLog s_log;

void on_swap(void)
{
    const size_t i = s_log.count.load();
    if (i < s_log.swaps.size()) {
        s_log.swaps[i] = { plat_mono_ns(), s_fg_presenting, s_fg_due };
        s_log.count.store(i + 1);
    }
    if (!std::strncmp(s_fg_frames.noplan_why, "display size changed", 20))
        s_log.size_change_seen = 1;
    if (s_fg_presenting && s_log.armed.exchange(0)) {
        glFinish();
        s_log.captured_due_offset = s_fg_due - s_fg_t0;
        s_log.captured = xvfb_window_pixels(s_log.window, 320, 240, s_log.file);
    }
}

class GlFrameGenEndToEnd : public GlPresentTest {
protected:
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        gl_renderer_set_frame_generation(0);
        gl_renderer_set_frame_generation_method(0);
        set_switch("PSX_FRAME_GEN_FORCE", nullptr);
        gr_set_backend(0);
        gte_fg_source_set(0);
        s_frame_count = 0;
        GlPresentTest::TearDown();
    }
    Rgb window_pixels(void) { return xvfb_window_pixels(s_log.window, 320, 240, s_log.file); }
    // Real frames first..last (pose k modulo the real poses) paced at the guest rate, each
    // presented `presents` times (a new display start, then duplicates) one guest vblank
    // apart, marked when asked; after(k) runs once frame k's presents are queued and returns
    // true when it took so long that the pacing starts again.
    template <class After>
    void run_frames(const Mesh& m, int first, int last, int presents, double guest_hz, bool gte, int width,
        bool marked, After after)
    {
        auto next = std::chrono::steady_clock::now();
        const auto vblank = std::chrono::nanoseconds(s64(1e9 / guest_hz));
        for (int k = first; k <= last; k++) {
            const int dy = 256 * (k % 2);
            frame_words(m, size_t(k % (kLast + 1)), dy, gte, marked ? marker_of(k) : 0);
            for (int p = 0; p < presents; p++) {
                gl_renderer_present_vram(0, dy, width, 240, 0, 0);
                gl_renderer_render_thread_frame_boundary();
                s_frame_count++;
                next += vblank;
                std::this_thread::sleep_until(next);
            }
            if (after(k))
                next = std::chrono::steady_clock::now();
        }
    }
    // Waits until the render thread has replayed everything and shown the held real frame of
    // the last plan.
    void settle(void)
    {
        rt_drain();
        for (int i = 0; i < 400 && s_fg_pending; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(s_fg_pending, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rt_drain();
    }
};

TEST_F(GlFrameGenEndToEnd, TurningMeshAndFallBacks)
{
    std::vector<double> angles;
    for (int k = 0; k <= kLast; k++)
        angles.push_back(kBaseDeg + kTurnDeg * k);
    angles.push_back(kBaseDeg + kTurnDeg * (kLast - 0.5)); // the midpoint of the last pair
    const Mesh mesh = load_mesh(angles);
    ASSERT_EQ(mesh.poses.size(), angles.size());
    ASSERT_EQ(mesh.poses[0].size(), 289u);
    ASSERT_EQ(mesh.verts.size(), 289u);

    // What the GTE records for every pose is the model's view position under one identity per
    // model vertex, and its screen words are the model's screen positions (to the division's
    // last bit). The GPU core keeps the table on from here, frame generation being on.
    gte_fg_source_set(1);
    ASSERT_TRUE(gte_fg_source_enabled());
    std::vector<u32> ids(mesh.verts.size());
    for (size_t pose = 0; pose < angles.size(); pose++) {
        s_frame_count++;
        const std::vector<u32> w = gte_words(mesh, pose, 0);
        for (size_t v = 0; v < w.size(); v++) {
            SCOPED_TRACE(testing::Message() << "pose " << pose << ", vertex " << v);
            const std::vector<int>& p = mesh.poses[pose][v];
            EXPECT_LE(std::abs(s16(w[v]) - p[3]), 1);
            EXPECT_LE(std::abs(s16(w[v] >> 16) - p[4]), 1);
            FgSource got[2];
            const int n = gte_fg_source_lookup(w[v], got);
            const FgSource* r = std::find_if(
                got, got + n, [&](const FgSource& s) { return s.x == p[0] && s.y == p[1] && s.z == p[2]; });
            ASSERT_NE(r, got + n) << "the model's view position recorded";
            EXPECT_EQ(r->h, kProj);
            EXPECT_EQ(r->site, kReturn & 0x1FFFFFFF);
            if (pose) {
                EXPECT_EQ(r->hash, ids[v]) << "one identity in every pose";
            }
            ids[v] = r->hash;
        }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "an identity per model vertex";

    set_switch("PSX_FRAME_GEN_FORCE", "1");
    gr_set_backend(1);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    ASSERT_TRUE(open(320, 240, 1));
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    s_log.window = plat_sdl_window_x11_id(window_);
    s_log.file = (dir_->path() / "window.rgb").string();
    g_gl_test_swapped = on_swap;
    setup_words();

    struct Variant {
        const char* name;
        int method;
        double refresh_hz, guest_hz;
        int presents; // per real frame: 2 is 30 real frames per second at a guest rate of 60
        int generated; // per sequence
    } variants[] = {
        { "replay, 30 on 60 Hz", 0, 60, 60, 2, 1 },
        { "reprojection, 30 on 60 Hz", 1, 60, 60, 2, 1 },
        { "replay, 60 on 144 Hz", 0, 144, 60, 1, 2 },
    };
    std::vector<std::string> status;
    std::vector<Rgb> older, newer, generated;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        gl_renderer_frame_gen_configure(v.refresh_hz, v.guest_hz);
        gl_renderer_set_frame_generation_method(v.method);
        gl_renderer_set_frame_generation(1); // forgets the last variant's frames
        settle();
        const u64 held_before = s_fg_real_presents.load(), flushed_before = s_fg_flushed;
        s_log.count = 0;
        const bool capture = v.presents == 2;
        run_frames(mesh, 0, kLast, v.presents, v.guest_hz, true, 320, false, [&](int k) {
            if (!capture || k != kLast - 1)
                return false;
            // The older real frame as shown; the next plan starts on a fresh cadence, so
            // its generated frame comes at once at phase 0.5.
            settle();
            older.push_back(window_pixels());
            s_log.armed = 1;
            return true;
        });
        settle();
        if (capture) {
            newer.push_back(window_pixels());
            generated.push_back(s_log.captured);
            EXPECT_EQ(s_log.armed.load(), 0) << "no generated frame after the last real frame";
            EXPECT_EQ(s_log.captured_due_offset, 0u) << "the captured frame came at once: phase 0.5";
        }
        char buf[8192];
        ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
        status.push_back(buf);

        // The swaps: every run of generated frames ends with the held real frame; each
        // picture of a sequence is due one refresh after the one before (later only when the
        // tick came late), as the plan's due time reads at each swap. How late the swaps come
        // after their due time is the drawing's cost on llvmpipe (printed).
        const double refresh_ms = 1000 / v.refresh_hz;
        const size_t n = s_log.count.load();
        int sequences = 0, run = 0;
        std::vector<double> due_gaps, late;
        for (size_t i = 0; i < n; i++) {
            const SwapLog::Swap& s = s_log.swaps[i];
            if (s.generated) {
                run++;
                ASSERT_LT(i + 1, n) << "a generated frame was the last swap";
                const SwapLog::Swap& next = s_log.swaps[i + 1];
                due_gaps.push_back(double(next.due - s.due) * 1e-6);
                EXPECT_GE(due_gaps.back(), refresh_ms - 1e-3) << "swap " << i;
                late.push_back(double(s.ns - s.due) * 1e-6);
                continue;
            }
            if (run) {
                sequences++;
                EXPECT_LE(run, v.generated) << "swap " << i;
            }
            run = 0;
        }
        EXPECT_GE(sequences, 2);
        // A held real frame without generated frames before it: a newer real frame came first.
        const u64 held = s_fg_real_presents.load() - held_before;
        EXPECT_GE(held, u64(sequences));
        EXPECT_LE(held - u64(sequences), s_fg_flushed - flushed_before);
        ASSERT_FALSE(due_gaps.empty());
        std::sort(due_gaps.begin(), due_gaps.end());
        std::sort(late.begin(), late.end());
        EXPECT_NEAR(due_gaps[due_gaps.size() / 2], refresh_ms, 1e-3);
        std::printf("%s: %d sequences; generated frames due %.2f ms (median) before the next picture, "
                    "swapped %.2f .. %.2f ms after they were due\n",
            v.name, sequences, due_gaps[due_gaps.size() / 2], late.front(), late.back());
    }

    // The status texts through Python's json: generated frames in every run, the fit accepted,
    // the second run's frames warped by depth.
    std::vector<std::string> args = { "python3", "-c",
        "import json,sys\n"
        "for a in sys.argv[1:]:\n"
        "    d=json.loads('{'+a+'}')\n"
        "    print(d['generated'], d['forced'], d['verdict_ok'], d['reproject'], d['reprojected'])" };
    args.insert(args.end(), status.begin(), status.end());
    const ProcessRun r = run_process(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream parsed(r.out);
    u64 last_generated = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        u64 gen = 0, reprojected = 0;
        int forced = 0, verdict = 0, method = -1;
        ASSERT_TRUE(parsed >> gen >> forced >> verdict >> method >> reprojected) << r.out;
        EXPECT_GT(gen, last_generated) << "generated frames counted";
        EXPECT_EQ(forced, 1);
        EXPECT_EQ(verdict, 1) << "the fit took the turning mesh";
        EXPECT_EQ(method, v.method);
        if (v.method == 1) {
            EXPECT_GT(reprojected, 0u);
        }
        last_generated = gen;
    }

    // Unforced now: 2D-only frames and a display size change always show their own real frame,
    // never a blank or an older one. A 2D frame still finds the sources of vertices projected
    // to its pixels in the last four host frames (the mesh's still ones), so the first two
    // after the mesh can be paired; from the third on they carry none and nothing is generated.
    set_switch("PSX_FRAME_GEN_FORCE", nullptr);
    gl_renderer_frame_gen_configure(60, 60);
    gl_renderer_set_frame_generation_method(0);
    gl_renderer_set_frame_generation(1);
    settle();
    u64 gen_before_2d = 0;
    auto shows_frame = [&](int k, int width) {
        settle();
        const Rgb w = window_pixels();
        ASSERT_EQ(w.size(), 320u * 240u);
        EXPECT_EQ(w[size_t(16) * 320 + size_t(16 * 320 / width)], shown_marker_of(k)) << "frame " << k;
        EXPECT_NE(w[size_t(120) * 320 + size_t(160 * 320 / width)] & 0xFFFFFF, 0u) << "frame " << k << ": the mesh";
    };
    run_frames(mesh, 0, 3, 2, 60, true, 320, true, [&](int k) {
        if (k < 3)
            return false;
        settle();
        return true;
    });
    auto newer_sources = [&]() {
        const FgPrimList& l = s_fg_frames.l[s_fg_frames.newer].prims;
        int n = 0;
        for (uint32_t i = 0; i < l.count; i++)
            for (int v = 0; v < 3; v++)
                n += l.items[i].source_id[v] != 0;
        return n;
    };
    run_frames(mesh, 4, 7, 2, 60, false, 320, true, [&](int k) {
        shows_frame(k, 320);
        if (k == 5)
            gen_before_2d = s_fg_generated.load();
        if (k >= 6) {
            EXPECT_EQ(newer_sources(), 0) << "frame " << k << " found sources of the mesh's projections";
        }
        return true;
    });
    EXPECT_EQ(s_fg_generated.load(), gen_before_2d) << "nothing generated from 2D-only frames";
    run_frames(mesh, 8, 9, 2, 60, true, 320, true, [&](int) { return false; });
    s_log.size_change_seen = 0;
    run_frames(mesh, 10, 12, 2, 60, true, 256, true, [&](int k) {
        shows_frame(k, 256);
        return true;
    });
    EXPECT_EQ(s_log.size_change_seen.load(), 1);

    // The software renderer's picture of the midpoint pose; each captured generated frame is
    // nearer to it than either real frame around it.
    gl_renderer_render_thread_stop();
    g_gl_test_swapped = nullptr;
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    gr_set_scale(1);
    setup_words();
    frame_words(mesh, size_t(kLast + 1), 0, false, 0);
    Rgb want(320 * 240);
    const u16* vram = gpu_get_vram();
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            want[size_t(y) * 320 + size_t(x)] = rgb_of(vram[size_t(y) * 1024 + size_t(x)]);
    ASSERT_EQ(generated.size(), 2u);
    for (size_t i = 0; i < generated.size(); i++) {
        SCOPED_TRACE(variants[i].name);
        const double g = psnr(generated[i], want), o = psnr(older[i], want), n = psnr(newer[i], want);
        std::printf("%s: PSNR against the midpoint pose: generated %.2f dB, older real %.2f dB, newer real %.2f dB\n",
            variants[i].name, g, o, n);
        EXPECT_GE(g, 25.0);
        EXPECT_GT(g, o);
        EXPECT_GT(g, n);
    }
}

} // namespace
