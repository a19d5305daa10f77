// The 292-byte GPU record: layout, round trip in the middle of a transfer, the older
// 288-byte record, refusal of every malformed field with the GPU left untouched, and the
// render-pass checkpoint and hash.
#include <algorithm>
#include <cstring>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

using Record = std::vector<u8>;

// The vector is sized from gpu_snapshot_bytes(), so comparing two results also compares their
// lengths; the tests use that equality to mean that the recorded GPU state is the same.
Record take()
{
    Record r(gpu_snapshot_bytes());
    gpu_snapshot_write(r.data());
    return r;
}

// Copies bytes because record fields need not be aligned (226 and 230 are not multiples of 4).
// There is no bounds check, so at + 4 must stay within the record.
void put32(Record& r, size_t at, u32 v) { std::memcpy(&r[at], &v, 4); }
void put16(Record& r, size_t at, u16 v) { std::memcpy(&r[at], &v, 2); }
u32 get32(const Record& r, size_t at)
{
    u32 v;
    std::memcpy(&v, &r[at], 4);
    return v;
}

// A GPU in a busy state: display set up, drawing environment set, a transfer half done.
void busy_gpu()
{
    gpu_write_gp1(0x08000019);
    gpu_write_gp1(0x05000000 | 16 << 10 | 320);
    gpu_write_gp1(0x03000000);
    gpu_write_gp0(0xE1000000 | 0x2A5);
    // The y offset is an 11-bit two's complement field: -7 & 0x7FF is 0x7F9, which must come back
    // sign-extended as -7, with x as 9.
    gpu_write_gp0(0xE5000000 | (u32)(-7 & 0x7FF) << 11 | 9);
    gpu_write_gp0(0xE3000000 | 3 << 10 | 2);
    gpu_write_gp0(0xE4000000 | 200 << 10 | 300);
    // A polyline of two vertices closed by the 0x55555555 terminator, which frees GP0 for the next
    // command. Its last vertex has x 0x30, stored with the draw offset added: 48 + 9 = 57.
    for (u32 w : {0x480000FFu, 0x00100010u, 0x00200030u, 0x55555555u})
        gpu_write_gp0(w);
    // The header asks for 4 by 2 pixels at (100, 7). That is 8 pixels, two to a word, so 4 words;
    // sending two of them fills the first row and leaves 2 words outstanding.
    for (u32 w : {0xA0000000u, 7u << 16 | 100, 2u << 16 | 4, 0x00020001u, 0x00040003u})
        gpu_write_gp0(w);
}

TEST_F(GpuTest, RecordLayout)
{
    busy_gpu();
    gpu_write_gp1(0x09000001);
    Record r = take();
    ASSERT_EQ(r.size(), 292u);
    EXPECT_EQ(get32(r, 0), 5u);                   // texpage_x
    EXPECT_EQ(get32(r, 64), 9u);                  // draw_offset_x
    EXPECT_EQ(get32(r, 68), (u32)-7);             // draw_offset_y
    EXPECT_EQ(get32(r, 112), 320u);               // display_area_x
    EXPECT_EQ(get32(r, 140), 2u);                 // gp0_state: CPU-to-VRAM data
    EXPECT_EQ(get32(r, 226), 0x30u + 9);          // polyline_prev_x, unaligned
    EXPECT_EQ(get32(r, 256), 2u);                 // vram_write_remaining
    EXPECT_EQ(r[244] | r[245] << 8, 100);         // vram_write_x
    EXPECT_EQ(get32(r, 276), 0u);                 // s_d24_upload_x1, still at its place
    EXPECT_EQ(get32(r, 288), 1u);                 // texture_disable_allowed, appended
}

