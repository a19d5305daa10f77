// Coherence of the CPU image, the raw-word texture and the scaled surface: Python's words
// through transfers (wrapping), single-pixel writes and a whole restage at scales 1, 2 and 4,
// checked by the compare, the peeks, the read slots and the software renderer; the upload
// queue's merging and overflow; uploaded mask bits guarding mask-checked drawing; dual
// raster; the 24-bit display policy; and refused reads.
#include <cstring>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "tests/render/gl/coherence_ops.h"
#include "tests/render/gl/gl_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

const VramScript& script(void)
{
    static const VramScript s = coherence_ops_script(false);
    return s;
}

using GlCoherence = GlTest;

class GlCoherenceScaled : public GlTest, public testing::WithParamInterface<int> {};

TEST_P(GlCoherenceScaled, IndependentWordsStayCoherent)
{
    const VramScript& s = script();
    ASSERT_EQ(s.final.size(), 1024u * 512u);
    ASSERT_EQ(start(GetParam()), 1);
    ASSERT_EQ(s_hr_scale, GetParam());
    std::memcpy(vram_, s.base.data(), 1024 * 512 * 2);
    EXPECT_EQ(gl_renderer_restage_vram_after_savestate(), 0);
    for (const VramOp& op : s.ops) {
        if (op.kind == 1)
            glb_vram_transfer_in(int(op.x), int(op.y), int(op.w), int(op.h), op.words.data());
        else
            glb_vram_write(int(op.x), int(op.y), op.words[0]);
    }
    ASSERT_EQ(std::memcmp(vram_, s.final.data(), 1024 * 512 * 2), 0);
    u32 count = 99;
    s32 box[4] = {};
    EXPECT_EQ(gl_renderer_vram_diff(&count, box, nullptr, nullptr), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(box[0], 1024);
    EXPECT_EQ(box[1], 512);
    EXPECT_EQ(box[2], -1);
    EXPECT_EQ(box[3], -1);
    // Peeks of the written rectangles (parts inside VRAM) take the words from the scaled
    // surface, packed now.
    for (const VramOp& op : s.ops) {
        const int w = int(op.w) < 1024 - int(op.x) ? int(op.w) : 1024 - int(op.x);
        const int h = int(op.h) < 512 - int(op.y) ? int(op.h) : 512 - int(op.y);
        std::vector<u16> got(size_t(w) * size_t(h));
        ASSERT_EQ(gl_renderer_fbo_peek(int(op.x), int(op.y), w, h, got.data()), 1);
        for (int j = 0; j < h; j++)
            ASSERT_EQ(std::memcmp(&got[size_t(j) * size_t(w)], &s.final[(op.y + j) * 1024 + op.x], 2 * size_t(w)), 0)
                << "peek at " << op.x << "," << op.y << " row " << j;
    }
    // The read slots, across the wrap.
    std::vector<u16> out(64 * 64);
    glb_vram_transfer_out(1000, 500, 64, 64, out.data());
    for (int j = 0; j < 64; j++)
        for (int i = 0; i < 64; i++)
            ASSERT_EQ(out[j * 64 + i], s.final[((500 + j) % 512) * 1024 + (1000 + i) % 1024]) << i << "," << j;
    for (int i = 0; i < 200; i++) {
        const int x = (i * 389) % 1024, y = (i * 157) % 512;
        ASSERT_EQ(glb_vram_read(x, y), s.final[y * 1024 + x]);
    }
    // The software renderer, fed the same writes, holds the same image.
    std::vector<u16> sw(s.base);
    sw_renderer_init(sw.data());
    for (const VramOp& op : s.ops) {
        if (op.kind == 1)
            sw_vram_transfer_in(int(op.x), int(op.y), int(op.w), int(op.h), op.words.data());
        else
            sw_vram_write(int(op.x), int(op.y), op.words[0]);
    }
    sw_renderer_init(vram_);
    EXPECT_EQ(std::memcmp(sw.data(), vram_, 1024 * 512 * 2), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, GlCoherenceScaled, testing::Values(1, 2, 4));

TEST_F(GlCoherence, GpuDrawingIsReadBackOnlyWhereDrawn)
{
    ASSERT_EQ(start(2), 1);
    for (int i = 0; i < 1024 * 512; i++)
        vram_[i] = u16(i * 7);
    gl_renderer_restage_vram_after_savestate();
    draw_on_gpu(40, 30, 47, 33, 16 / 255.0f, 1, 0, 0);
    const u16 drawn = 2 | 31 << 5;
    EXPECT_EQ(glb_vram_read(44, 31), drawn);
    EXPECT_EQ(glb_vram_read(48, 31), u16((31 * 1024 + 48) * 7));
    EXPECT_FALSE(s_gpu_dirty);
    EXPECT_EQ(s_coh_ring[(s_coh_seq - 1) % GL_COH_RING].kind, GL_COH_READBACK);
    EXPECT_EQ(vram_differences(), 0);
}

// Mask bits that arrive by upload guard the next mask-checked drawing, whether mask checking
// was on during the upload or came on after it, at scales 1 and 2: a rectangle drawn over a
// block of alternately masked words changes only the unmasked ones.
TEST_F(GlCoherence, UploadedMaskBitsGuardMaskCheckedDrawing)
{
    for (int scale : {1, 2}) {
        for (int check_during_upload : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", check during upload " << check_during_upload);
            ASSERT_TRUE(start_drawing(scale));
            const GpuBackend& b = *gl_backend_get();
            b.set_mask_bits(0, 1); // the stencil mirrors the mask bits now
            b.set_mask_bits(0, check_during_upload);
            std::vector<u16> words(16 * 8);
            for (size_t i = 0; i < words.size(); i++)
                words[i] = u16((i % 3 == 0 ? 0x8000 : 0) | (i * 37 + 1) % 0x7FFF);
            glb_vram_transfer_in(100, 50, 16, 8, words.data());
            flush_cpu_upload();
            b.set_mask_bits(0, 1);
            b.draw_flat_rect(96, 48, 24, 12, 0x001F);
            flush_flat_batch_impl();
            gl_renderer_sync_cpu();
            for (int y = 0; y < 8; y++) {
                for (int x = 0; x < 16; x++) {
                    const u16 w = words[size_t(y * 16 + x)];
                    ASSERT_EQ(vram_[(50 + y) * 1024 + 100 + x], w & 0x8000 ? w : 0x001F) << x << ", " << y;
                }
            }
            EXPECT_EQ(vram_[48 * 1024 + 96], 0x001F);
            b.set_mask_bits(0, 0);
            gl_renderer_shutdown();
            EXPECT_EQ(gl_test_debug_errors(), 0);
        }
    }
}

TEST_F(GlCoherence, DualRasterReadsNothingBack)
{
    ASSERT_EQ(start(1), 1);
    gl_renderer_flush_cpu_uploads();
    rect_add(&s_cpu_dirty, 0, 0, 15, 15);
    s_gpu_dirty = 1;
    EXPECT_EQ(gl_renderer_set_cpu_auth_dual(1), 1);
    EXPECT_FALSE(s_gpu_dirty);
    s_gpu_dirty = 1; // drawing marked anyway: still nothing is read
    const u64 seq = s_coh_seq;
    vram_[3] = 0x4321;
    gl_renderer_sync_cpu();
    EXPECT_EQ(s_coh_seq, seq);
    EXPECT_EQ(vram_[3], 0x4321);
    EXPECT_FALSE(s_gpu_dirty);
    EXPECT_FALSE(s_cpu_dirty.valid);
    EXPECT_EQ(gl_renderer_cpu_auth_dual(), 1);
    EXPECT_EQ(gl_renderer_restage_vram_after_savestate(), 1);
}

TEST_F(GlCoherence, UploadQueueMergesAndOverflows)
{
    ASSERT_EQ(start(1), 1);
    gl_renderer_flush_cpu_uploads();
    ASSERT_EQ(s_up_nrects, 0);
    up_add(0, 0, 9, 0);
    up_add(10, 0, 19, 0);
    ASSERT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 0);
    EXPECT_EQ(s_up_rects[0].x1, 19);
    up_add(0, 5, 9, 5);
    up_add(11, 5, 19, 5);
    EXPECT_EQ(s_up_nrects, 3);
    up_add(0, 6, 9, 9); // same columns, rows touching: lengthened
    EXPECT_EQ(s_up_nrects, 3);
    EXPECT_EQ(s_up_rects[1].y1, 9);
    up_add(2, 6, 3, 7); // inside a queued one
    EXPECT_EQ(s_up_nrects, 3);
    up_add(0, 0, 30, 0); // holds the first: replaces it
    EXPECT_EQ(s_up_rects[0].x1, 30);
    EXPECT_EQ(s_up_nrects, 3);
    up_add(5, 5, 4, 5); // empty
    EXPECT_EQ(s_up_nrects, 3);

    gl_renderer_flush_cpu_uploads();
    const u64 seq = s_coh_seq;
    for (int i = 0; i < 16; i++)
        up_add(i * 40, 100, i * 40 + 10, 100 + i);
    ASSERT_EQ(s_up_nrects, 16);
    up_add(900, 300, 901, 301); // the 17th: the first 16 are uploaded now
    EXPECT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 900);
    EXPECT_EQ(s_coh_seq - seq, 16u);

    gl_renderer_flush_cpu_uploads();
    up_add_transfer(1000, 500, 64, 64);
    ASSERT_EQ(s_up_nrects, 4);
    const GlRect want[4] = {
        {1000, 500, 1023, 511, 1}, {0, 500, 39, 511, 1}, {1000, 0, 1023, 51, 1}, {0, 0, 39, 51, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s_up_rects[i].x0, want[i].x0) << i;
        EXPECT_EQ(s_up_rects[i].y0, want[i].y0) << i;
        EXPECT_EQ(s_up_rects[i].x1, want[i].x1) << i;
        EXPECT_EQ(s_up_rects[i].y1, want[i].y1) << i;
    }
    gl_renderer_flush_cpu_uploads();
    up_add_transfer(5, 5, 0, 3);
    up_add_transfer(-1, 0, 1, 1); // x & 1023 = 1023
    ASSERT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 1023);
}

