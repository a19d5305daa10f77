// The OpenGL renderer on its render thread: the drawing scenes and a present with an overlay
// give the same VRAM and window pixels drawn directly and through the recording table, also
// with the present thread at 2, 3 and 4 slots (counts clamped; a window resized before the
// present gets the slot stretched over it, and resizes while a slot is shown corrupt nothing);
// a present whose overlay is too large to record
// borrows and presents directly; entry points called on the emulation thread run after every
// earlier record; the frame boundary hands the context back only when eligible, keeping
// writes made while borrowed; a 24-bit display sends every slot direct after one "depth24"
// borrow; deferred peeks complete by ticket; the status JSON parses with Python's json, keys
// in order.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/sdl/plat_sdl_present.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/present_thread.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/render/gl/gl_present_fixture.h"
#include "tests/support/process_run.h"

// Texture replacement's session calls, wrapped at link time: while a test turns the session
// on, each note is logged (with the thread it came on and the VRAM word the caller's image
// holds at its first pixel) instead of reaching the stand-in.
namespace {
struct HdNote {
    std::string call;
    std::vector<int> args;
    bool render_thread;
    u16 first_word;
    bool operator==(const HdNote& o) const
    {
        return call == o.call && args == o.args && render_thread == o.render_thread && first_word == o.first_word;
    }
};
bool s_hd_session;
std::vector<HdNote> s_hd_notes;
void log_hd(const char* call, std::vector<int> args)
{
    const u16 word = args.size() >= 2 && s_vram ? s_vram[(args[1] & 511) * 1024 + (args[0] & 1023)] : 0;
    s_hd_notes.push_back({call, std::move(args), rt_on_render_thread() != 0, word});
}
} // namespace

extern "C" {
int __real__Z22gpu_hd_textures_activev(void);
void __real__Z26gpu_hd_textures_invalidateiiii(int, int, int, int);
void __real__Z28gpu_hd_textures_track_uploadiiii(int, int, int, int);
void __real__Z28gpu_hd_textures_begin_uploadiiii(int, int, int, int);
void __real__Z26gpu_hd_textures_begin_copyiiiiii(int, int, int, int, int, int);
void __real__Z24gpu_hd_textures_end_copyv(void);
int __wrap__Z22gpu_hd_textures_activev(void) { return s_hd_session ? 1 : __real__Z22gpu_hd_textures_activev(); }
void __wrap__Z26gpu_hd_textures_invalidateiiii(int x, int y, int w, int h)
{
    s_hd_session ? log_hd("invalidate", {x, y, w, h}) : __real__Z26gpu_hd_textures_invalidateiiii(x, y, w, h);
}
void __wrap__Z28gpu_hd_textures_track_uploadiiii(int x, int y, int w, int h)
{
    s_hd_session ? log_hd("track_upload", {x, y, w, h}) : __real__Z28gpu_hd_textures_track_uploadiiii(x, y, w, h);
}
void __wrap__Z28gpu_hd_textures_begin_uploadiiii(int x, int y, int w, int h)
{
    s_hd_session ? log_hd("begin_upload", {x, y, w, h}) : __real__Z28gpu_hd_textures_begin_uploadiiii(x, y, w, h);
}
void __wrap__Z26gpu_hd_textures_begin_copyiiiiii(int sx, int sy, int dx, int dy, int w, int h)
{
    s_hd_session ? log_hd("begin_copy", {sx, sy, dx, dy, w, h})
                 : __real__Z26gpu_hd_textures_begin_copyiiiiii(sx, sy, dx, dy, w, h);
}
void __wrap__Z24gpu_hd_textures_end_copyv(void)
{
    s_hd_session ? log_hd("end_copy", {}) : __real__Z24gpu_hd_textures_end_copyv();
}
}

namespace {

std::vector<std::string> scene_names(void)
{
    std::vector<std::string> out;
    std::ifstream in(std::string(GL_FIXTURE_DIR) + "/scenes.txt");
    std::string name;
    int lines;
    while (in >> name >> lines)
        out.push_back(name);
    return out;
}

std::vector<u32> gp0_words(const std::string& name)
{
    const std::vector<u8> b = read_file_bytes(std::string(GL_FIXTURE_DIR) + "/" + name + ".gp0");
    std::vector<u32> w(b.size() / 4);
    std::memcpy(w.data(), b.data(), w.size() * 4);
    return w;
}

std::vector<std::string> reasons(void)
{
    RtAcquireEvent ev[64];
    std::vector<std::string> out;
    for (int i = rt_acquire_events(ev, 64) - 1; i >= 0; i--)
        out.push_back(ev[i].reason);
    return out;
}

class GlRenderThreadTest : public GlPresentTest {
  protected:
    const s32 stretch_on0_ = g_ws_bd_stretch_on; // on by default; later tests rely on it

    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        g_ws_bd_stretch_on = stretch_on0_;
        s_wide_fast = 1; // the default, which some of these tests turn off
        gl_renderer_set_interpolation_suspended(0);
        gl_renderer_set_present_thread(0, 3);
        g_gl_test_pt_before_present = nullptr;
        g_gl_test_overlays = nullptr;
        g_gl_test_rt_record = nullptr; // a test that failed midway must not leave its hook
        gr_set_backend(0);
        GlPresentTest::TearDown();
    }
    // A fresh GPU core and renderer at scale 1 in a 320 x 240 window, drawing through the
    // render thread when threaded.
    void begin(bool threaded)
    {
        gr_set_backend(1);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        ASSERT_TRUE(open(320, 240, 1));
        if (threaded) {
            ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
            ASSERT_EQ(gl_backend_get(), gl_rt_backend());
        }
    }
    // Ends a run within a test: the render thread first, then the context.
    void finish(void)
    {
        gl_renderer_render_thread_stop();
        gl_renderer_shutdown();
    }
    // Two presents of four quadrants, the window resized to w x h while the present thread
    // holds the second slot, then released with the main context borrowed at once.
    void present_resized_while_held(int w, int h);
};

