// The MDEC's registers, DMA ports, activity queries and snapshot section: the status word
// after a reset and while a command collects, short output tails, the burst intake
// stopping at output and resuming after it, the colour-decode age window, sections that
// round-trip and resume mid-read, and sections refused with nothing changed.
#include "tests/media/mdec/mdec_test_util.h"

namespace {

// One complete 24-bit macroblock of six DC-only blocks (768 bytes of output).
const std::vector<u32> k_macroblock = { 0xFE000401, 0xFE000402, 0xFE000403, 0xFE000404, 0xFE000405, 0xFE000406 };

// The count in the command word equals the six words fed, so the decode runs as the last one
// arrives. It leaves 768 bytes waiting, and the tests rely on that: the burst port takes nothing
// until they are read.
void decode_one_macroblock(void)
{
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(2, false, false, u32(k_macroblock.size())));
    mdec_feed(k_macroblock);
}

u32 status(void) { return mdec_read(MDEC_CTRL_PORT); }

using MdecRegisters = MdecTest;

TEST_F(MdecRegisters, ResetStatusAndWhatItKeeps)
{
    // Bit 31 says there is no output to read. The low half is the number of words still needed
    // minus one, so with no command collecting it reads 0xFFFF.
    EXPECT_EQ(status(), 0x8604FFFFu);
    mdec_upload_tables(std::vector<u16>(64, 0x0707), true, std::vector<u16>(64, 0x4000));
    decode_one_macroblock();
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(1, true, true, 50)); // collecting, output waiting
    mdec_write(MDEC_CTRL_PORT, 0x80000000u);
    EXPECT_EQ(status(), 0x8604FFFFu);
    // The enables in the same write as a reset still take effect: bit 30 turns input requests on,
    // which adds status bit 28 to the plain reset value.
    mdec_write(MDEC_CTRL_PORT, 0x80000000u | 1u << 30);
    EXPECT_EQ(status(), 0x9604FFFFu);
    EXPECT_EQ(mdec.quant_chroma[5], 7) << "the tables survive a reset";
    // Scale entries are kept shifted right by 3: 0x4000 >> 3 = 0x0800.
    EXPECT_EQ(mdec.scale[9], 0x0800);
    EXPECT_EQ(mdec.out_len, 0u) << "waiting output is discarded";
    mdec_write(MDEC_CTRL_PORT, 1u << 29); // no reset: the enables only
    // Each control write replaces both enables. Bit 29 alone therefore drops the input request
    // that the write before had turned on.
    EXPECT_EQ(status() & (1u << 28 | 1u << 30), 0u);
    EXPECT_EQ(mdec.dma_out_enable, 1);
}

TEST_F(MdecRegisters, WordsStillNeededWhileACommandCollects)
{
    // Later checks compare against this starting count, so they don't depend on what it was before
    // the test.
    const int decodes = mdec_get_decode_count();
    mdec_write(MDEC_CTRL_PORT, 1u << 30 | 1u << 29);
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(3, false, false, 2));
    // Two words are needed, so the field reads 1. It then falls to 0, and to 0xFFFF once nothing
    // is needed.
    EXPECT_EQ(status() & 0xFFFF, 1u);
    EXPECT_TRUE(status() & 1u << 29) << "busy";
    EXPECT_TRUE(status() & 1u << 28) << "input requested";
    mdec_write(MDEC_DATA_PORT, 0x0000FE00u);
    EXPECT_EQ(status() & 0xFFFF, 0u);
    // These four halfwords hold one block between padding, far less than a macroblock. The command
    // ends by its word count all the same, and still counts as a decode.
    mdec_write(MDEC_DATA_PORT, 0xFE00FE00u);
    EXPECT_EQ(status() & 0xFFFF, 0xFFFFu) << "the command has run";
    EXPECT_FALSE(status() & 1u << 29);
    EXPECT_EQ(mdec_get_decode_count(), decodes + 1);
}

