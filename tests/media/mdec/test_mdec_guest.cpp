// Movies decoded by a translated guest program (tests/guest/mdec_movie.c): our encoder's
// streams of test pictures, with their tables, fed by DMA channel 0 or the command register
// and read by DMA channel 1 or the data register into VRAM, at 24-bit, 15-bit (signed, bit
// 15), 8-bit and 4-bit. VRAM must hold exactly what the numpy model decodes, and where the
// quantiser is fine the picture must lie within its quantisation loss of the source.
#include <cmath>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/media/mdec/mdec_test_util.h"
#include "tests/support/guest_runner.h"

namespace {

class MdecGuest : public DispatchTest, public ::testing::WithParamInterface<MdecCase> {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        gr_set_backend(0);
        gpu_init();
    }
};

// The picture from the output bytes: units in columns, each unit's pixels row by row, as
// 8-bit samples (RGB for colour).
std::vector<double> picture(const std::vector<u8>& out, const nlohmann::json& c)
{
    const int w = c["width"], h = c["height"], depth = c["depth"];
    const bool sgn = c["signed"].get<int>() != 0;
    const int size = depth >= 2 ? 16 : 8, per = h / size, ch = depth >= 2 ? 3 : 1;
    const int unit_bytes = depth == 2 ? 768 : depth == 3 ? 512 : depth == 1 ? 64 : 32;
    std::vector<double> img(size_t(w) * h * ch);
    for (int u = 0; u < (w / size) * (h / size); u++) {
        const u8* b = &out[size_t(u) * unit_bytes];
        const int x0 = (u / per) * size, y0 = (u % per) * size;
        for (int i = 0; i < size * size; i++) {
            double px[3];
            if (depth == 2) {
                for (int k = 0; k < 3; k++)
                    px[k] = b[3 * i + k] ^ (sgn ? 0x80 : 0);
            } else if (depth == 3) {
                const u16 v = u16(b[2 * i] | b[2 * i + 1] << 8) ^ (sgn ? 0x4210 : 0);
                for (int k = 0; k < 3; k++)
                    px[k] = 8 * ((v >> (5 * k)) & 31);
            } else if (depth == 1) {
                px[0] = b[i] ^ (sgn ? 0x80 : 0);
            } else {
                const int nib = ((b[i / 2] >> (4 * (i & 1))) & 15) ^ (sgn ? 8 : 0);
                px[0] = 16 * nib + 8;
            }
            const size_t at = (size_t(y0 + i / size) * w + x0 + i % size) * ch;
            for (int k = 0; k < ch; k++)
                img[at + k] = px[k];
        }
    }
    return img;
}

TEST_P(MdecGuest, VramHoldsTheModelsDecode)
{
    const nlohmann::json& c = GetParam().c;
    const std::vector<u8> job = mdec_fixture_bytes(GetParam().name + ".job");
    const std::vector<u8> want = mdec_fixture_bytes(GetParam().name + ".out");
    ASSERT_LT(job.size(), 0x80000u);
    for (size_t i = 0; i + 4 <= job.size(); i += 4)
        write_ram_word(0x100000 + u32(i), u32(job[i] | job[i + 1] << 8 | job[i + 2] << 16 | u32(job[i + 3]) << 24));
    const GuestRun& r = run_guest("mdec_movie", &guest_mdec_movie::k_psx_game_tables);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // Read the units back out of VRAM in the order the program placed them.
    const u32* head = reinterpret_cast<const u32*>(job.data());
    const u32 unit_w = head[3], unit_h = head[4], per = head[5], units = head[8];
    const u16* vram = gpu_get_vram();
    std::vector<u8> got;
    for (u32 u = 0; u < units; u++)
        for (u32 y = 0; y < unit_h; y++)
            for (u32 x = 0; x < unit_w; x++) {
                const u16 v = vram[((u % per) * unit_h + y) * 1024 + (u / per) * unit_w + x];
                got.push_back(u8(v));
                got.push_back(u8(v >> 8));
            }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "VRAM differs from the model's decode";

    MdecDebugState st;
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.units_decoded, units);
    EXPECT_EQ(st.result_code, c["result"].get<u32>());
    EXPECT_EQ(st.out_words_read, want.size() / 4);
    if (head[0] & 1) {
        EXPECT_EQ(st.dma_in_words, head[1]) << "every input word came by DMA";
    }
    if (!c["psnr"].get<bool>())
        return;
    const std::vector<u8> src = mdec_fixture_bytes(GetParam().name + ".src");
    const std::vector<double> img = picture(got, c);
    ASSERT_EQ(src.size(), img.size());
    double err = 0;
    for (size_t i = 0; i < img.size(); i++)
        err += (img[i] - src[i]) * (img[i] - src[i]);
    const double psnr = 10 * std::log10(255.0 * 255.0 * double(img.size()) / err);
    EXPECT_GE(psnr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, MdecGuest, ::testing::ValuesIn(mdec_cases(mdec_fixture_json("cases.json")["jobs"])),
    [](const auto& info) { return info.param.name; });

} // namespace
