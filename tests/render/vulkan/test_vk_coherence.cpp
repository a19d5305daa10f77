// The coherence of the CPU copy and the GPU images on lavapipe: Python-made fills, pixel
// writes and transfers (some wrapping at the edges) at scales 1, 2 and 4 read back exactly
// from the GPU and found in the raw mirror after a pack; the upload and pack formulas with
// the mask bit in alpha and stencil against a numpy model; the upload queue's merges, its
// 65th rectangle and the wrapped pieces of a transfer; the 24-bit band; netplay reads; a
// staging failure that loses nothing; the re-upload after a loaded state.
#include <cstring>
#include <iterator>
#include <vector>

#include "netplay/session/netplay.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_upload.h"
#include "tests/render/gl/coherence_ops.h"
#include "tests/render/vulkan/vk_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using VkCoherence = VkTest;

// How many words differ, the first described in *first.
long differences(const std::vector<u16>& got, const std::vector<u16>& want, std::string* first)
{
    long bad = 0;
    for (size_t i = 0; i < want.size(); i++)
        if (got[i] != want[i] && !bad++) {
            char line[96];
            std::snprintf(
                line, sizeof line, "first at (%zu, %zu): got %04x, want %04x", i % 1024, i / 1024, got[i], want[i]);
            *first = line;
        }
    return bad;
}

std::vector<u16> cpu_copy(const u16* vram) { return std::vector<u16>(vram, vram + 1024 * 512); }

TEST_F(VkCoherence, PythonWritesReachBothGpuCopiesAtEveryScale)
{
    const VramScript ops = coherence_ops_script(true);
    ASSERT_GT(ops.ops.size(), 50u);
    for (int scale : { 1, 2, 4 }) {
        ASSERT_EQ(start(scale), 1);
        std::memcpy(vram_, ops.base.data(), 1024 * 512 * 2);
        vk_core_restage_vram();
        for (const VramOp& op : ops.ops) {
            if (op.kind == 1)
                vk_vram_transfer_in(int(op.x), int(op.y), int(op.w), int(op.h), op.words.data());
            else if (op.kind == 2)
                vk_vram_write(int(op.x), int(op.y), op.words[0]);
            else
                vk_fill_rect(int(op.x), int(op.y), int(op.w), int(op.h), op.words[0]);
        }
        std::string first;
        ASSERT_EQ(differences(cpu_copy(vram_), ops.final, &first), 0) << "the CPU writes themselves: " << first;
        vk_flush_cpu_upload();
        // What the read-back brings must come from the GPU: the CPU copy is spoilt first.
        for (int i = 0; i < 1024 * 512; i++)
            vram_[i] = u16(i * 7 + 1);
        ASSERT_EQ(s_gpu_newer, 1);
        vk_ensure_cpu();
        EXPECT_EQ(s_gpu_newer, 0);
        EXPECT_EQ(differences(cpu_copy(vram_), ops.final, &first), 0) << "scale " << scale << ", read back: " << first;
        force_pack();
        EXPECT_EQ(differences(raw_mirror(), ops.final, &first), 0) << "scale " << scale << ", raw mirror: " << first;
        vk_core_shutdown();
    }
}

std::vector<u32> run_model(
    const std::vector<std::string>& args, const std::vector<u8>& in, size_t out_words, size_t word_bytes)
{
    const std::string in_path = testing::TempDir() + "/vk_formula_in.bin";
    const std::string out_path = testing::TempDir() + "/vk_formula_out.bin";
    write_file(in_path, in);
    std::vector<std::string> argv = { k_vk_python, vk_script("vk_formulas.py") };
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(in_path);
    argv.push_back(out_path);
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<u8> bytes = read_file_bytes(out_path);
    EXPECT_EQ(bytes.size(), out_words * word_bytes);
    std::vector<u32> out(out_words);
    for (size_t i = 0; i < out_words && (i + 1) * word_bytes <= bytes.size(); i++) {
        u32 v = 0;
        std::memcpy(&v, &bytes[i * word_bytes], word_bytes);
        out[i] = v;
    }
    return out;
}