// The scene's GP0 words with a frame boundary every 256 words and at the end.
void feed_scene(const std::string& name)
{
    const std::vector<u32> words = gp0_words(name);
    for (size_t i = 0; i < words.size(); i++) {
        gpu_write_gp0(words[i]);
        if (i % 256 == 255)
            gl_renderer_render_thread_frame_boundary();
    }
    gl_renderer_render_thread_frame_boundary();
}

// The scene drawn, then VRAM after the CPU sync.
std::vector<u16> draw_scene(const std::string& name)
{
    feed_scene(name);
    gl_renderer_sync_cpu();
    return std::vector<u16>(s_vram, s_vram + 1024 * 512);
}

TEST_F(GlRenderThreadTest, ScenesGiveTheSameVramBothWays)
{
    const std::vector<std::string> names = scene_names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        begin(false);
        const std::vector<u16> direct = draw_scene(name);
        finish();
        begin(true);
        const std::vector<u16> threaded = draw_scene(name);
        RtStats st{};
        rt_get_stats(&st);
        EXPECT_GT(st.records, 0u) << name;
        long differ = 0;
        for (size_t i = 0; i < direct.size(); i++)
            differ += direct[i] != threaded[i];
        EXPECT_EQ(differ, 0) << name << ": words differ between direct and recorded drawing";
        finish();
    }
}

// An OSD image from a test provider, drawn into the presented window.
const u32 k_osd[4 * 2] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                          0xFF000000, 0xFF808080, 0xFFFF00FF, 0xFF00FFFF};
int test_osd(const u32** px, int* w, int* h)
{
    *px = k_osd;
    *w = 4;
    *h = 2;
    return 1;
}
const GlOverlayProviders k_test_overlays = {test_osd, nullptr, nullptr, nullptr, nullptr, nullptr};

// Direct, through the render thread, and with the present thread at 2, 3 and 4 slots.
TEST_F(GlRenderThreadTest, PresentWithOverlayShowsTheSameWindowEveryWay)
{
    const struct {
        bool threaded;
        int slots; // 0: no present thread
    } modes[] = {{false, 0}, {true, 0}, {true, 2}, {true, 3}, {true, 4}};
    std::vector<u8> direct;
    for (const auto& m : modes) {
        SCOPED_TRACE(testing::Message() << "threaded " << m.threaded << ", slots " << m.slots);
        gl_renderer_set_present_thread(m.slots > 0, m.slots);
        begin(m.threaded);
        EXPECT_EQ(gl_renderer_present_thread_active(), m.slots > 0);
        g_gl_test_overlays = &k_test_overlays;
        const std::vector<std::string> names = scene_names();
        feed_scene(names.back());
        for (int i = 4; i >= 0; i--) { // more frames than slots, each new: every slot is shown
            gl_renderer_present_vram(i % 2, 0, 320, 240, 0, 0);
            gl_renderer_render_thread_frame_boundary();
            rt_drain(); // the render thread keeps up: no present is dropped as stale
        }
        gl_renderer_sync_cpu(); // borrows: the recorded presents have run and swapped
        pt_drain();             // and the present thread has shown them
        if (m.threaded) {
            EXPECT_EQ(s_rth_presents, 5u);
        }
        if (m.slots) {
            PtStats st{};
            pt_get_stats(&st);
            EXPECT_EQ(st.slots, m.slots);
            EXPECT_EQ(st.submits, 5u);
            EXPECT_EQ(st.presents, st.submits);
        }
        const std::vector<u8> window = grab();
        ASSERT_FALSE(window.empty());
        if (direct.empty())
            direct = window;
        EXPECT_EQ(window, direct);
        EXPECT_EQ(pixel(window, 8, 8), 0xFF0000u) << "the OSD's first pixel at (8, 8)";
        finish();
        EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    }
}

// An overlay larger than half the ring cannot be recorded: the present borrows the context
// and draws directly, overlay and all.
TEST_F(GlRenderThreadTest, APresentWhoseOverlaysCannotBeRecordedBorrowsAndPresentsDirectly)
{
    begin(true);
    feed_scene(scene_names().back());
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    ASSERT_EQ(s_rth_presents, 1u);
    g_gl_test_overlays = &k_gl_huge_osd;
    const u64 seq = gl_renderer_pres_total();
    gl_renderer_render_thread_frame_boundary(); // hands the borrowed context back
    gl_renderer_present_vram(0, 8, 320, 224, 0, 0); // other rows: not skipped
    EXPECT_EQ(gl_newest_acquire(), "present_oversize");
    EXPECT_EQ(s_rth_presents, 1u) << "nothing recorded";
    EXPECT_EQ(gl_renderer_pres_total(), seq + 1) << "presented directly";
    EXPECT_EQ(pixel(grab(), 8, 8), 0x204060u) << "with the overlay";
    finish();
}