// GP1 0x09's permission survives the round trip; a record as saved before it existed (the
// first 288 bytes) loads with the permission clear and everything else as it was.
TEST_F(GpuTest, TextureDisablePermissionRoundTripAndOlderRecord)
{
    gpu_write_gp1(0x09000001);
    // Must follow the GP1 0x09 write, since bit 11 of E1 takes effect only while the permission is
    // set.
    gpu_write_gp0(0xE1000800 | 0x25); // texture_disable, now allowed: a field of the old record
    gpu_write_gp1(0x05000000 | 16 << 10 | 320);
    const Record saved = take();
    gpu_init();
    ASSERT_EQ(gpu_snapshot_read(saved.data(), (u32)saved.size()), 1);
    EXPECT_EQ(texture_disable_allowed, 1);
    EXPECT_EQ(gpu_read_gpustat() >> 15 & 1, 1u);
    EXPECT_EQ(take(), saved);

    gpu_init();
    // Permission is granted before the short record is loaded, so the 0 expected below can only
    // come from the load and not from gpu_init().
    gpu_write_gp1(0x09000001);
    ASSERT_EQ(gpu_snapshot_read(saved.data(), GPU_SNAPSHOT_BASE_BYTES), 1);
    EXPECT_EQ(texture_disable_allowed, 0);
    EXPECT_EQ(gpu_read_gpustat() >> 15 & 1, 1u) << "the bit itself comes from the record";
    Record now = take();
    EXPECT_TRUE(std::equal(now.begin(), now.begin() + 288, saved.begin()));
    EXPECT_EQ(get32(now, 288), 0u);
    gpu_write_gp0(0xE1000800);
    EXPECT_EQ(gpu_read_gpustat() >> 15 & 1, 0u) << "not allowed: E1 writes the bit as 0";
}

TEST_F(GpuTest, RoundTripMidTransferReopensUpload)
{
    busy_gpu();
    const Record saved = take();
    gpu_init();
    g_rec_log.clear();
    ASSERT_EQ(gpu_snapshot_read(saved.data(), (u32)saved.size()), 1);
    EXPECT_EQ(take(), saved);
    EXPECT_EQ(g_rec_log, (std::vector<std::string>{"area 2 3 300 200", "upload_open 1"}));
    // The third and fourth of the transfer's 4 words. The backend receives one transfer_in for the
    // whole rectangle, including the row taken in before the save, and GP0 intake returns to state
    // 0.
    gpu_write_gp0(0x00060005);
    gpu_write_gp0(0x00080007);
    EXPECT_EQ(rec_calls("transfer_in"), std::vector<std::string>{"transfer_in 100 7 4 2"});
    EXPECT_EQ(gp0_state, 0);
}