TEST_F(VkCoherence, UploadAndPackFormulasAgreeWithNumpyModel)
{
    // Every 16-bit word once, in rows 0 to 63.
    std::vector<u16> words(65536);
    for (size_t i = 0; i < words.size(); i++)
        words[i] = u16(i);
    std::vector<u8> word_bytes(words.size() * 2);
    std::memcpy(word_bytes.data(), words.data(), word_bytes.size());
    const std::vector<u32> rgba = run_model({ "upload" }, word_bytes, words.size(), 4);
    for (int scale : { 1, 2, 4 }) {
        ASSERT_EQ(start(scale), 1);
        vk_vram_transfer_in(0, 0, 1024, 64, words.data());
        const std::vector<u32> img = scaled_image();
        const size_t row = 1024u * size_t(scale);
        long bad = 0;
        for (size_t i = 0; i < words.size(); i++)
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++) {
                    const size_t at
                        = ((i / 1024) * size_t(scale) + size_t(dy)) * row + (i % 1024) * size_t(scale) + size_t(dx);
                    if (img[at] != rgba[i] && !bad++)
                        ADD_FAILURE() << "scale " << scale << ": word " << std::hex << i << " lands as " << img[at]
                                      << ", the model gives " << rgba[i];
                }
        EXPECT_EQ(bad, 0);

        // The stencil holds the mask bits: a mask-checked quad leaves exactly the words
        // with bit 15.
        s_vk_state.mask_check = 1;
        geo_quad(0, 0, 1024, 64, 0.0f, 0.0f, 1.0f);
        vk_ensure_cpu();
        bad = 0;
        for (size_t i = 0; i < words.size(); i++) {
            const u16 want = (words[i] & 0x8000) ? words[i] : 0x7C00;
            if (vram_[i] != want && !bad++)
                ADD_FAILURE() << "scale " << scale << ": mask-checked quad over " << std::hex << words[i] << " gives "
                              << vram_[i];
        }
        EXPECT_EQ(bad, 0);
        s_vk_state.mask_check = 0;

        // Any bytes in the scaled image pack by the model's rule (top-left sample of each block).
        std::vector<u32> pixels(row * 512u * size_t(scale));
        u32 seed = 12345u + u32(scale);
        for (u32& p : pixels) {
            seed = seed * 1664525u + 1013904223u;
            p = seed;
        }
        write_scaled_image(pixels);
        force_pack();
        std::vector<u8> pixel_bytes(pixels.size() * 4);
        std::memcpy(pixel_bytes.data(), pixels.data(), pixel_bytes.size());
        const std::vector<u32> packed = run_model({ "pack", std::to_string(scale) }, pixel_bytes, 1024 * 512, 2);
        const std::vector<u16> raw = raw_mirror();
        bad = 0;
        for (size_t i = 0; i < raw.size(); i++)
            if (raw[i] != packed[i] && !bad++)
                ADD_FAILURE() << "scale " << scale << ": pixel (" << i % 1024 << ", " << i / 1024 << ") packs to "
                              << std::hex << raw[i] << ", the model gives " << packed[i];
        EXPECT_EQ(bad, 0);
        vk_core_shutdown();
    }
}

// ---- The upload queue ----------------------------------------------------------------------------

struct R {
    int x0, y0, x1, y1;
};
std::vector<R> queued(void)
{
    std::vector<R> out;
    for (int i = 0; i < s_up_n; i++)
        out.push_back({ s_up_q[i].x0, s_up_q[i].y0, s_up_q[i].x1, s_up_q[i].y1 });
    return out;
}
bool operator==(const R& a, const R& b) { return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1; }
std::ostream& operator<<(std::ostream& o, const R& r)
{
    return o << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
}