TEST_F(GlRenderThreadTest, PresentThreadSlotCountsAreClamped)
{
    const int asked[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}};
    for (const auto& c : asked) {
        gl_renderer_set_present_thread(1, c[0]);
        begin(true);
        char buf[512];
        ASSERT_GT(gl_renderer_present_thread_json(buf, sizeof buf), 0);
        EXPECT_NE(std::string(buf).find("\"active\":1,\"slots\":" + std::to_string(c[1]) + ","), std::string::npos)
            << "asked " << c[0] << ": " << buf;
        finish();
    }
}

// The present thread waits before its second present until the window has been resized (the
// first present's swap lets the driver see the new size).
std::atomic<int> s_hook_calls, s_hook_go;
void hold_second_present(int)
{
    if (s_hook_calls.fetch_add(1) != 1)
        return;
    for (int i = 0; i < 5000 && !s_hook_go.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Four flat quadrants of the displayed area, presented at x offset dx.
void present_quadrants(int dx)
{
    const GpuBackend* b = gl_backend_get();
    const u16 colours[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
    for (int q = 0; q < 4; q++)
        b->fill_rect(160 * (q % 2), 120 * (q / 2), 160, 120, colours[q]);
    gl_renderer_present_vram(dx, 0, 320, 240, 0, 0);
    gl_renderer_render_thread_frame_boundary();
}

void GlRenderThreadTest::present_resized_while_held(int w, int h)
{
    s_hook_calls = s_hook_go = 0;
    g_gl_test_pt_before_present = hold_second_present;
    present_quadrants(1);
    present_quadrants(0);
    for (int i = 0; i < 5000 && s_hook_calls.load() < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(s_hook_calls.load(), 2) << "the second slot never reached the present thread";
    resize(w, h);
    plat_sdl_window_sync(window_); // the X server has the new size before the present
    s_hook_go = 1;
    gl_renderer_sync_cpu();
    pt_drain();
    g_gl_test_pt_before_present = nullptr;
}

TEST_F(GlRenderThreadTest, WindowResizedBeforeThePresentShowsTheSlotStretched)
{
    gl_renderer_set_present_thread(1, 2);
    begin(true);
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    ASSERT_NO_FATAL_FAILURE(present_resized_while_held(640, 480)); // the slot was drawn at 320 x 240
    const std::vector<u8> big = grab();
    ASSERT_EQ(big.size(), size_t(640 * 480 * 3));
    // Stretched over the whole window: each quadrant doubled up to the window's edges (no black
    // border), linear blending only along the seams between them.
    const u32 quadrant[4] = {0xF80000, 0x00F800, 0x0000F8, 0xF8F8F8};
    long wrong = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (std::abs(x - 320) >= 2 && std::abs(y - 240) >= 2)
                wrong += pixel(big, x, y) != quadrant[(x >= 320) + 2 * (y >= 240)];
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(pixel(big, 320, 100), quadrant[0]) << "the seam is blended";
    EXPECT_NE(pixel(big, 320, 100), quadrant[1]) << "the seam is blended";
}

// The window resized again and again while the present thread shows a slot and the main
// context is borrowed right after: the two contexts never update the window's buffers at once
// (that corrupted the heap within a few dozen rounds).
TEST_F(GlRenderThreadTest, ResizesWhileASlotIsShownKeepTheProcessWhole)
{
    gl_renderer_set_present_thread(1, 2);
    begin(true);
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    for (int round = 0; round < 120; round++) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(present_resized_while_held(round % 2 ? 320 : 640, round % 2 ? 240 : 480));
    }
    const std::vector<u8> last = grab();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(pixel(last, 8, 8), 0xF80000u) << "the last slot stretched over the last size";
    // With the threads stopped the main context presents to the window itself again.
    gl_renderer_render_thread_stop();
    ASSERT_EQ(gl_renderer_present_thread_active(), 0);
    const GpuBackend* b = gl_backend_get();
    b->fill_rect(0, 0, 160, 120, 0x03E0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(pixel(grab(), 8, 8), 0x00F800u) << "a direct present after the stop";
}

TEST_F(GlRenderThreadTest, BorrowsRunAfterEveryEarlierRecordAndBoundariesHandBack)
{
    begin(true);
    const GpuBackend* b = gl_backend_get();
    b->set_draw_area(0, 0, 1023, 511);
    for (int i = 0; i < 40; i++) {
        const u16 c = u16(0x0421 * (i % 31 + 1));
        b->fill_rect(i * 16, 16, 16, 16, c);
        EXPECT_EQ(b->vram_read(i * 16 + 5, 20), c) << i;
        EXPECT_EQ(rt_held(), 1);
        gl_renderer_render_thread_frame_boundary();
        EXPECT_EQ(rt_held(), 0) << "eligible: handed back";
    }
    const std::vector<std::string> r = reasons();
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(r.back(), "vram_read");

    // A write made while borrowed survives the hand-back (public image copied into private).
    gl_rth_acquire("test");
    b->vram_write(5, 300, 0x1234);
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 0);
    b->copy_rect(5, 300, 600, 300, 1, 1);
    u16 peeked[2] = {0, 0};
    const u32 ticket = gl_renderer_fbo_peek_deferred(600, 300, 2, 1, peeked);
    ASSERT_NE(ticket, 0u);
    gl_renderer_fbo_peek_wait(ticket);
    EXPECT_EQ(gl_renderer_fbo_peek_ready(ticket), 1);
    EXPECT_EQ(peeked[0], 0x1234);
    EXPECT_EQ(rt_held(), 0) << "a deferred peek does not borrow";
    gl_renderer_sync_cpu();
    EXPECT_EQ(s_vram[300 * 1024 + 600], 0x1234);

    // Ineligible (a 24-bit display): one "depth24" borrow, then every slot goes direct and the
    // boundary keeps the context.
    gl_renderer_render_thread_frame_boundary();
    gpu_write_gp1(0x08000010);
    RtStats before{};
    rt_get_stats(&before);
    for (int i = 0; i < 5; i++)
        b->fill_rect(0, 400, 8, 8, 0x7C00);
    gl_renderer_render_thread_frame_boundary();
    RtStats after{};
    rt_get_stats(&after);
    EXPECT_EQ(after.acquires, before.acquires + 1);
    EXPECT_EQ(after.records, before.records) << "nothing recorded while direct";
    EXPECT_EQ(rt_held(), 1);
    EXPECT_EQ(reasons().back(), "depth24");
    EXPECT_EQ(b->vram_read(3, 403), 0x7C00);
}

// The render thread's replay of deferred peeks held until the test lets it go.
std::atomic<int> s_peek_go;
void hold_peeks(const RtRecord* rec, const void*)
{
    for (int i = 0; rec->id == 34 && i < 5000 && !s_peek_go.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A second render thread in the process numbers its records from the start again: its first
// peek's ticket is the first thread's, and it is not done before the new thread has read.
TEST_F(GlRenderThreadTest, ADeferredPeekAfterARestartIsDoneOnlyOnceRead)
{
    std::vector<u32> tickets;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        begin(true);
        const GpuBackend* b = gl_backend_get();
        b->set_draw_area(0, 0, 1023, 511);
        b->fill_rect(64, 32, 4, 1, u16(0x1111 * (run + 1)));
        s_peek_go = run == 0;
        g_gl_test_rt_record = hold_peeks;
        u16 out[4] = {};
        tickets.push_back(gl_renderer_fbo_peek_deferred(64, 32, 4, 1, out));
        ASSERT_NE(tickets.back(), 0u);
        if (run == 1) {
            EXPECT_EQ(gl_renderer_fbo_peek_ready(tickets.back()), 0) << "the render thread has not read yet";
            s_peek_go = 1;
        }
        gl_renderer_fbo_peek_wait(tickets.back());
        EXPECT_EQ(gl_renderer_fbo_peek_ready(tickets.back()), 1);
        EXPECT_EQ(out[3], u16(0x1111 * (run + 1)));
        g_gl_test_rt_record = nullptr;
        finish();
    }
    EXPECT_EQ(tickets[0], tickets[1]) << "the same records before the peek";
}

// A native-wide frame through the table in use; the wide surface of base 0 read back.
std::vector<u32> draw_wide(const GpuBackend& b)
{
    b.set_draw_area(0, 0, 1023, 511);
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(0, 0);
    b.wide_configure(426, 53);
    b.wide_set_view(0, 0, 0, 0);
    b.wide_set_target(0);
    b.fill_rect(0, 0, 320, 512, 0x0C63);
    b.wide_clear(0, 0, 512, 0x0C63);
    b.wide_clear_margins(0, 0, 240, 0x1084, 3);
    b.draw_flat_rect(-30, 60, 80, 20, 0x03E0);
    b.draw_flat_rect(0, 100, 320, 20, 0x7C00);
    b.draw_flat_triangle(300, 10, 360, 40, 310, 70, 0x7FFF);
    b.wide_disable_target();
    b.draw_flat_rect(-30, 200, 80, 20, 0x001F); // no target: the wide surface keeps its margin
    gl_renderer_render_thread_frame_boundary();
    std::vector<u32> px(426 * 512);
    u32 w = 0, h = 0;
    EXPECT_EQ(b.wide_dump_full(px.data(), 0, &w, &h, 0), 426 * 512);
    return px;
}

TEST_F(GlRenderThreadTest, WideSlotsRecordAndReplayAsDrawnDirectly)
{
    begin(false);
    const std::vector<u32> direct = draw_wide(*gl_backend_get());
    finish();
    begin(true);
    RtStats before{};
    rt_get_stats(&before);
    const std::vector<u32> threaded = draw_wide(*gl_backend_get());
    RtStats after{};
    rt_get_stats(&after);
    EXPECT_GT(after.records, before.records + 6);
    EXPECT_EQ(reasons().back(), "wide_dump_full");
    EXPECT_TRUE(direct == threaded);
    auto rgb15 = [](u32 p) { return (p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10; };
    EXPECT_EQ(rgb15(direct[size_t(70) * 426 + 30]), 0x03E0u) << "the rectangle reached the margin";
    EXPECT_EQ(rgb15(direct[size_t(210) * 426 + 30]), 0x1084u) << "no target: the margin kept";

    // The recovery note travels as a record; the count and the settings borrow by name.
    gl_renderer_render_thread_frame_boundary();
    gl_backend_get()->wide_set_target(0);
    const u64 recovered = gl_renderer_wide_triangle_recovery_count(); // counted for the process
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_note_wide_triangle_recovery(1);
    gl_renderer_note_wide_triangle_recovery(0);
    gl_renderer_note_wide_triangle_recovery(1);
    EXPECT_EQ(gl_renderer_wide_triangle_recovery_count(), recovered + 2);
    EXPECT_EQ(reasons().back(), "wide_triangle_recovery_count");
    const char* const names[] = {"set_wide_fast", "set_ws_ablate"};
    for (int i = 0; i < 2; i++) {
        gl_renderer_render_thread_frame_boundary();
        if (i == 0)
            gl_renderer_set_wide_fast(1);
        else
            EXPECT_EQ(gl_renderer_set_ws_ablate(7), 0);
        EXPECT_EQ(reasons().back(), names[i]);
    }
}

// The replayed records, header and payload each (written on the render thread, read after a
// borrow has drained the ring).
std::vector<u8> s_records;
void keep_record(const RtRecord* rec, const void* payload)
{
    const u8* h = reinterpret_cast<const u8*>(rec);
    s_records.insert(s_records.end(), h, h + 16);
    const u8* p = static_cast<const u8*>(payload);
    s_records.insert(s_records.end(), p, p + rec->payload_bytes);
}

TEST_F(GlRenderThreadTest, RecordLayoutsMatchThePythonModel)
{
    begin(true);
    s_records.clear();
    g_gl_test_rt_record = keep_record;
    const GpuBackend& b = *gl_backend_get();
    std::string calls;
    auto line = [&](int id, const std::string& kind, const std::string& values) {
        calls += std::to_string(id) + " 0 " + kind + " " + values + "\n";
    };
    b.set_semi_transparency(1, 2), line(1, "words", "1 2");
    b.set_mask_bits(1, 0), line(2, "words", "1 0");
    b.set_texture_window(0x000ABCDE), line(3, "words", "703710");
    b.set_color_modulation(10, 20, 30, 1), line(4, "words", "10 20 30 1");
    b.set_precise_triangle(1, 65536, -131072, 3 << 16, 4 << 16, 5 << 16, 6 << 16);
    line(5, "words", "1 65536 -131072 196608 262144 327680 393216");
    b.set_perspective_triangle(1, 0.5f, 1.25f, 2.0f), line(6, "floats", "1 0.5 1.25 2.0");
    b.fill_rect(8, 16, 32, 24, 0xFC1F), line(7, "words", "8 16 32 24 64543");
    b.copy_rect(1, 2, 3, 4, 5, 6), line(8, "words", "1 2 3 4 5 6");
    b.draw_flat_triangle(0, 1, 20, 2, 3, 30, 0x801F), line(9, "words", "0 1 20 2 3 30 32799");
    b.draw_gouraud_triangle(0, 0, 1, 10, 0, 2, 0, 10, 0xFFFF), line(10, "words", "0 0 1 10 0 2 0 10 65535");
    b.draw_textured_triangle(0, 0, 1, 2, 10, 0, 3, 4, 0, 10, 5, 6, 0xFFF0, 480, 0x8005);
    line(11, "words", "0 0 1 2 10 0 3 4 0 10 5 6 65520 480 32773");
    b.draw_shaded_textured_triangle(0, 0, 1, 2, 0x808080, 10, 0, 3, 4, 0xFF00FF, 0, 10, 5, 6, 0x123456, 16, 481, 7, 1);
    line(12, "words", "0 0 1 2 8421504 10 0 3 4 16711935 0 10 5 6 1193046 16 481 7 1");
    b.draw_flat_rect(4, 5, 6, 7, 0x1234), line(13, "words", "4 5 6 7 4660");
    b.draw_textured_rect(4, 5, 16, 8, 2, 3, 0, 480, 5), line(14, "words", "4 5 16 8 2 3 0 480 5");
    b.draw_textured_rect_scaled(4, 5, 16, 8, 0, 0, 8, 4, 0, 480, 5), line(15, "words", "4 5 16 8 0 0 8 4 0 480 5");
    b.draw_line(0, 0, 30, 9, 0x7FFF), line(16, "words", "0 0 30 9 32767");
    b.draw_shaded_line(0, 0, 0x001F, 30, 9, 0x7C00), line(17, "words", "0 0 31 30 9 31744");
    b.vram_write(700, 300, 0xBEEF), line(18, "words", "700 300 48879");
    const u16 px[6] = {1, 2, 3, 0x8000, 0xFFFF, 7};
    b.vram_transfer_in(600, 200, 3, 2, px), line(19, "upload", "600 200 3 2 1 2 3 32768 65535 7");
    b.vram_transfer_in(600, 200, 0, 5, px), line(19, "upload", "600 200 0 5");
    b.set_draw_area(0, 0, 1023, 511), line(20, "words", "0 0 1023 511");
    int a[4];
    b.get_draw_area(&a[0], &a[1], &a[2], &a[3]);
    EXPECT_EQ(a[2], 1023) << "answered from the mirror before the replay";
    b.set_draw_offset(-3, 7), line(21, "words", "-3 7");
    b.set_depth_triangle(1, 0.25f, 4.0f, 9.5f), line(39, "floats", "1 0.25 4.0 9.5");
    b.hd_texture_note(3, 1, 2, 3, 4, 5, 6), line(40, "words", "3 1 2 3 4 5 6");
    const GlProjectedVertex pv[3] = {{10.5, 20.25, 1.5, 1, 2, 0.25, 0.5, 1},
                                     {300.75, -40.5, 2.25, 60, 3, 1, 0.125, 0},
                                     {-20, 200, 0.75, 4, 61, 0.5, 0.5, 0.5}};
    gl_renderer_draw_projected_triangle(pv, 0x8005, 16, 481, 1, -1, 1);
    line(28, "projected", "10.5 20.25 1.5 1 2 0.25 0.5 1 300.75 -40.5 2.25 60 3 1 0.125 0 -20 200 0.75 4 61 0.5 0.5 0.5 "
                          "32773 16 481 1 -1 1");
    gl_renderer_set_interpolation_suspended(1), line(30, "words", "1");
    g_gl_test_overlays = &k_test_overlays;
    gl_renderer_present_vram(0, 0, 320, 240, 1, 0);
    std::string osd;
    for (u32 p : k_osd)
        osd += " " + std::to_string(p);
    line(31, "present", "0 0 6 0 0 320 240 1 0 0 4 2" + osd);
    u16 out[4];
    const u32 ticket = gl_renderer_fbo_peek_deferred(0, 0, 2, 2, out);
    line(34, "peek", "0 0 2 2 " + std::to_string(uintptr_t(out)));
    gl_renderer_fbo_peek_wait(ticket);
    gl_renderer_sync_cpu();
    g_gl_test_rt_record = nullptr;
    const std::string c = scratch_file("calls.txt", calls.data(), calls.size());
    const std::string r = scratch_file("records.bin", s_records.data(), s_records.size());
    const ProcessRun run = run_process({"python3", CORVANE_SOURCE_DIR "/tests/render/gl/rt_layout_model.py", c, r});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// The class each replayed record was seen with: id, classified, tagged, backdrop phase.
std::vector<std::array<int, 4>> s_classes;
void keep_class(const RtRecord* rec, const void* payload)
{
    keep_record(rec, payload);
    s_classes.push_back({rec->id, s_rthx_prim, s_rthx_tagged, s_rthx_backdrop});
}

// Command 33 carries the widescreen engine's composite words to the render thread once per
// change while native-wide surfaces exist, and a record's header flags are its class there.
TEST_F(GlRenderThreadTest, CompositeWordsTravelOnChangeAndRecordFlagsGiveTheClass)
{
    begin(true);
    s_records.clear();
    s_classes.clear();
    g_gl_test_rt_record = keep_class;
    const GpuBackend& b = *gl_backend_get();
    gpu_ws_set_nw_flat_backdrop(1);
    b.set_draw_area(0, 0, 1023, 511); // no native-wide surfaces yet: nothing sent
    b.wide_configure(426, 53);
    b.draw_flat_rect(0, 0, 8, 8, 0x7FFF); // sends (1, 0, 0) first
    b.draw_flat_rect(8, 0, 8, 8, 0x7FFF); // unchanged: nothing
    gl_renderer_sync_cpu();
    EXPECT_EQ(s_rths_flat_bd, 1);
    EXPECT_EQ(s_rths_vp_w, 0);
    gl_renderer_render_thread_frame_boundary();
    gpu_ws_set_nw_flat_backdrop(0);
    b.draw_flat_rect(16, 0, 8, 8, 0x7FFF); // sends (0, 0, 0)
    const u32 tri[7] = {0, 0, 10, 0, 0, 10, 0x7FFF};
    struct Flags {
        s16 flags;
        int prim, tagged, backdrop;
    } flags[] = {{0x0B, 1, 1, 2}, {0x0D, 1, 0, 3}, {0x03, 1, 1, 0}, {0, 0, 0, 0}};
    for (const Flags& f : flags) {
        void* p = rt_cmd_begin(9, f.flags, sizeof tri);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, tri, sizeof tri);
        rt_cmd_commit();
    }
    gl_renderer_sync_cpu();
    g_gl_test_rt_record = nullptr;
    gpu_ws_set_nw_flat_backdrop(0);
    std::vector<std::vector<int>> sent;
    std::vector<int> ids;
    for (size_t at = 0; at + 16 <= s_records.size();) {
        RtRecord h;
        std::memcpy(&h, &s_records[at], 16);
        ids.push_back(h.id);
        if (h.id == 33) {
            ASSERT_EQ(h.payload_bytes, 12u);
            ASSERT_EQ(h.flags, 0);
            std::vector<int> v(3);
            std::memcpy(v.data(), &s_records[at + 16], 12);
            sent.push_back(v);
        }
        at += 16 + h.payload_bytes;
    }
    EXPECT_EQ(sent, (std::vector<std::vector<int>>{{1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(ids, (std::vector<int>{20, 22, 33, 13, 13, 33, 13, 9, 9, 9, 9}));
    EXPECT_EQ(s_rths_flat_bd, 0);
    ASSERT_EQ(s_classes.size(), ids.size());
    for (size_t i = 0; i < 4; i++) {
        const auto& c = s_classes[s_classes.size() - 4 + i];
        EXPECT_EQ((std::array<int, 4>{9, flags[i].prim, flags[i].tagged, flags[i].backdrop}), c) << i;
    }
    EXPECT_EQ(s_rthx_prim, 0) << "cleared after each record";
}

TEST_F(GlRenderThreadTest, FrameCostsCountCpuAndGpuTimeAndTaintBorrowedFrames)
{
    struct Case {
        const char* timer;
        bool gpu;
    } cases[] = {{"0", false}, {nullptr, true}};
    for (const Case& c : cases) {
        set_switch("PSX_DYNRES_GPU_TIMER", c.timer);
        begin(true);
        u64 before[6], costs[6];
        gl_renderer_render_thread_costs(before); // the counters only grow
        gl_renderer_render_thread_measure(1);
        const GpuBackend& b = *gl_backend_get();
        for (int f = 0; f < 12; f++) {
            b.fill_rect(0, 0, 64, 64, u16(f));
            b.draw_flat_triangle(0, 0, 60, 5, 5, 60, 0x7C00);
            gl_renderer_render_thread_frame_boundary();
            // Queries are collected without stalling: give a loaded machine's GPU time to
            // answer them before the last frames end.
            rt_drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        b.fill_rect(0, 0, 8, 8, 1);
        b.vram_read(0, 0); // a borrow in the middle of the frame
        gl_renderer_render_thread_frame_boundary();
        gl_renderer_sync_cpu();
        gl_renderer_render_thread_costs(costs);
        for (int i = 0; i < 6; i++)
            costs[i] -= before[i];
        EXPECT_EQ(gl_renderer_render_thread_measure(0), 1);
        EXPECT_GE(costs[0], c.gpu ? 4u : 12u) << "frames measured";
        EXPECT_GT(costs[2], 0u) << "CPU time";
        EXPECT_EQ(costs[3] > 0, c.gpu) << "GPU time only with the timer";
        EXPECT_EQ(costs[4] > 0, c.gpu);
        EXPECT_EQ(costs[5], 1u) << "the borrowed frame is tainted";
        finish();
        set_switch("PSX_DYNRES_GPU_TIMER", nullptr);
    }
}

TEST_F(GlRenderThreadTest, StartRefusalsLeaveTheRendererAsItWas)
{
    gr_set_backend(1);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    ASSERT_TRUE(open(64, 64, 1));
    gpu_write_gp1(0x08000010); // 24-bit display
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
    gpu_write_gp1(0x08000000);
    gl_renderer_set_interpolation(1, 144, 0, 60, 0);
    EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
    gl_renderer_set_interpolation(0, 144, 0, 60, 0);
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
    EXPECT_NE(gl_backend_get(), gl_rt_backend());
    EXPECT_EQ(gl_renderer_render_thread_start(2), 1);
}

TEST_F(GlRenderThreadTest, StatusJsonParsesWithKeysInOrder)
{
    begin(true);
    gl_backend_get()->vram_read(0, 0);
    char buf[4096];
    const int n = gl_renderer_render_thread_json(buf, sizeof buf);
    ASSERT_GT(n, 0);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys; d=json.loads('{'+sys.argv[1]+'}'); print(','.join(d)); "
         "print(d['recent_acquires'][0]['reason']); print(','.join(d['present_thread']))",
         std::string(buf, size_t(n))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "active,held,max_frames,records,bytes,frames_produced,frames_consumed,presents,presents_stale,"
              "acquires,releases,oversize,backpressure_waits,backpressure_ms,ring_full_waits,ring_full_ms,"
              "acquire_ms,render_busy_ms,render_idle_ms,ring_high_water,recent_acquires,present_thread\n"
              "vram_read\n"
              "active,slots,submits,presents,waits,wait_ms,swap_ms_avg,swap_ms_max,queued_high\n");
    EXPECT_EQ(gl_renderer_render_thread_json(buf, n), 0) << "one byte short of the text";
    EXPECT_EQ(gl_renderer_render_thread_json(buf, n + 1), n);
}

} // namespace

// ---- Projected triangles ------------------------------------------------------------------

std::vector<u16> wide_texels(void)
{
    std::vector<u16> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); i++)
        texels[i] = u16((i * 37 + (i >> 6) * 11) & 0x7FFF) | 1;
    return texels;
}

// A vertex at screen (x, y) with depth w, as the GPU core's projective path makes it.
GlProjectedVertex projected(double x, double y, double w, double u, double v)
{
    return GlProjectedVertex{x * w, y * w, w, u, v, 0.5, 0.5, 0.5};
}

u64 acquires(void)
{
    RtStats st{};
    rt_get_stats(&st);
    return st.acquires;
}

// The GPU core asks before taking the projective path: a wide target must be current (while
// recording the one the mirror predicts, answered without a borrow) and no mode may make the
// CPU image the truth.
TEST_F(GlRenderThreadTest, ProjectiveSupportFollowsTheTargetAndTheAuthorityModes)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread" : "direct");
        begin(threaded);
        if (threaded) {
            ASSERT_EQ(rt_held(), 0);
        }
        const GpuBackend& b = *gl_backend_get();
        EXPECT_EQ(gl_renderer_projective_supported(), 0) << "no wide surfaces";
        gl_wide_scene_begin(b, wide_texels(), 64, 64, 0x0C63);
        const u64 before = threaded ? acquires() : 0;
        EXPECT_EQ(gl_renderer_projective_supported(), 1);
        b.wide_disable_target();
        EXPECT_EQ(gl_renderer_projective_supported(), 0) << "no target";
        b.wide_set_target(0);
        EXPECT_EQ(gl_renderer_projective_supported(), 1);
        if (threaded) {
            EXPECT_EQ(acquires(), before) << "answered from the mirror";
        }
        gl_renderer_sync_cpu();
        int* const modes[] = {&s_hd_native_authority, &s_cpu_auth_dual, &s_depth24_skip_up};
        for (int* m : modes) {
            *m = 1;
            EXPECT_EQ(gl_renderer_projective_supported(), 0) << "CPU-authoritative mode " << (m - modes[0]);
            *m = 0;
        }
        EXPECT_EQ(gl_renderer_projective_supported(), 1);
        finish();
    }
}

// Projected triangles record as command 28 with their class in the flags and draw on the
// render thread into the same wide surface as directly, with no borrow. The clip planes span
// the whole wide surface, so the triangle reaching into the left margin is drawn there; the
// backdrop stretch (class flags) moves the one inside the 4:3 picture the same both ways.
TEST_F(GlRenderThreadTest, ProjectedTrianglesRecordAndDrawLikeDirect)
{
    const GlProjectedVertex tris[][3] = {
        {projected(-40, 20, 1.5, 0, 0), projected(100, 30, 2, 63, 0), projected(-10, 120, 1.25, 0, 63)},
        {projected(150, 40, 1, 0, 0), projected(250, 40, 3, 63, 0), projected(200, 140, 2, 32, 63)},
        {projected(280, 150, 2, 0, 0), projected(360, 160, 2, 63, 10), projected(300, 230, 0.5, 10, 63)},
    };
    const u16 page = 10 | 2 << 7; // 15-bit texels at VRAM x 640
    for (int stretch : {0, 1}) {
        std::vector<u32> direct;
        for (bool threaded : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stretch " << stretch << (threaded ? ", render thread" : ", direct"));
            begin(threaded);
            gl_renderer_set_wide_fast(0);
            gl_renderer_render_thread_frame_boundary(); // the setting borrowed the context
            if (threaded) {
                ASSERT_EQ(rt_held(), 0);
            }
            g_ws_bd_stretch_on = stretch;
            const GpuBackend& b = *gl_backend_get();
            gl_wide_scene_begin(b, wide_texels(), 64, 64, 0x0C63);
            ASSERT_EQ(gl_renderer_projective_supported(), 1);
            s_records.clear();
            s_classes.clear();
            g_gl_test_rt_record = keep_class;
            const u64 before = threaded ? acquires() : 0;
            for (const auto& t : tris)
                gl_renderer_draw_projected_triangle(t, page, 0, 0, 1, -1, 1);
            if (threaded) {
                EXPECT_EQ(acquires(), before) << "recorded, not drawn after a borrow";
            }
            std::vector<u32> got(426 * 512);
            u32 w = 0, h = 0;
            ASSERT_EQ(b.wide_dump_full(got.data(), int(got.size()), &w, &h, 0), int(got.size()));
            g_gl_test_rt_record = nullptr;
            g_ws_bd_stretch_on = stretch_on0_;
            if (threaded) {
                int projected_records = 0;
                for (const auto& c : s_classes)
                    if (c[0] == 28) {
                        projected_records++;
                        EXPECT_EQ(c[1], stretch) << "the class travels in the flags";
                    }
                EXPECT_EQ(projected_records, 3);
            }
            // Wide column 28 is VRAM x -25, inside the first triangle.
            EXPECT_NE(gl_pixel_rgb15(got[60 * 426 + 28]), 0x0C63) << "the left margin part is drawn";
            if (direct.empty()) {
                direct = got;
            } else {
                std::string first;
                EXPECT_EQ(gl_wide_differences(got, direct, &first), 0) << first;
            }
            EXPECT_EQ(gl_test_debug_errors(), 0);
            finish();
        }
    }
}

// ---- Texture-replacement notes -------------------------------------------------------------

// The GPU core's notes to texture replacement (a fill, a CPU-to-VRAM upload, a VRAM copy, a
// drawn triangle) reach the session as the same calls with the same arguments both ways;
// through the render thread every one is made there, in order with the drawing: an upload is
// begun before its pixels are in the render thread's image and tracked after.
TEST_F(GlRenderThreadTest, TextureReplacementNotesReachTheSessionInOrderOnTheRenderThread)
{
    const u32 words[] = {
        0xE3000000, 0xE4000000 | 511 << 10 | 1023,           // the whole of VRAM
        0x02112233, 40 << 16 | 32, 8 << 16 | 16,              // fill (32, 40) 16 x 8
        0xA0000000, 10 << 16 | 100, 1 << 16 | 2, 0x56781234,  // upload (100, 10) 2 x 1
        0x80000000, 10 << 16 | 100, 20 << 16 | 200, 1 << 16 | 2, // copy to (200, 20)
        0x20FF00FF, 50 << 16 | 60, 52 << 16 | 90, 80 << 16 | 70, // flat triangle
    };
    std::vector<HdNote> direct;
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "render thread" : "direct");
        begin(threaded);
        gpu_write_gp0(0x02000000); // the upload's first pixel is 0 before it
        gpu_write_gp0(10 << 16 | 96);
        gpu_write_gp0(1 << 16 | 16);
        gl_renderer_sync_cpu();
        gl_renderer_render_thread_frame_boundary();
        s_hd_notes.clear();
        s_hd_session = true;
        for (u32 w : words)
            gpu_write_gp0(w);
        gl_renderer_sync_cpu(); // drains the ring
        s_hd_session = false;
        std::vector<HdNote> got = s_hd_notes;
        ASSERT_GE(got.size(), 6u);
        for (const HdNote& n : got)
            EXPECT_EQ(n.render_thread, threaded) << n.call;
        const std::vector<std::string> calls = {"invalidate", "begin_upload", "track_upload",
                                                "begin_copy", "end_copy",     "invalidate"};
        std::vector<std::string> seen;
        for (const HdNote& n : got)
            seen.push_back(n.call);
        EXPECT_EQ(seen, calls);
        EXPECT_EQ(got[0].args, (std::vector<int>{32, 40, 16, 8}));
        EXPECT_EQ(got[1].args, (std::vector<int>{100, 10, 2, 1}));
        EXPECT_EQ(got[1].first_word, 0) << "begun before the pixels arrive";
        EXPECT_EQ(got[2].first_word, 0x1234) << "tracked after";
        EXPECT_EQ(got[3].args, (std::vector<int>{100, 10, 200, 20, 2, 1})) << "source first, then destination";
        EXPECT_EQ(got[5].args, (std::vector<int>{60, 50, 31, 31}));
        for (HdNote& n : got)
            n.render_thread = false;
        if (direct.empty())
            direct = got;
        else
            EXPECT_EQ(got, direct);
        finish();
    }
}