// One corruption of an otherwise valid busy record. A width of 4 patches 32 bits and other widths
// patch 16; the name also becomes the test's suffix, so it must be unique and made of characters
// GoogleTest accepts.
struct BadField {
    const char* name;
    size_t offset;
    int width; // bytes
    u32 value;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of the struct's raw bytes.
void PrintTo(const BadField& c, std::ostream* os) { *os << c.name; }

class GpuBadRecord : public GpuTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(GpuBadRecord, RefusedWithGpuUntouched)
{
    busy_gpu();
    Record bad = take();
    const BadField& f = GetParam();
    if (f.width == 4)
        put32(bad, f.offset, f.value);
    else
        put16(bad, f.offset, (u16)f.value);
    // The target is put in a state unlike the busy record, so a load that wrote some fields before
    // refusing would show up in the comparison with before.
    gpu_init();
    gpu_write_gp1(0x08000001);
    const Record before = take();
    g_rec_log.clear();
    EXPECT_EQ(gpu_snapshot_read(bad.data(), (u32)bad.size()), 0);
    EXPECT_EQ(take(), before);
    EXPECT_TRUE(g_rec_log.empty());
}

// Several values are wrong only against the rest of the busy record, whose transfer is 4 by 2
// pixels in 4 words: column 4, row 2 and 5 words remaining each lie just past it. Changing
// busy_gpu() can therefore make such a case valid.
const BadField kBadFields[] = {
    {"TexpageX", 0, 4, 16},
    {"SemiTransparency", 8, 4, 4},
    {"DitherFlag", 16, 4, 2},
    {"TextureWindow", 28, 4, 0x100000},
    {"DrawAreaLeft", 48, 4, 1024},
    {"DrawAreaBottom", 60, 4, (u32)-1},
    {"DrawOffsetX", 64, 4, 1024},
    {"DrawOffsetY", 68, 4, (u32)-1025},
    {"Hres1", 72, 4, 4},
    {"DmaDirection", 104, 4, 4},
    {"DisplayAreaY", 116, 4, 512},
    {"HDisplayX2", 124, 4, 0x1000},
    {"VDisplayY1", 128, 4, 1024},
    {"Gp0State", 140, 4, 5},
    {"WordsNeededAbove16", 212, 4, 17},
    {"WordsCollectedAboveNeeded", 208, 4, 4},
    {"PolylineColour", 224, 2, 0x8000},
    {"PolylinePrevY", 230, 4, 5000},
    {"PolylinePhase", 240, 4, 4},
    {"WriteX", 244, 2, 1024},
    {"WriteWidth", 248, 2, 1025},
    {"WriteWidthZeroMidTransfer", 248, 2, 0},
    {"WriteColumnPastWidth", 252, 2, 4},
    {"WriteRowPastHeight", 254, 2, 2},
    {"WriteRemainingZero", 256, 4, 0},
    {"WriteRemainingTooMany", 256, 4, 5},
    {"ReadActiveFlag", 260, 4, 2},
    {"ReadHeight", 270, 2, 513},
    {"Depth24Span", 276, 4, 1025},
    {"Depth24Hold", 280, 4, (u32)-1},
    {"Depth24PrevHeight", 284, 4, 1024},
    {"TextureDisableAllowed", 288, 4, 2},
};

INSTANTIATE_TEST_SUITE_P(Fields, GpuBadRecord, ::testing::ValuesIn(kBadFields),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuTest, RefusesInconsistentIntakeStates)
{
    Record r = take();
    // Takes the record by value, but a record that is accepted really is loaded into the GPU.
    auto refused = [&](Record x) { return gpu_snapshot_read(x.data(), (u32)x.size()) == 0; };
    // Collecting parameters: the count must be the command's and collection inside it.
    Record params = r;
    put32(params, 140, 1);
    put32(params, 144, 0x2C000000); // textured quad: 9 words
    put32(params, 208, 3);
    put32(params, 212, 9);
    // This load succeeds, so the GPU is now collecting parameters, 3 of 9 words in. The refusals
    // that follow leave that state alone, and the later take() for the read case starts from it.
    EXPECT_FALSE(refused(params));
    put32(params, 212, 12);
    EXPECT_TRUE(refused(params));
    put32(params, 212, 9);
    // With 9 of 9 words collected the command would be complete, so collection must stay below the
    // needed count.
    put32(params, 208, 9);
    EXPECT_TRUE(refused(params));
    put32(params, 144, 0x48000000); // polylines never collect parameters
    put32(params, 208, 3);
    EXPECT_TRUE(refused(params));
    // An active read needs a non-empty rectangle.
    Record read = take();
    put32(read, 260, 1);
    EXPECT_TRUE(refused(read));
    // Only 288 and 292 bytes are accepted lengths; r itself is a well-formed record, so the size
    // alone causes these refusals.
    for (u32 size : {0u, 287u, 289u, 291u, 293u})
        EXPECT_EQ(gpu_snapshot_read(r.data(), size), 0) << size;
}

TEST_F(GpuTest, PassCheckpointRestoresOnce)
{
    busy_gpu();
    const Record at_save = take();
    const u64 hash = gpu_pass_state_hash();
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    // The reset also abandons the half-done transfer, which lets the next GP0 word act as the E2
    // command instead of pixel data.
    gpu_write_gp1(0x00000000);
    gpu_write_gp0(0xE2000001);
    EXPECT_NE(gpu_pass_state_hash(), hash);
    g_rec_log.clear();
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(take(), at_save);
    EXPECT_EQ(gpu_pass_state_hash(), hash);
    // Restoring sends the drawing environment to the backend again but, unlike gpu_snapshot_read()
    // on the same state, does not reopen the upload.
    EXPECT_EQ(g_rec_log, (std::vector<std::string>{"window 0", "area 2 3 300 200", "offset 9 -7",
                                                   "mask 0 0"}));
    gpu_write_gp1(0x01000000); // leave the restored transfer so E2 is a command
    gpu_write_gp0(0xE2000001);
    g_rec_log.clear();
    gpu_pass_checkpoint_restore();
    EXPECT_TRUE(g_rec_log.empty()) << "the checkpoint is consumed";
    // Offset 28 is the texture window, still holding the 1 just written by E2; a second restore
    // would have put back 0.
    EXPECT_EQ(get32(take(), 28), 1u);
}

// Reading GPUSTAT changes hashed state, so code that expects equal hashes must make no extra
// status read between them.
TEST_F(GpuTest, PassHashCoversPollCount)
{
    const u64 h = gpu_pass_state_hash();
    gpu_read_gpustat();
    EXPECT_NE(gpu_pass_state_hash(), h);
}

} // namespace