TEST(VkQueue, MergesClampsAndSplitsTransfers)
{
    struct Case {
        const char* what;
        std::vector<R> adds; // inclusive rectangles queued in turn
        std::vector<R> transfer; // or one transfer (x, y, w, h)
        std::vector<R> want;
    };
    const Case cases[] = {
        { "same rows touching", { { 0, 0, 9, 9 }, { 10, 0, 19, 9 } }, {}, { { 0, 0, 19, 9 } } },
        { "same rows touching, right first", { { 10, 0, 19, 9 }, { 0, 0, 9, 9 } }, {}, { { 0, 0, 19, 9 } } },
        { "same rows with a gap column, right first", { { 10, 0, 19, 9 }, { 0, 0, 8, 9 } }, {},
            { { 10, 0, 19, 9 }, { 0, 0, 8, 9 } } },
        { "same columns with a gap row", { { 0, 0, 9, 9 }, { 0, 11, 9, 20 } }, {},
            { { 0, 0, 9, 9 }, { 0, 11, 9, 20 } } },
        { "same columns with a gap row, lower first", { { 0, 11, 9, 20 }, { 0, 0, 9, 9 } }, {},
            { { 0, 11, 9, 20 }, { 0, 0, 9, 9 } } },
        { "same columns touching", { { 0, 0, 9, 9 }, { 0, 10, 9, 20 } }, {}, { { 0, 0, 9, 20 } } },
        { "same columns touching, lower first", { { 0, 10, 9, 20 }, { 0, 0, 9, 9 } }, {}, { { 0, 0, 9, 20 } } },
        { "overlapping rows", { { 5, 3, 20, 8 }, { 0, 3, 9, 8 } }, {}, { { 0, 3, 20, 8 } } },
        { "inside a queued one", { { 0, 0, 99, 99 }, { 10, 10, 20, 20 } }, {}, { { 0, 0, 99, 99 } } },
        { "inside a queued one, its left and top edges shared", { { 10, 10, 20, 20 }, { 10, 10, 15, 15 } }, {},
            { { 10, 10, 20, 20 } } },
        { "a queued one inside", { { 10, 10, 20, 20 }, { 0, 0, 99, 99 } }, {}, { { 0, 0, 99, 99 } } },
        { "a queued one inside, left and top edges shared", { { 10, 10, 20, 20 }, { 10, 10, 99, 99 } }, {},
            { { 10, 10, 99, 99 } } },
        { "a queued one inside, right and bottom edges shared", { { 10, 10, 20, 20 }, { 0, 0, 20, 20 } }, {},
            { { 0, 0, 20, 20 } } },
        { "first match wins", { { 0, 0, 9, 9 }, { 20, 0, 29, 9 }, { 10, 0, 19, 9 } }, {},
            { { 0, 0, 19, 9 }, { 20, 0, 29, 9 } } },
        { "different rows not merged", { { 0, 0, 9, 9 }, { 10, 1, 19, 9 } }, {}, { { 0, 0, 9, 9 }, { 10, 1, 19, 9 } } },
        { "clamped to VRAM", { { 1000, 500, 2000, 900 } }, {}, { { 1000, 500, 1023, 511 } } },
        { "empty ignored", { { 5, 5, 4, 9 }, { 5, 5, 9, 4 } }, {}, {} },
        { "transfer past the right edge", {}, { { 1000, 7, 48, 3 } }, { { 1000, 7, 1023, 9 }, { 0, 7, 23, 9 } } },
        { "transfer past the bottom", {}, { { 3, 509, 17, 6 } }, { { 3, 509, 19, 511 }, { 3, 0, 19, 2 } } },
        { "transfer past both", {}, { { 1020, 510, 8, 4 } },
            { { 1020, 510, 1023, 511 }, { 0, 510, 3, 511 }, { 1020, 0, 1023, 1 }, { 0, 0, 3, 1 } } },
        { "transfer coordinates wrap", {}, { { 1024 + 5, 512 + 6, 2, 2 } }, { { 5, 6, 6, 7 } } },
        // Limited to 1024 columns, the wrapped pieces touch the main ones and merge with them.
        { "transfer limited to VRAM", {}, { { 10, 20, 5000, 900 } }, { { 0, 20, 1023, 511 }, { 0, 0, 1023, 19 } } },
        { "empty transfer", {}, { { 10, 20, 0, 5 } }, {} },
    };
    for (const Case& c : cases) {
        s_up_n = 0;
        for (const R& r : c.adds)
            vk_up_add(r.x0, r.y0, r.x1, r.y1);
        for (const R& t : c.transfer)
            vk_up_add_transfer(t.x0, t.y0, t.x1, t.y1);
        EXPECT_EQ(queued(), c.want) << c.what;
    }
    // Before start-up a 65th rectangle joins all into one.
    s_up_n = 0;
    for (int i = 0; i < 65; i++)
        vk_up_add(i * 4, i, i * 4, i);
    EXPECT_EQ(queued(), std::vector<R>({ { 0, 0, 256, 64 } }));
    s_up_n = 0;
}

