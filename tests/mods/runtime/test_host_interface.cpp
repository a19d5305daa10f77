// The plugin host interface on the machine fixture: RAM writes split at word boundaries and
// their refusals, code words, resource paths by buffer size and only inside a callback, an
// SPU upload read back from sound RAM, a LoadImage upload read back from VRAM with its
// closing GP1 word only above 30 pixels, the texture-pack lines and the sound doors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/mod_memory.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/spu/spu.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/machine_fixture.h"

using namespace CorvaneV4;

namespace {

class HostInterface : public MachineTest {
protected:
    // The host's direct view of guest RAM, indexed by physical offset. The tests use it to prepare
    // and check bytes without going through the functions they test.
    static u8* ram() { return memory_get_ram_ptr(); }
};

TEST_F(HostInterface, RamWritesAndTheirRefusals)
{
    // The filler shows any byte written outside the requested range.
    std::memset(ram() + 0x20000, 0xEE, 16);
    const u8 bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes from offset 2 end at offset 8: two bytes up to the word boundary, one whole word
    // at 4, and one byte at 8. Offsets 0, 1 and 9 must keep the filler.
    ASSERT_EQ(psx_mod_host_write_ram(0x80020002u, bytes, 7), 1);
    const u8 want[10] = {0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 0xEE};
    EXPECT_EQ(std::memcmp(ram() + 0x20000, want, 10), 0);
    ASSERT_EQ(psx_mod_host_write_ram(0xA0020009u, bytes, 3), 1) << "KSEG1";
    EXPECT_EQ(ram()[0x2000B], 3);
    const u32 size = memory_get_ram_bytes();
    // In order: no data for a length above zero, an address in KSEG2, the first byte past RAM, and
    // a write that starts inside RAM but ends one byte beyond it. The same start with three bytes
    // is accepted below.
    const struct {
        u32 address;
        const void* data;
        u32 length;
    } refused[] = {{0x80020000u, nullptr, 4},    {0xC0000000u, bytes, 1}, {0x80000000u + size, bytes, 1},
                   {0x80000000u + size - 3, bytes, 4}};
    for (const auto& r : refused)
        EXPECT_EQ(psx_mod_host_write_ram(r.address, r.data, r.length), 0) << std::hex << r.address;
    EXPECT_EQ(psx_mod_host_write_ram(0x80000000u + size - 3, bytes, 3), 1) << "to the last byte";
    // A null pointer is accepted when there is nothing to copy.
    EXPECT_EQ(psx_mod_host_write_ram(0x80020000u, nullptr, 0), 1);

    // Unlike the plain write, the DMA write takes whole words only: an address ending in 2 is
    // refused, and so is a length of 6.
    EXPECT_EQ(psx_mod_dma_write_ram(0x80020002u, bytes, 4, -1), 0);
    EXPECT_EQ(psx_mod_dma_write_ram(0x80020000u, bytes, 6, -1), 0);
    // A tag of 0 or more is noted with the transfer, as the drive's sectors are; -1 is not.
    const u32 words[2] = {0x11223344, 0x55667788};
    // The total before the transfer is also the index of the entry the transfer adds, which is
    // read back below.
    const u64 notes = cd_dma_log_get_total();
    ASSERT_EQ(psx_mod_dma_write_ram(0xA0030000u, words, 8, 5), 1);
    EXPECT_EQ(psx_mod_read_word(0x80030004u), 0x55667788u);
    ASSERT_EQ(cd_dma_log_get_total(), notes + 1);
    s32 lba = -1;
    u32 at = 0, length = 0;
    cd_dma_log_get_entry(notes, &lba, &at, &length);
    EXPECT_EQ(lba, 5);
    // The log holds the physical address, so the KSEG1 bits of 0xA0030000 are gone.
    EXPECT_EQ(at, 0x30000u);
    EXPECT_EQ(length, 8u);
    ASSERT_EQ(psx_mod_dma_write_ram(0x80030010u, words, 8, -1), 1);
    EXPECT_EQ(cd_dma_log_get_total(), notes + 1);
    // Only one word is left before the end of RAM, so the eight bytes do not fit.
    EXPECT_EQ(psx_mod_dma_write_ram(0x80000000u + memory_get_ram_bytes() - 4, words, 8, 0), 0) << "past the RAM end";

    psx_mod_write_code_word(0x80040000u, 0x03E00008u);
    EXPECT_EQ(psx_mod_read_word(0x00040000u), 0x03E00008u);
    // Guest words are little-endian, so the byte at offset 3 is the top byte of 0x03E00008.
    EXPECT_EQ(psx_mod_read_byte(0x80040003u), 0x03u);
}

TEST_F(HostInterface, ResourcePathsFitOrLeaveNothing)
{
    LiveDisc live("");
    ModResolution plan = plan_with_resource({1, 2, 3});
    plan.resources.front().path = "/x/fifteen_chars"; // 16 characters
    ASSERT_TRUE(live.install(plan));
    // Room for the 16 characters and the terminating zero, so 17 is the smallest size that works.
    char buffer[17];
    EXPECT_EQ(psx_mod_current_resource_path("bytes", buffer, sizeof buffer), 0) << "outside a callback";
    live.activate();
    EXPECT_EQ(psx_mod_current_resource_path("bytes", buffer, 17), 1);
    EXPECT_STREQ(buffer, "/x/fifteen_chars");
    // Old text is put in the buffer to show that a failed call empties it. A path that does not
    // fit is neither cut short nor left mixed with earlier contents.
    std::strcpy(buffer, "junk");
    EXPECT_EQ(psx_mod_current_resource_path("bytes", buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(psx_mod_current_resource_path("other", buffer, 17), 0);
    EXPECT_EQ(psx_mod_current_resource_path("", buffer, 17), 0);
    EXPECT_EQ(psx_mod_current_option_value("o", buffer, 17), 0) << "no such option";
    live.deactivate();
    EXPECT_EQ(psx_mod_current_option_value("o", buffer, 17), 0);
}

TEST_F(HostInterface, SoundRamUploadEqualsTheGuestBytes)
{
    std::vector<u8> data(256);
    // Since 7 is odd, the 256 values are all different, so a shifted, swapped or repeated block
    // cannot pass the comparison.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = u8(i * 7 + 3);
    std::memcpy(ram() + 0x50000, data.data(), data.size());
    EXPECT_EQ(psx_mod_spu_upload(0x1004, 0x80050000u, 256, 1), 0) << "not a multiple of 8";
    // The source must lie on a word boundary, the length must be whole words, and 0x80000 is the
    // first address past the 512 KiB of sound RAM.
    EXPECT_EQ(psx_mod_spu_upload(0x1000, 0x80050002u, 256, 1), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x1000, 0x80050000u, 254, 1), 0);
    EXPECT_EQ(psx_mod_spu_upload(0x80000, 0x80050000u, 256, 1), 0);
    ASSERT_EQ(psx_mod_spu_upload(0x1000, 0x80050000u, 256, 1), 1);
    EXPECT_EQ(std::memcmp(spu_get_ram() + 0x1000, data.data(), data.size()), 0);
    EXPECT_EQ(psx_read_half(0x1F801DAA) & 0x30, 0u) << "transfer mode cleared again";
}

TEST_F(HostInterface, LoadImageUploadEqualsTheGuestImage)
{
    // The sizes give 9, 30, 35 and 128 pixels. 30 and 35 lie on either side of the limit for the
    // closing GP1 word, and 9 and 35 are odd counts.
    for (const auto& [w, h] : {std::pair<u32, u32>{3, 3}, {6, 5}, {7, 5}, {16, 8}}) {
        // Puts the DMA direction back to 0, so the status read below shows what this upload did
        // and not the one before.
        gpu_reset_state(1);
        // Pixels travel in pairs as 32-bit words, so an odd count reads one halfword past the
        // image: 9 pixels take 5 words, or 10 halfwords. The extra element gives that read a
        // defined value.
        std::vector<u16> image(w * h + 1);
        // Adding the width makes the pixels differ from size to size, so an image left in VRAM by
        // the previous round would not match.
        for (u32 i = 0; i < w * h; i++)
            image[i] = u16(0x1000 + i * 37 + w);
        std::memcpy(ram() + 0x60000, image.data(), image.size() * 2);
        ASSERT_EQ(psx_mod_psyq_load_image(100, 50, w, h, 0x80060000u), 1);
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x++)
                ASSERT_EQ(gpu_vram_peek(100 + x, 50 + y), image[y * w + x]) << w << "x" << h << " at " << x << "," << y;
        // The DMA direction the closing GP1 word sets (2, CPU to GPU) only above 30 pixels.
        EXPECT_EQ(gpu_read_gpustat() >> 29 & 3, w * h > 30 ? 2u : 0u) << w << "x" << h;
    }
    // The cases are a start outside VRAM in each direction, an empty width, a width and a height
    // one too large, a source off the word boundary, and a full 1 MiB image starting 16 bytes
    // below the 2 MiB mark.
    const struct {
        u32 x, y, w, h, address;
    } refused[] = {{1024, 0, 1, 1, 0x80060000u}, {0, 512, 1, 1, 0x80060000u}, {0, 0, 0, 1, 0x80060000u},
                   {0, 0, 1025, 1, 0x80060000u}, {0, 0, 1, 513, 0x80060000u}, {0, 0, 1, 1, 0x80060002u},
                   {0, 0, 1024, 512, 0x801FFFF0u}};
    for (const auto& r : refused)
        EXPECT_EQ(psx_mod_psyq_load_image(r.x, r.y, r.w, r.h, r.address), 0) << r.x << " " << r.w;
    EXPECT_EQ(psx_mod_psyq_load_image(1023, 511, 1, 1, 0x80060000u), 1) << "the last pixel of VRAM";
    // RAM still holds the last image of the loop, 16 wide, so its first pixel is 0x1000 + 0 * 37 +
    // 16.
    EXPECT_EQ(gpu_vram_peek(1023, 511), u16(0x1000 + 16));
}

// The texture-pack lines: the success line on standard output (after the pack's own), every
// failure on standard error; the dump switch and the reload need an open pack.
TEST_F(HostInterface, TexturePackLinesGoToTheirStreams)
{
    ScratchDir packs;
    const std::filesystem::path folder = packs / "pack";
    std::filesystem::create_directories(folder);
    LiveDisc live("");
    ModResolution plan = plan_with_resource({1}, "pack");
    plan.resources.front().path = folder;
    // This id is known to the plan but its folder is missing, so it fails when the pack is opened.
    // The id "none" below is not in the plan and fails earlier, with another message.
    ModResolution::Resource missing = plan.resources.front();
    missing.resource_id = "gone";
    missing.path = packs / "game-texture-replacements"; // a Hashes.ini pack that does not exist
    plan.resources.push_back(missing);
    ASSERT_TRUE(live.install(plan));
    live.activate();
    // Standard output is searched anywhere, because the pack prints its own line first, while
    // standard error must begin with the expected text. An empty string would match any output, so
    // it is checked separately as meaning no output at all.
    const auto lines = [](auto call, int want, const std::string& out, const std::string& err) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(call(), want);
        const std::string got_out = testing::internal::GetCapturedStdout();
        const std::string got_err = testing::internal::GetCapturedStderr();
        EXPECT_NE(got_out.find(out), std::string::npos) << got_out;
        EXPECT_EQ(got_err.rfind(err, 0), 0u) << got_err;
        if (out.empty()) {
            EXPECT_EQ(got_out, "");
        }
        if (err.empty()) {
            EXPECT_EQ(got_err, "");
        }
    };
    // Closes a pack an earlier test may have left open, as the next two calls must find none.
    gpu_hd_textures_shutdown();
    // Without a pack the switch is refused silently, whereas the reload explains itself on
    // standard error.
    lines([] { return psx_mod_set_hd_texture_dump(1); }, 0, "", "");
    lines([] { return psx_mod_reload_hd_texture_pack(); }, 0, "", "corvane: HD textures: No texture-pack session is active.\n");
    lines([] { return psx_mod_set_hd_texture_pack("none", 1, 0); }, 0, "",
          "corvane: HD textures require a selected pack folder\n");
    lines([] { return psx_mod_set_hd_texture_pack("gone", 1, 0); }, 0, "", "corvane: HD textures: ");
    lines([] { return psx_mod_set_hd_texture_pack("pack", 1, 0); }, 1,
          "corvane: HD textures: " + folder.string() + " (replacements on, dumping off)\n", "");
    // The pack was opened with dumping off, so the state read next comes from this call.
    lines([] { return psx_mod_set_hd_texture_dump(1); }, 1, "", "");
    EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
    lines([] { return psx_mod_reload_hd_texture_pack(); }, 1, "corvane: texture pack '" + folder.string() + "'", "");
    live.deactivate();
    // The id that worked above is now refused like an unknown one: resources are found only while
    // a plugin is current, even though the pack itself is still open.
    lines([] { return psx_mod_set_hd_texture_pack("pack", 1, 0); }, 0, "",
          "corvane: HD textures require a selected pack folder\n");
    // Closes the pack before the scratch folder that holds it goes out of scope.
    gpu_hd_textures_shutdown();
}