TEST_F(MdecRegisters, BurstIntakeStopsAtOutputAndResumesWhenItIsRead)
{
    std::vector<u32> words = { mdec_decode_command(2, false, false, 6) };
    words.insert(words.end(), k_macroblock.begin(), k_macroblock.end());
    words.insert(words.end(), words.begin(), words.end()); // two decode commands back to back
    // One command word and its six data words go in, then the intake stops because output is
    // waiting. The return value tells the caller where to resume, hence the offset of 7 below.
    EXPECT_EQ(mdec_dma_write_words(words.data(), u32(words.size())), 7u);
    EXPECT_FALSE(mdec_dma_write_ready());
    EXPECT_EQ(mdec_dma_write_words(words.data() + 7, 7), 0u) << "nothing taken while output waits";
    std::vector<u32> first(192);
    EXPECT_EQ(mdec_dma_read_words(first.data(), 200), 192u);
    EXPECT_TRUE(mdec_dma_write_ready());
    EXPECT_EQ(mdec_dma_write_words(words.data() + 7, 7), 7u);
    EXPECT_TRUE(mdec_dma_read_ready());
    mdec_debug_dma_in_end(0, 14);
    MdecDebugState st;
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.dma_in_words, 14u);
    EXPECT_EQ(st.out_len, 768u);
}

// A section of the given parts: m output bytes (out_pos read), n parameter halfwords.
std::vector<u8> section(u32 version, u32 out_pos, const std::vector<u8>& output, const std::vector<u16>& params)
{
    // Bytes not written below stay zero, which among other things leaves the busy flag at byte 64
    // clear. After the 340-byte header come the parameter halfwords and then the output bytes;
    // numbers are little-endian.
    std::vector<u8> s(MDEC_SNAPSHOT_HEADER_BYTES + 2 * params.size() + output.size());
    auto put = [&](u32 off, u32 v) {
        for (int i = 0; i < 4; i++)
            s[off + i] = u8(v >> (8 * i));
    };
    put(0, version);
    put(48, out_pos);
    s[62] = 3;
    s[63] = 4;
    put(324, u32(params.size()));
    put(328, u32(output.size()));
    // Bytes 332 to 339 are one signed 64-bit age of the last colour decode. All ones is -1,
    // meaning there was none.
    put(332, 0xFFFFFFFFu);
    put(336, 0xFFFFFFFFu);
    for (size_t i = 0; i < params.size(); i++) {
        s[340 + 2 * i] = u8(params[i]);
        s[341 + 2 * i] = u8(params[i] >> 8);
    }
    std::copy(output.begin(), output.end(), s.begin() + 340 + 2 * params.size());
    return s;
}

TEST_F(MdecRegisters, SixByteTailReadsFourThenTwoWithZeroHighBytes)
{
    // Decoded units are 32, 64, 512 or 768 bytes, so no decode leaves a tail that isn't a whole
    // word. A hand-made section is the way to get one.
    const std::vector<u8> s = section(2, 0, { 1, 2, 3, 4, 5, 6 }, {});
    ASSERT_EQ(mdec_snapshot_read(s.data(), u32(s.size())), 1);
    EXPECT_EQ(mdec_read(MDEC_DATA_PORT), 0x04030201u);
    EXPECT_FALSE(status() & 0x80000000u);
    EXPECT_EQ(mdec_read(MDEC_DATA_PORT), 0x00000605u);
    EXPECT_TRUE(status() & 0x80000000u);
    // A read with nothing left gives 0. It counts as an underflow and also as a word read, which
    // makes three words below.
    EXPECT_EQ(mdec_read(MDEC_DATA_PORT), 0u);
    MdecDebugState st;
    mdec_debug_get_state(&st);
    EXPECT_EQ(st.out_underflows, 1u);
    EXPECT_EQ(st.out_words_read, 3u);
    EXPECT_EQ(st.out_len, 0u);
}