TEST_F(VkCoherence, SixtyFifthRectangleUploadsTheFirstSixtyFour)
{
    ASSERT_EQ(start(1), 1);
    vk_flush_cpu_upload();
    const u32 uploads = s_perf_cur.upload;
    for (int i = 0; i < 64; i++)
        vk_vram_write(i * 2, 3, u16(0x100 + i));
    EXPECT_EQ(s_up_n, 64);
    EXPECT_EQ(s_perf_cur.upload, uploads);
    vk_vram_write(200, 3, 0x7777);
    EXPECT_EQ(s_perf_cur.upload, uploads + 1);
    EXPECT_EQ(queued(), std::vector<R>({ { 200, 3, 200, 3 } }));
    // The 64 are on the GPU already: the raw mirror has them before the 65th is uploaded.
    const std::vector<u16> raw = raw_mirror();
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(raw[3 * 1024 + i * 2], 0x100 + i);
    EXPECT_EQ(s_up_n, 0);
    EXPECT_EQ(raw[3 * 1024 + 200], 0x7777);
}

// A 320 x 240 display at (0, 0) through the GPU core's display registers, 24-bit when on.
void show_display(bool depth24)
{
    gpu_write_gp1(0x03000000); // display on
    gpu_write_gp1(0x05000000); // display start (0, 0)
    gpu_write_gp1(0x06000000 | 0x260 | 0xC60u << 12); // standard horizontal range
    gpu_write_gp1(0x07000000 | 16 | 256u << 10); // 240 lines
    gpu_write_gp1(0x08000001 | (depth24 ? 0x10 : 0)); // 320 wide
}

TEST_F(VkCoherence, Depth24BandKeepsPicturesOffTheGpuAndBringsThemBack)
{
    ASSERT_EQ(start(1), 1);
    vk_flush_cpu_upload();
    vk_vram_write(700, 20, 0x7FFF); // queued before the movie starts
    show_display(true);
    ASSERT_TRUE(gpu_display_is_depth24());
    std::vector<u16> frame(480 * 240);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = u16(i * 13 + 5);
    vk_vram_transfer_in(0, 0, 480, 240, frame.data()); // the band's picture: not queued
    EXPECT_EQ(s_d24, 1);
    EXPECT_EQ(s_up_n, 0);
    std::vector<u16> raw = raw_mirror();
    EXPECT_EQ(raw[20 * 1024 + 700], 0x7FFF) << "a write queued before the switch reached the GPU";
    EXPECT_NE(raw[1], frame[1]);

    const std::vector<u16> small(16 * 16, 0x1234);
    vk_vram_transfer_in(0, 0, 16, 16, small.data());
    EXPECT_EQ(queued(), std::vector<R>({ { 0, 0, 15, 15 } }));
    vk_flush_cpu_upload();
    std::vector<u16> whole(1024 * 512);
    for (size_t i = 0; i < whole.size(); i++)
        whole[i] = u16(i * 3);
    vk_vram_transfer_in(0, 0, 1024, 512, whole.data());
    EXPECT_EQ(queued(), std::vector<R>({ { 0, 0, 1023, 511 } }));
    vk_flush_cpu_upload();
    vk_vram_transfer_in(0, 0, 480, 240, frame.data());
    EXPECT_EQ(s_up_n, 0);

    // Leaving the mode puts the last picture on the GPU, so a read-back keeps it.
    show_display(false);
    vk_vram_write(900, 500, 0x0421);
    vk_flush_cpu_upload();
    s_gpu_newer = 1;
    vk_ensure_cpu();
    for (int y = 0; y < 240; y++)
        ASSERT_EQ(std::memcmp(vram_ + y * 1024, frame.data() + y * 480, 480 * 2), 0) << "row " << y;
    EXPECT_EQ(vram_[500 * 1024 + 900], 0x0421);
    EXPECT_EQ(s_d24, 0);
}