TEST_F(GlCoherence, FullQueueWithoutRendererCollapses)
{
    s_up_nrects = 0;
    for (int i = 0; i < 17; i++)
        up_add(i * 40, 100, i * 40 + 10, 100 + i);
    ASSERT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 0);
    EXPECT_EQ(s_up_rects[0].y0, 100);
    EXPECT_EQ(s_up_rects[0].x1, 16 * 40 + 10);
    EXPECT_EQ(s_up_rects[0].y1, 116);
    s_up_nrects = 0;
}

// A 24-bit 320 x 240 display at (0, 256) set through the GPU core's display registers.
void show_depth24(bool on)
{
    gpu_write_gp1(0x03000000);                      // display on
    gpu_write_gp1(0x05000000 | 256u << 10);         // display start (0, 256)
    gpu_write_gp1(0x06000000 | 0x260 | 0xC60u << 12); // standard horizontal range
    gpu_write_gp1(0x07000000 | 16 | 256u << 10);    // 240 lines
    gpu_write_gp1(0x08000001 | (on ? 0x10 : 0));    // 320 wide, 24-bit when on
}

TEST_F(GlCoherence, Depth24MovieFramesStayInTheCpuImage)
{
    ASSERT_EQ(start(2), 1);
    gl_renderer_flush_cpu_uploads();
    show_depth24(true);
    ASSERT_TRUE(gpu_display_is_depth24());
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.width, 320);
    ASSERT_EQ(d.height, 240);
    const GlRect band = depth24_band();
    EXPECT_EQ(band.x0, 0);
    EXPECT_EQ(band.y0, 256);
    EXPECT_EQ(band.x1, 479);
    EXPECT_EQ(band.y1, 495);
    std::vector<u16> frame(480 * 240);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = u16(i * 13 + 5);
    glb_vram_transfer_in(0, 256, 480, 240, frame.data()); // a frame: not queued
    EXPECT_TRUE(s_depth24_skip_up);
    EXPECT_EQ(s_up_nrects, 0);
    EXPECT_TRUE(s_d24_skip_fb.valid);
    const u16 small[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    glb_vram_transfer_in(600, 10, 4, 4, small); // not frame-like: queued
    EXPECT_EQ(s_up_nrects, 1);
    EXPECT_EQ(s_up_rects[0].x0, 600);
    // Back to 15-bit: the band holds the transferred words in every form.
    show_depth24(false);
    std::vector<u16> got(480 * 240);
    glb_vram_transfer_out(0, 256, 480, 240, got.data());
    EXPECT_EQ(got, frame);
    EXPECT_FALSE(s_depth24_skip_up);
    EXPECT_FALSE(s_d24_skip_fb.valid);
    ASSERT_EQ(gl_renderer_fbo_peek(0, 256, 480, 240, got.data()), 1);
    EXPECT_EQ(got, frame);
    EXPECT_EQ(vram_differences(), 0);
}