// Sample banks and private voices through the plugin doors.
TEST_F(HostInterface, SoundDoorsReachTheSpuBanks)
{
    // Four ADPCM blocks of 16 bytes. The second byte of a block holds its flags, here index 49 for
    // the last one.
    std::vector<u8> adpcm(64, 0);
    adpcm[16 * 3 + 1] = 1; // the last block ends the sample
    EXPECT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 60), 0) << "not whole blocks";
    ASSERT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 64), 1);
    // 48 bytes are three whole blocks, so the length is not the reason for the refusal: a filled
    // bank is not overwritten with different contents.
    EXPECT_EQ(psx_mod_spu_sample_bank(3, adpcm.data(), 48), 0) << "bank 3 holds other bytes";
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 3), 1);
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 4), 0) << "an empty bank";
    const u16 regs[8] = {0x3FFF, 0x3FFF, 0x1000, 0, 0x00FF, 0x0000, 0, 0};
    ASSERT_EQ(psx_mod_spu_private_voice_play(2, 3, regs, 0), 1);
    EXPECT_EQ(psx_mod_spu_private_voice_play(2, 3, regs, 4), 0);
    // The mask has one bit per private voice. Voice 2 gives 4, and the refused second play has not
    // stopped it.
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 1u << 2);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(2, 0x1000, 0x1000), 1);
    // A changed epoch tells a plugin that its banks are gone and must be uploaded again. Only the
    // difference is checked, not the value.
    const u32 epoch = psx_mod_spu_sample_bank_epoch();
    spu_init();
    EXPECT_NE(psx_mod_spu_sample_bank_epoch(), epoch) << "a reset frees the banks";
    // The same binding succeeded before the reset. Bank 3 is now empty, so it is refused as bank 4
    // was.
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(5, 3), 0);
}

} // namespace