// The band of a 320 x 240 24-bit display at (0, 0) is 480 columns by 240 rows: what is kept
// off the GPU there, by the size, position and shape of the transfer.
TEST(VkDepth24, BandEdges)
{
    gpu_init();
    show_display(true);
    struct Case {
        int x, y, w, h, skipped;
    };
    const Case cases[] = {
        { 0, 0, 480, 240, 1 }, // the band's picture
        { 0, 0, 256, 256, 0 }, // neither wider nor taller than 256
        { 0, 0, 257, 240, 1 }, // more than half the band
        { 400, 0, 300, 240, 1 }, // starts inside the band's last third
        { 480, 0, 300, 240, 0 }, // starts right of the band
        { 0, 240, 480, 240, 0 }, // below it
        { 0, 0, 400, 100, 0 }, // neither its shape nor half its area
        { 0, 0, 1024, 512, 0 }, // all of VRAM is always uploaded
    };
    for (const Case& c : cases)
        EXPECT_EQ(vk_depth24_skips(c.x, c.y, c.w, c.h), c.skipped)
            << c.w << " x " << c.h << " at (" << c.x << ", " << c.y << ")";
}

// The band is 1.5 words per pixel rounded up, at least 8 columns, at least one row.
TEST(VkDepth24, BandWidths)
{
    const struct {
        int width, height, columns, rows;
    } cases[] = { { 0, 0, 8, 1 }, { 4, 1, 8, 1 }, { 5, 2, 8, 2 }, { 6, 240, 9, 240 }, { 7, 240, 11, 240 },
        { 320, 240, 480, 240 } };
    for (const auto& c : cases) {
        GpuDisplayInfo d{};
        d.vram_x = 1030; // taken modulo 1024
        d.vram_y = 3;
        d.width = c.width;
        d.height = c.height;
        const GpuBounds b = gpu_depth24_band(d);
        EXPECT_EQ(b.x0, 6) << c.width;
        EXPECT_EQ(b.x1 - b.x0 + 1, c.columns) << c.width;
        EXPECT_EQ(b.y1 - b.y0 + 1, c.rows) << c.height;
    }
}

// The pack's work groups are 8 x 8: a rectangle of 8k + 1 columns or rows needs k + 1 of them.
TEST_F(VkCoherence, PackGroupsReachTheLastColumnAndRow)
{
    ASSERT_EQ(start(1), 1);
    const std::vector<u16> before = raw_mirror();
    write_scaled_image(std::vector<u32>(1024 * 512, 0xFF00FF00u));
    const int sizes[] = { 1, 8, 9, 16, 17 };
    for (size_t k = 0; k < std::size(sizes); k++) {
        const int n = sizes[k], x0 = 40 * int(k) + 3, y0 = 30 * int(k) + 5;
        SCOPED_TRACE(n);
        s_pack_rect = { 1, x0, y0, x0 + n - 1, y0 + n - 1 };
        vk_pack_flush();
        const std::vector<u16> raw = raw_mirror();
        const u16 packed = raw[size_t(y0) * 1024 + size_t(x0)];
        ASSERT_NE(packed, before[size_t(y0) * 1024 + size_t(x0)]);
        EXPECT_EQ(raw[size_t(y0) * 1024 + size_t(x0 + n - 1)], packed) << "the last column";
        EXPECT_EQ(raw[size_t(y0 + n - 1) * 1024 + size_t(x0)], packed) << "the last row";
        EXPECT_EQ(raw[size_t(y0 + n - 1) * 1024 + size_t(x0 + n - 1)], packed);
    }
}

TEST_F(VkCoherence, Depth24SecondMovieDoesNotBringBackTheFirst)
{
    ASSERT_EQ(start(1), 1);
    std::vector<u16> frame(480 * 240, 0x1111);
    show_display(true);
    vk_vram_transfer_in(0, 0, 480, 240, frame.data()); // kept off the GPU
    show_display(false);
    vk_vram_write(900, 500, 0x0421); // leaving: the picture goes to the GPU
    geo_quad(0, 0, 16, 16, 1.0f, 0.0f, 0.0f); // then the GPU draws over it
    flush_geometry();
    show_display(true);
    vk_vram_write(900, 501, 0x0421); // a second movie starts, keeps nothing off the GPU
    show_display(false);
    vk_vram_write(900, 502, 0x0421); // and ends
    EXPECT_EQ(vk_vram_read(5, 5), 0x001F) << "the first movie's picture uploaded again over the drawing";
    EXPECT_EQ(vk_vram_read(100, 100), 0x1111);
}