TEST_F(GlCoherence, Depth24EnteringKeepsQueuedWrites)
{
    ASSERT_EQ(start(1), 1);
    gl_renderer_flush_cpu_uploads();
    glb_vram_write(700, 20, 0x7FFF); // queued before the movie starts
    show_depth24(true);
    const u16 word = 0x1234;
    glb_vram_write(701, 20, word); // the 24-bit mode starts here
    show_depth24(false);
    u16 got[2] = {};
    ASSERT_EQ(gl_renderer_fbo_peek(700, 20, 2, 1, got), 1);
    EXPECT_EQ(got[0], 0x7FFF);
    EXPECT_EQ(got[1], word);
}

TEST_F(GlCoherence, RefusedReadsWriteNothing)
{
    ASSERT_EQ(start(2), 1);
    struct Rect {
        int x, y, w, h;
    };
    const Rect bad[] = {{1, 0, 1024, 1}, {1000, 0, 25, 1}, {0, 500, 1, 13}, {-1, 0, 4, 4}, {0, -1, 4, 4},
                        {0, 0, 0, 4},    {0, 0, 4, 0},     {0, 0, -4, 4}};
    std::vector<u16> words(2048, 0xAAAA);
    std::vector<u32> pixels(64 * 1024, 0xAAAAAAAAu);
    for (const Rect& r : bad) {
        EXPECT_EQ(gl_renderer_fbo_peek(r.x, r.y, r.w, r.h, words.data()), 0) << r.x << "," << r.y;
        EXPECT_EQ(gl_read_display_argb(r.x, r.y, r.w, r.h, pixels.data(), 4096, int(pixels.size()), nullptr, nullptr),
                  0)
            << r.x << "," << r.y;
    }
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 4, 4, nullptr), 0);
    // Scale 2: a 10 x 4 read is 20 x 8 pixels.
    struct Buffer {
        int stride, capacity;
    };
    const Buffer bad_buffers[] = {{80, 159}, {78, 160}, {82, 200}, {76, 1000}, {120, 30 * 7 + 19}, {0, 1000}};
    for (const Buffer& b : bad_buffers)
        EXPECT_EQ(gl_read_display_argb(0, 0, 10, 4, pixels.data(), b.stride, b.capacity, nullptr, nullptr), 0)
            << b.stride << " " << b.capacity;
    EXPECT_EQ(gl_read_display_argb(0, 0, 10, 4, nullptr, 80, 160, nullptr, nullptr), 0);
    for (u16 w : words)
        ASSERT_EQ(w, 0xAAAA);
    for (u32 p : pixels)
        ASSERT_EQ(p, 0xAAAAAAAAu);
    // The accepted edges: a capacity that just reaches the last row's end.
    for (int i = 0; i < 1024 * 512; i++)
        vram_[i] = u16(0x8000 | i);
    gl_renderer_restage_vram_after_savestate();
    int w = 0, h = 0;
    EXPECT_EQ(gl_read_display_argb(1014, 508, 10, 4, pixels.data(), 120, 30 * 7 + 20, &w, &h), 160);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 8);
    const u16 p = vram_[509 * 1024 + 1015];
    const u32 want = 0xFF000000u | u32((p & 31) << 3) << 16 | u32(((p >> 5) & 31) << 3) << 8 | u32(((p >> 10) & 31) << 3);
    EXPECT_EQ(pixels[2 * 30 + 2], want);
    EXPECT_EQ(pixels[20], 0xAAAAAAAAu); // past the row, inside the stride: untouched
    std::vector<u16> edge(10 * 4);
    EXPECT_EQ(gl_renderer_fbo_peek(1014, 508, 10, 4, edge.data()), 1);
    EXPECT_EQ(edge[10 + 1], vram_[509 * 1024 + 1015]);
}

