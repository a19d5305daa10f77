// The MDEC's decode against the numpy model of its fixed-point rules (streams.json: the
// edges of the run-length code, streams cut at every block of a macroblock, padding,
// saturating values, zero multipliers and garbage at every depth), through both intakes;
// the vector kernels against their plain definitions (the boot self-check) and against
// BT.601; the output formats' edge values, the table commands and the power-on tables.
#include <cmath>
#include <cstdlib>

#include "tests/media/mdec/mdec_test_util.h"

namespace {

class MdecStreams : public MdecTest, public ::testing::WithParamInterface<MdecCase> { };

TEST_P(MdecStreams, EqualModel)
{
    const nlohmann::json& c = GetParam().c;
    const auto stream = c["stream"].get<std::vector<u16>>();
    mdec_upload_tables(c["quant"].get<std::vector<u16>>(), c["both"].get<bool>(), c["scale"].get<std::vector<u16>>());
    std::vector<u32> words = mdec_words_of(stream);
    words.insert(words.begin(),
        mdec_decode_command(c["depth"], c["signed"].get<int>(), c["bit15"].get<int>(), u32(words.size())));
    // Alternate cases go through the DMA burst port, the rest through the register.
    const bool burst = std::hash<std::string> {}(GetParam().name) & 1;
    if (burst)
        EXPECT_EQ(mdec_dma_write_words(words.data(), u32(words.size())), words.size());
    else
        mdec_feed(words);
    MdecDebugState st;
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.units_decoded, c["units"].get<u32>());
    EXPECT_EQ(st.blocks_decoded, c["blocks"].get<u32>());
    EXPECT_EQ(st.result_code, c["result"].get<u32>());
    EXPECT_EQ(st.halfwords_consumed, c["consumed"].get<u32>());
    EXPECT_EQ(st.halfwords_at_start, stream.size());
    EXPECT_EQ(st.busy, 0u);
    std::vector<u8> want;
    const std::string hex = c["out"];
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        want.push_back(u8(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    EXPECT_EQ(mdec_drain(), want);
}

INSTANTIATE_TEST_SUITE_P(Model, MdecStreams, ::testing::ValuesIn(mdec_cases(mdec_fixture_json("streams.json"))),
    [](const auto& info) { return info.param.name; });

using MdecKernels = MdecTest;

TEST_F(MdecKernels, BootSelfCheckFindsNoDifference) { EXPECT_EQ(mdec_self_check(), nullptr); }

// 8 pixels sharing one Y, Cb and Cr.
void row_of(int y, int cb, int cr, int mode, u8 out24[24], u16 flip, u8 out15[16])
{
    s16 yy[8], cbb[4], crr[4];
    for (s16& v : yy)
        v = s16(y);
    for (int i = 0; i < 4; i++) {
        cbb[i] = s16(cb);
        crr[i] = s16(cr);
    }
    mdec_encode_row24_sse2(yy, cbb, crr, mode, out24);
    mdec_encode_row15_sse2(yy, cbb, crr, flip, out15);
}

TEST_F(MdecKernels, ColourConversionIsBt601WhereNeitherSaturates)
{
    const nlohmann::json g = mdec_fixture_json("cases.json")["bt601"];
    const std::vector<u8> ref = mdec_fixture_bytes("bt601.bin");
    const int yn = g["y_count"], cn = g["c_count"];
    ASSERT_EQ(ref.size(), size_t(yn) * cn * cn * 6);
    int compared = 0, worst = 0;
    for (int iy = 0; iy < yn; iy++)
        for (int ib = 0; ib < cn; ib++)
            for (int ir = 0; ir < cn; ir++) {
                const int y = int(g["y_first"]) + iy * int(g["y_step"]);
                const int cb = int(g["c_first"]) + ib * int(g["c_step"]);
                const int cr = int(g["c_first"]) + ir * int(g["c_step"]);
                u8 rgb[24], w15[16];
                row_of(y, cb, cr, 128, rgb, 0, w15);
                const u8* e = &ref[((size_t(iy) * cn + ib) * cn + ir) * 6];
                for (int k = 0; k < 3; k++) {
                    const int want = s16(u16(e[2 * k] | e[2 * k + 1] << 8));
                    const int got = s8(rgb[k]);
                    if (want <= -128 || want >= 127 || got == -128 || got == 127)
                        continue;
                    compared++;
                    worst = std::max(worst, std::abs(got - want));
                }
            }
    EXPECT_LE(worst, 1);
    EXPECT_GT(compared, yn * cn * cn); // most of the grid lies inside the range
}

TEST_F(MdecKernels, OutputFormatEdges)
{
    u8 rgb[24], w[16];
    // Y 127 with Cb 127: B = W(127 + 225) = W(352) = -160, clamped to -128: byte 0x00.
    row_of(127, 127, 0, 0, rgb, 0, w);
    EXPECT_EQ(rgb[2], 0x00);
    EXPECT_EQ(rgb[0], 0xFF);
    struct Case {
        int y;
        u16 flip, want;
    } cases[] = {
        { 127, 0, 0x7FFF },
        { 127, 0x4210, 0x3DEF },
        { -128, 0, 0x0000 },
        { -128, 0x4210, 0x4210 },
        { -128, 0x8000, 0x8000 },
    };
    for (const Case& c : cases) {
        row_of(c.y, 0, 0, 0, rgb, c.flip, w);
        EXPECT_EQ(u16(w[0] | w[1] << 8), c.want) << c.y << " flip " << c.flip;
    }
    row_of(-128, 0, 0, 128, rgb, 0, w);
    EXPECT_EQ(rgb[0], 0x80) << "signed bytes are the value itself";
}

using MdecCommands = MdecTest;

TEST_F(MdecCommands, QuantWithoutBit0CopiesLumaAndScaleIsKeptTransposedAndShifted)
{
    std::vector<u16> quant(64), scale(64, 0);
    for (int i = 0; i < 64; i++)
        quant[i] = u16(0x0101 * (i + 1));
    mdec_upload_tables(quant, false, std::vector<u16>(64, 0));
    EXPECT_EQ(std::memcmp(mdec.quant_luma, mdec.quant_chroma, 64), 0);
    EXPECT_EQ(mdec.quant_luma[0], 1);
    EXPECT_EQ(mdec.quant_luma[63], 32);
    scale[8 * 1 + 2] = 0x5A82; // row 1, column 2
    scale[8 * 2 + 1] = 0x8001;
    mdec_upload_tables(quant, true, scale);
    EXPECT_EQ(mdec.quant_chroma[0], 33) << "bit 0 takes the next 64 bytes";
    EXPECT_EQ(mdec.scale[8 * 2 + 1], 0x0B50);
    EXPECT_EQ(mdec.scale[8 * 1 + 2], s16(0x8001) >> 3) << "arithmetic shift toward minus infinity";
}

TEST_F(MdecCommands, FourBitHoldsTheTopNibblesOfEightBitTwoPixelsAByte)
{
    std::vector<u16> scale(64);
    for (int i = 0; i < 64; i++)
        scale[i] = u16(std::rand() & 0x3FFF); // any matrix: both depths see the same samples
    mdec_upload_tables(std::vector<u16>(64, 0x0202), true, scale);
    const std::vector<u32> blocks = { 0x00210403, 0x0C12FE00, 0xFE000405, 0x0000FE00 };
    auto decode = [&](u32 depth) {
        std::vector<u32> w = blocks;
        w.insert(w.begin(), mdec_decode_command(depth, false, false, u32(blocks.size())));
        mdec_feed(w);
        return mdec_drain();
    };
    const std::vector<u8> eight = decode(1), four = decode(0);
    ASSERT_EQ(eight.size(), 3u * 64);
    ASSERT_EQ(four.size(), 3u * 32);
    for (size_t i = 0; i < four.size(); i++)
        ASSERT_EQ(four[i], (eight[2 * i] >> 4) | (eight[2 * i + 1] & 0xF0)) << i;
}

// At power-on both quantisation tables hold 1: with only the IDCT matrix given (all 0 at
// power-on, which would flatten any block), a colour and a monochrome decode come out as with
// tables of 1 uploaded, and not as with tables of 2.
TEST_F(MdecCommands, PowerOnQuantisationTablesHoldOne)
{
    std::vector<u16> scale(64); // the orthonormal DCT matrix in 16.16 fixed point, as a stream's
    for (int k = 0; k < 8; k++)
        for (int n = 0; n < 8; n++) {
            const double a = (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * M_PI / 16);
            scale[8 * k + n] = u16(s16(std::lround(a * 65536)));
        }
    // Six blocks at quantiser scale 8, each a DC value and AC values at zig-zag positions 2, 6
    // and 63 (the last, which ends the block).
    std::vector<u32> blocks;
    for (u32 b = 0; b < 6; b++)
        blocks.insert(blocks.end(), {0x04052010u + b, 0xE0130C03u});
    auto decode = [&](u32 depth) {
        std::vector<u32> w = blocks;
        w.insert(w.begin(), mdec_decode_command(depth, false, false, u32(blocks.size())));
        mdec_feed(w);
        return mdec_drain();
    };
    mdec_write(MDEC_DATA_PORT, 0x60000000u);
    mdec_feed(mdec_words_of(scale));
    const std::vector<u8> colour = decode(2), mono = decode(1);
    ASSERT_EQ(colour.size(), 768u);
    ASSERT_EQ(mono.size(), 6u * 64);
    for (u16 q : {u16(0x0101), u16(0x0202)}) {
        mdec_upload_tables(std::vector<u16>(64, q), true, scale);
        const bool same = q == 0x0101;
        EXPECT_EQ(decode(2) == colour, same) << "colour, tables of " << (q & 0xFF);
        EXPECT_EQ(decode(1) == mono, same) << "monochrome, tables of " << (q & 0xFF);
    }
}

} // namespace