TEST_F(VkCoherence, ReadsReturnGpuPixelsExceptDuringNetplay)
{
    ASSERT_EQ(start(2), 1);
    vk_fill_rect(0, 0, 64, 64, 0x1234);
    geo_quad(4, 4, 8, 8, 1.0f, 0.0f, 0.0f);
    g_psx_netplay_on = 1;
    EXPECT_EQ(vk_vram_read(5, 5), 0x1234) << "a match reads the CPU copy";
    EXPECT_EQ(s_gpu_newer, 0);
    g_psx_netplay_on = 0;
    EXPECT_EQ(vk_vram_read(5, 5), 0x1234) << "nothing newer on the GPU since the match's read";
    geo_quad(4, 4, 8, 8, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(vk_vram_read(5, 5), 0x001F);
    EXPECT_EQ(vk_vram_read(9, 5), 0x1234);
    u16 out[4] = {};
    geo_quad(10, 10, 12, 11, 0.0f, 1.0f, 0.0f);
    vk_vram_transfer_out(9, 10, 4, 1, out);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], 0x03E0);
    EXPECT_EQ(out[2], 0x03E0);
    EXPECT_EQ(out[3], 0x1234);
    vk_core_sync_cpu();
    EXPECT_EQ(vram_[10 * 1024 + 10], 0x03E0);
    // The read-back covers the last column and row.
    geo_quad(1020, 508, 1024, 512, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(vk_vram_read(1023, 511), 0x7C1F);
}

TEST_F(VkCoherence, StagingFailureLosesNoCpuWrite)
{
    ASSERT_EQ(start(1), 1);
    vk_flush_cpu_upload();
    geo_quad(0, 0, 32, 32, 1.0f, 1.0f, 1.0f); // GPU drawing the next read-back must keep
    flush_geometry();
    const std::vector<u16> words(8 * 8, 0x2A5A);

    // One failure: the flush synchronises, tries again and uploads.
    g_vk_test_fail_staging = 1;
    vk_vram_transfer_in(100, 100, 8, 8, words.data());
    vk_flush_cpu_upload();
    EXPECT_EQ(s_up_n, 0);
    EXPECT_EQ(g_vk_test_fail_staging, 0);
    EXPECT_EQ(raw_mirror()[100 * 1024 + 100], 0x2A5A);

    // No staging at all: the rectangle stays queued and no read-back overwrites the CPU copy.
    g_vk_test_fail_staging = -1;
    vk_vram_transfer_in(200, 100, 8, 8, words.data());
    vk_flush_cpu_upload();
    EXPECT_EQ(queued(), std::vector<R>({ { 200, 100, 207, 107 } }));
    geo_quad(300, 300, 301, 301, 0.0f, 0.0f, 1.0f);
    s_gpu_newer = 1;
    EXPECT_EQ(vk_vram_read(200, 100), 0x2A5A);
    EXPECT_EQ(s_gpu_newer, 1) << "the GPU's pixels are still to be read back";
    EXPECT_EQ(s_up_n, 1);

    // Staging again: the next read uploads, then reads everything back.
    g_vk_test_fail_staging = 0;
    EXPECT_EQ(vk_vram_read(200, 100), 0x2A5A);
    EXPECT_EQ(s_gpu_newer, 0);
    EXPECT_EQ(vram_[300 * 1024 + 300], 0x7C00);
    EXPECT_EQ(vram_[5 * 1024 + 5], 0x7FFF);
    EXPECT_EQ(vram_[107 * 1024 + 207], 0x2A5A);
}

TEST_F(VkCoherence, RestageAfterLoadedStateUploadsAllOfVram)
{
    ASSERT_EQ(start(2), 1);
    vk_vram_write(1, 1, 0x1111);
    for (int i = 0; i < 1024 * 512; i++)
        vram_[i] = u16(i ^ 0x5A5A);
    vk_core_restage_vram();
    EXPECT_EQ(s_up_n, 0);
    const std::vector<u16> raw = raw_mirror();
    std::string first;
    EXPECT_EQ(differences(raw, cpu_copy(vram_), &first), 0) << first;
    show_display(true);
    vk_core_restage_vram();
    EXPECT_EQ(s_d24, 1) << "a 24-bit display after the load";
}

} // namespace