// A readback at scale 1 packs on the CPU. Its words, in the CPU image and on the raw surface,
// are the pack shader's for every byte of every channel and alpha on both sides of one half.
// A CPU rectangle that reaches past the packed one still reads the raw words there.
TEST_F(GlCoherence, TheReadbackPacksAsTheShaderDoes)
{
    ASSERT_EQ(start(1), 1);
    const int x0 = 100, y0 = 50, w = 256, h = 8; // row j: channel j % 4 runs 0..255
    std::vector<u8> bytes(size_t(w) * h * 4);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            u8* px = &bytes[(size_t(j) * w + size_t(i)) * 4];
            px[0] = u8(i * 37 + j);
            px[1] = u8(i * 11 + 3 * j);
            px[2] = u8(255 - i);
            px[3] = j < 4 ? u8(i) : (i & 1 ? 127 : 128);
            px[j % 4] = u8(i);
        }
    const u16 beyond = 0x5A5A; // raw words right of the packed rectangle, not in the CPU image
    auto run = [&](int shader, int extra, std::vector<u16>* cpu, std::vector<u16>* raw) {
        for (int i = 0; i < 1024 * 512; i++)
            vram_[i] = u16(i * 13);
        gl_renderer_restage_vram_after_savestate();
        s_pack_dirty.valid = s_cpu_dirty.valid = 0; // the test's rectangles only
        const std::vector<u16> column(h, beyond);
        glBindTexture(GL_TEXTURE_2D, s_raw_tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0 + w, y0, 1, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, column.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0 - 1, y0, 1, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, column.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, s_hr_tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        rect_add(&s_pack_dirty, x0, y0, x0 + w - 1, y0 + h - 1);
        rect_add(&s_cpu_dirty, x0, y0, x0 + w - 1 + extra, y0 + h - 1);
        s_gpu_dirty = 1;
        g_gl_test_pack_shader = shader;
        gl_renderer_sync_cpu();
        g_gl_test_pack_shader = 0;
        EXPECT_FALSE(s_gpu_dirty);
        EXPECT_FALSE(s_pack_dirty.valid);
        cpu->clear();
        for (int j = 0; j < h; j++)
            cpu->insert(cpu->end(), vram_ + (y0 + j) * 1024 + x0 - 1, vram_ + (y0 + j) * 1024 + x0 + w + 1);
        raw->assign(size_t(w + 2) * h, 0);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 2);
        glReadPixels(x0 - 1, y0, w + 2, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw->data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    };
    std::vector<u16> cpu_shader, raw_shader;
    run(1, 1, &cpu_shader, &raw_shader);
    for (int extra = 0; extra <= 1; extra++) {
        std::vector<u16> cpu, raw;
        run(0, extra, &cpu, &raw);
        EXPECT_EQ(raw, raw_shader) << "extra column " << extra;
        for (int j = 0; j < h; j++) {
            const size_t row = size_t(j) * (w + 2);
            for (int i = 0; i <= w; i++)
                ASSERT_EQ(cpu[row + 1 + size_t(i)], i < w || extra ? raw_shader[row + 1 + size_t(i)]
                                                                  : u16((y0 + j) * 1024 * 13 + (x0 + w) * 13))
                    << i << "," << j << " extra " << extra;
            EXPECT_EQ(cpu[row], u16((y0 + j) * 1024 * 13 + (x0 - 1) * 13)); // left of both: kept
        }
    }
    EXPECT_EQ(raw_shader[1], u16(31 << 10));                                // blue 255
    EXPECT_EQ(raw_shader[1 + 255], u16(0x8000 | 31 | 30 << 5));               // red 255, green 245
    EXPECT_EQ(raw_shader[4 * (w + 2) + 1], u16(0x8000 | 1 << 5 | 31 << 10)); // green 12, alpha 128
    EXPECT_EQ(raw_shader[4 * (w + 2) + 2] & 0x8000, 0);                     // alpha 127
    EXPECT_EQ(raw_shader[w + 1], beyond);
}

} // namespace