TEST_F(MdecRegisters, RecentlyActiveExactlyUpToItsWindow)
{
    EXPECT_EQ(mdec_recently_active(30), 0) << "no colour decode yet";
    EXPECT_EQ(mdec_color_age_cycles(), -1);
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(1, false, false, 1));
    mdec_write(MDEC_DATA_PORT, 0xFE000001u);
    EXPECT_EQ(mdec_recently_active(30), 0) << "monochrome decodes do not count";
    psx_cycle_count = 5000;
    decode_one_macroblock();
    // The window includes its end: an age of exactly 2878848 cycles still counts for an argument
    // of 8, and one cycle more does not.
    psx_cycle_count = 5000 + 2878848;
    EXPECT_EQ(mdec_recently_active(8), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 2878848);
    psx_cycle_count++;
    EXPECT_EQ(mdec_recently_active(8), 0);
    psx_cycle_count = 4999;
    EXPECT_EQ(mdec_recently_active(8), 0) << "a clock behind the decode";
    EXPECT_EQ(mdec_color_age_cycles(), -1);
}

TEST_F(MdecRegisters, SnapshotRoundTripResumesReadingMidOutput)
{
    mdec_upload_tables(std::vector<u16>(64, 0x0302), true, std::vector<u16>(64, 0x2D41));
    psx_cycle_count = 90000;
    decode_one_macroblock();
    // Copied now because the decoder is initialised again before the comparison. The 25 reads that
    // follow take 100 bytes, so reading must resume at output[100].
    const std::vector<u8> output(mdec.out_buf, mdec.out_buf + 768);
    for (int i = 0; i < 25; i++)
        mdec_read(MDEC_DATA_PORT);
    // The command register accepts a new command while output waits, unlike the burst port. This
    // puts both a half-read output and a half-collected command into the snapshot.
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(2, false, false, 100));
    mdec_feed({ 0x11112222u, 0x33334444u, 0x55556666u, 0x77778888u, 0x9999AAAAu });
    psx_cycle_count = 95000;
    const std::vector<u8> saved = mdec_snapshot();
    // 340 header bytes, 10 halfwords of parameters and all 768 output bytes: the 100 already read
    // are saved too.
    EXPECT_EQ(saved.size(), 1128u);

    mdec_init();
    // The section holds the age, 95000 - 90000 = 5000, and not the cycle of the decode. Restoring
    // at another clock value must give the same age, and so an identical snapshot.
    psx_cycle_count = 100000;
    ASSERT_EQ(mdec_snapshot_read(saved.data(), u32(saved.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 5000);
    EXPECT_EQ(mdec_snapshot(), saved);
    EXPECT_EQ(status() & 0xFFFF, 94u) << "(200 - 10 + 1) / 2 - 1 words still needed";
    EXPECT_EQ(mdec.out_pos, 100u);
    const u32 w = mdec_read(MDEC_DATA_PORT);
    EXPECT_EQ(w, u32(output[100] | output[101] << 8 | output[102] << 16 | u32(output[103]) << 24));
}

TEST_F(MdecRegisters, ColourAgeOfAThousandMeansNeverOnlyInVersion1)
{
    psx_cycle_count = 50000;
    for (u32 version : { 1u, 2u }) {
        std::vector<u8> s = section(version, 0, {}, {});
        s[332] = 0xE8; // 1000
        s[333] = 0x03;
        // Clears the upper six bytes of the age, which section() filled with ones; otherwise the
        // value would be negative instead of 1000.
        std::fill(s.begin() + 334, s.begin() + 340, 0);
        ASSERT_EQ(mdec_snapshot_read(s.data(), u32(s.size())), 1);
        EXPECT_EQ(mdec_color_age_cycles(), version == 1 ? -1 : 1000) << version;
    }
    std::vector<u8> s = section(2, 0, {}, {});
    s[339] = 0x80; // a negative age
    ASSERT_EQ(mdec_snapshot_read(s.data(), u32(s.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), -1);
}

TEST_F(MdecRegisters, RefusedSectionsChangeNothing)
{
    // Leaves output waiting and, with the next command, a partly collected input, so that a
    // refused section that had overwritten either would show in the snapshot.
    decode_one_macroblock();
    mdec_write(MDEC_DATA_PORT, mdec_decode_command(2, true, false, 8));
    mdec_feed({ 0x12345678u });
    const std::vector<u8> before = mdec_snapshot();
    const std::vector<u8> good = section(2, 2, { 9, 8, 7, 6 }, { 1, 2, 3, 4 });
    auto with = [&](u32 off, u32 v) {
        std::vector<u8> s = good;
        for (int i = 0; i < 4; i++)
            s[off + i] = u8(v >> (8 * i));
        return s;
    };
    // A section caught in the middle of a command: 4 halfwords received out of the expected
    // number. Its output is empty, so the burst port can finish the command after a restore.
    auto busy_with = [&](u32 expected) {
        std::vector<u8> s = section(2, 0, {}, { 1, 2, 3, 4 });
        const u32 command = mdec_decode_command(3, false, false, expected / 2);
        for (int i = 0; i < 4; i++) {
            s[4 + i] = u8(command >> (8 * i));
            s[8 + i] = u8(expected >> (8 * i));
        }
        s[64] = 1;
        return s;
    };
    std::vector<u8> deep = good;
    deep[62] = 4;
    std::vector<u8> miscounted = busy_with(8);
    miscounted[4] = 3; // the command word asks for 6 halfwords
    const struct {
        const char* why;
        std::vector<u8> s;
        u32 size;
    } cases[] = {
        { "339 bytes", good, 339 },
        { "version 3", with(0, 3), 0 },
        { "version 0", with(0, 0), 0 },
        { "data cut short", good, u32(good.size() - 1) },
        { "output read past its end", with(48, 5), 0 },
        { "more output than the limit", with(328, 8388609), 0 },
        { "more parameters than the limit", with(324, 4194305), 0 },
        { "a command asking more than any can", with(8, 131071), 0 },
        { "busy with fewer expected than received", busy_with(2), 0 },
        { "busy with another count than its command word's", miscounted, 0 },
        { "depth 4", deep, 0 },
    };
    for (const auto& c : cases) {
        // A size of 0 in the table stands for the section's full length.
        const u32 size = c.size ? c.size : u32(c.s.size());
        EXPECT_EQ(mdec_snapshot_validate(c.s.data(), size), 0) << c.why;
        EXPECT_EQ(mdec_snapshot_read(c.s.data(), size), 0) << c.why;
        EXPECT_EQ(mdec_snapshot(), before) << c.why;
    }
    EXPECT_EQ(mdec_snapshot_validate(nullptr, 400), 0);
    // The unmodified section is accepted, so the refusals of its altered copies come from the one
    // change made to each.
    EXPECT_EQ(mdec_snapshot_validate(good.data(), u32(good.size())), 1);
    const int decodes = mdec_get_decode_count();
    // The largest count a command can ask for: 65535 words, or 131070 halfwords.
    const std::vector<u8> busy = busy_with(131070);
    EXPECT_EQ(mdec_snapshot_read(busy.data(), u32(busy.size())), 1);
    EXPECT_GE(mdec.in_capacity, 131070u) << "the parameter buffer holds what the command expects";
    // Four halfwords are already in the section, so (131070 - 4) / 2 = 65533 words complete the
    // command.
    std::vector<u32> rest(65533, 0xFE00FE00u);
    EXPECT_EQ(mdec_dma_write_words(rest.data(), u32(rest.size())), rest.size());
    EXPECT_EQ(mdec_get_decode_count(), decodes + 1) << "the restored command ran on its last word";
}

TEST_F(MdecRegisters, DebugRecordInItsOrder)
{
    mdec_write(MDEC_CTRL_PORT, 1u << 30);
    mdec_write(MDEC_DATA_PORT, 0x3C000003u); // decode, depth 3, signed, 3 words
    mdec_feed({ 0xFE000401u });
    mdec_read(MDEC_CTRL_PORT);
    MdecDebugState st;
    mdec_debug_get_state(&st);
    // The record is compared as raw words, so moving or resizing a field within the first 21 fails
    // here. Three words asked for give 6 halfwords expected, and the one fed gives 2 received. The
    // status entry comes from the decoder itself, which checks its place and not its value.
    const u32 want[21] = { 0x3C000003u, 6, 2, 0, 0, 3, 1, 0, 1, 0, 1, 0, mdec.last_status, 0, 0, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(&st, want, sizeof want), 0);
    mdec_debug_get_state(nullptr);
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
    EXPECT_EQ(mdec_debug_copy_events(0, 100, nullptr, 0), 0u);
}

} // namespace
