// Save-state slots in a scratch root: the file names, a save that waits for an acceptable
// resume address (and gives up after 2,000 ms), the later of two requests, the size bounds
// of slot files, a load refused after the restore and undone, the thumbnail against the
// display read-out (read by Python's struct), the netplay slot write's checks, and the
// one-time move of the flat layout into BIOS-token folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/gpu/gpu.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/savestate_fixture.h"

namespace fs = std::filesystem;

namespace {

// Calls the slot functions directly, with no guest program running. A test configures the scratch
// root, fills the machine from a seed and makes a request; savestate_poll() then carries it out at
// the resume address it is given. Outcomes are read back from the files on disk, the
// savestate_take_ flags, the toast and the captured log. Time is the variable g_ss_test_now, so
// the time-out needs no waiting. Tests that call savestate_configure() themselves need a certain
// entry, disc scope or set of old files in place first.
constexpr u32 k_code = 0x80010000u; // an acceptable resume address

TEST_F(SavestateTest, SlotFileNamesFollowEntryDiscAndSlot)
{
    // Disc scopes 0 and -1 leave the disc part out of the name, 1 and 2 add it. The entry is
    // padded to eight upper-case hex digits and the slot to two, so entry 0x10 with slot 7 gives
    // state_00000010_slot07.pst. Slots run from 0 to 11; -1 and 12 lie just outside.
    struct Case {
        u32 entry;
        int disc;
        int slot;
        const char* name; // null: no path
    } cases[] = {
        {0x80010000u, 0, 0, "state_80010000_slot00.pst"},
        {0x80010000u, 2, 3, "state_80010000_disc2_slot03.pst"},
        {0x8001ABCDu, 1, 11, "state_8001ABCD_disc1_slot11.pst"},
        {0x00000010u, -1, 7, "state_00000010_slot07.pst"},
        {0x80010000u, 0, 12, nullptr},
        {0x80010000u, 0, -1, nullptr},
    };
    char buf[SAVESTATE_PATH_CAP];
    // Must come before the loop, whose first pass configures the root.
    EXPECT_EQ(savestate_slot_path(0, buf, sizeof buf), 0) << "unconfigured";
    for (const Case& c : cases) {
        savestate_set_disc_scope(c.disc);
        savestate_configure(root.path().c_str(), k_bios, c.entry, "openbios", 0);
        const int ok = savestate_slot_path(c.slot, buf, sizeof buf);
        if (!c.name) {
            EXPECT_EQ(ok, 0) << c.slot;
            continue;
        }
        ASSERT_EQ(ok, 1) << c.name;
        EXPECT_EQ(std::string(buf), (root.path() / "openbios" / c.name).string());
    }
    savestate_set_disc_scope(0);
    EXPECT_EQ(savestate_slot_path(0, buf, 0), 0);
    EXPECT_TRUE(fs::is_directory(root.path() / "openbios"));
}

TEST_F(SavestateTest, SaveDefersWithoutSafeResumeAndFailsAfterTwoSeconds)
{
    configure();
    cpu.pc = 0x80000080u; // in the exception vector: every candidate is refused
    // The return address register is set to a refused address too; an acceptable one left there
    // could let the save go through.
    cpu.gpr[31] = 0x80000000u;
    ASSERT_EQ(savestate_request_save(2), 1);
    testing::internal::CaptureStderr();
    savestate_poll(&cpu, 0x80000080u);
    // The wait runs on the test clock: after 1999 ms the request is still pending, and one more
    // millisecond reaches the limit of 2,000 and fails it.
    g_ss_test_now += 1999;
    savestate_poll(&cpu, 0x80000080u);
    EXPECT_EQ(savestate_pending(), 1);
    EXPECT_TRUE(osd_toast_none());
    g_ss_test_now += 1;
    savestate_poll(&cpu, 0x80000080u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: deferring slot 2 — no safe resume PC (hint=0x80000080 cpu=0x80000080"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("savestate: SAVE FAILED slot 2 — no safe resume PC (hint=0x80000080"), std::string::npos) << err;
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(savestate_take_save_failed(), 1);
    // Toasts count slots from 1, the log and the JSON from 0, so slot 2 is shown as 3.
    EXPECT_TRUE(osd_toast_is("Save failed slot 3"));
    EXPECT_FALSE(fs::exists(slot_path(2)));
    char json[160];
    savestate_status_json(json, sizeof json);
    EXPECT_NE(std::string(json).find(",\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":2"),
              std::string::npos)
        << json;
}

TEST_F(SavestateTest, SecondRequestWinsAndTheSaveHasItsThumbnail)
{
    configure();
    fill_machine(7);
    cpu.pc = k_code;
    ASSERT_EQ(savestate_request_save(1), 1);
    // One request is held at a time, so this replaces the one for slot 1 and the single poll below
    // writes slot 4.
    ASSERT_EQ(savestate_request_save(4), 1);
    savestate_poll(&cpu, k_code);
    EXPECT_FALSE(fs::exists(slot_path(1)));
    EXPECT_EQ(savestate_slot_exists(4), 1);
    EXPECT_TRUE(fs::exists(slot_path(4, ".thumb")));
    EXPECT_EQ(savestate_last_save_pc(), k_code);
    EXPECT_TRUE(osd_toast_is("Saved slot 5"));
    char why[64];
    EXPECT_EQ(savestate_slot_compatible(4, why, sizeof why), 1) << why;
    EXPECT_EQ(savestate_slot_compatible(5, why, sizeof why), 0);
    EXPECT_STREQ(why, "missing");
    // Refusals: a title block, then no configuration.
    savestate_set_title_blocked(1);
    EXPECT_EQ(savestate_request_save(3), 0);
    EXPECT_TRUE(osd_toast_is("Save states are unavailable in this game mode"));
    savestate_set_title_blocked(0);
    EXPECT_EQ(savestate_request_save(12), 0);
    g_ss_cfg.configured = 0;
    EXPECT_EQ(savestate_request_load(3), 0);
    EXPECT_TRUE(osd_toast_is("Save states are not available yet"));
}

TEST_F(SavestateTest, SlotFilesOfNoBytesOrOverSixteenMiBAreRefused)
{
    configure();
    u8* data = nullptr;
    size_t len = 0;
    // The size alone decides: savestate_read_slot() hands out 16 MiB of zeros, though that is no
    // snapshot, and refuses one byte more. savestate_slot_exists() has no such upper limit, so the
    // oversized file exists but cannot be read.
    struct {
        size_t size;
        int readable;
    } cases[] = {{0, 0}, {(16u << 20) + 1, 0}, {16u << 20, 1}};
    for (const auto& c : cases) {
        std::ofstream(slot_path(0), std::ios::binary | std::ios::trunc).close();
        fs::resize_file(slot_path(0), c.size);
        EXPECT_EQ(savestate_slot_exists(0), c.size > 0) << c.size;
        EXPECT_EQ(savestate_read_slot(0, &data, &len), c.readable) << c.size;
        EXPECT_EQ(len, c.readable ? c.size : 0u);
        // The caller owns the buffer of a successful read. Setting data back to null keeps a
        // refused read in a later pass from freeing the same buffer twice.
        std::free(data);
        data = nullptr;
    }
}

TEST_F(SavestateTest, LoadWhoseRestoredPcIsRefusedIsUndone)
{
    configure();
    fill_machine(3);
    CPUState saved = cpu;
    // Written directly, since a save request would not accept this address. BIOS and entry match,
    // so the file passes those checks, and the pc is refused when the machine has already been
    // overwritten.
    saved.pc = 0x80000000u;
    ASSERT_EQ(boot_state_save(&saved, k_bios, k_entry, slot_path(6).c_str()), 1);
    fill_machine(4); // the running machine differs from the slot
    cpu.pc = k_code;
    const MachineImage before = machine_image(cpu);
    const u32 core = netplay_core_digest(&cpu), master = netplay_master_digest(&cpu), av = netplay_av_digest();
    ASSERT_EQ(savestate_request_load(6), 1);
    testing::internal::CaptureStderr();
    savestate_poll(&cpu, k_code);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: LOAD FAILED slot 6 "), std::string::npos) << err;
    // The slot holds seed 3 and the machine seed 4, so a part that the undo left out would show up
    // here or in one of the digests.
    EXPECT_EQ(machine_image_diff(machine_image(cpu), before), "");
    EXPECT_EQ(netplay_core_digest(&cpu), core);
    EXPECT_EQ(netplay_master_digest(&cpu), master);
    EXPECT_EQ(netplay_av_digest(), av);
    EXPECT_EQ(cpu.pc, k_code);
    EXPECT_EQ(savestate_take_load_failed(), 1);
    EXPECT_EQ(savestate_take_load_completed(), 0);
    EXPECT_TRUE(osd_toast_is("Load failed slot 7"));
    EXPECT_EQ(g_audio_cycle_resync, 0); // the load reactions never ran
}

// The display read-out of the whole picture, then the thumbnail; Python samples the first by
// the thumbnail rule and compares.
TEST_F(SavestateTest, ThumbnailSamplesTheDisplayAndIsBlackWhileItIsOff)
{
    configure();
    fill_machine(11);
    gpu_write_gp1(0x08000001u); // 320 x 240
    gpu_write_gp1(0x03000000u); // display on
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    ASSERT_FALSE(info.disabled);
    const u32 w = info.width ? u32(info.width) : 320, h = info.height ? u32(info.height) : 240;
    // Two words of size, then the pixels row by row: at 320 x 240 that is 2 + 76,800 words, or
    // 307,208 bytes in the file.
    std::vector<u32> shown = {w, h};
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++)
            shown.push_back(gpu_display_pixel_argb(&info, x, y));
    const std::string display = (root / "display.bin").string();
    write_file(display, shown.data(), shown.size() * 4);
    ASSERT_EQ(savestate_capture_thumb(0), 1);
    ProcessRun r = run_ss_checks({"thumb", slot_path(0, ".thumb"), display});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    gpu_write_gp1(0x03000001u); // display off
    ASSERT_EQ(savestate_capture_thumb(1), 1);
    r = run_ss_checks({"thumb", slot_path(1, ".thumb"), "off"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<u32> px(128 * 96);
    EXPECT_EQ(savestate_read_thumb(1, px.data(), 128, 96), 1);
    EXPECT_EQ(savestate_read_thumb(1, px.data(), 64, 96), 0);
    // A whole file has 12 bytes of header and 128 * 96 * 4 = 49,152 bytes of pixels, so a cut to
    // 100 leaves the header intact and the pixels short.
    fs::resize_file(slot_path(1, ".thumb"), 100); // malformed
    EXPECT_EQ(savestate_read_thumb(1, px.data(), 128, 96), 0);
}

TEST_F(SavestateTest, NetplaySlotWriteStoresOnlyACheckedBlobFromAMatch)
{
    configure();
    const Bytes snap = take_snapshot(&cpu, false);
    const Bytes foreign = take_snapshot(&cpu, false, k_bios ^ 1);
    Bytes cut(snap.begin(), snap.end() - 1), longer = snap;
    longer.push_back(0);
    testing::internal::CaptureStderr();
    // The five calls fail for five reasons, and the messages show the order of the checks: no
    // match runs during any of them, yet the bad slot and the altered blobs are refused on their
    // own account. The intact snapshot passes those checks and is stopped by the one for a match.
    EXPECT_EQ(savestate_write_slot(12, snap.data(), snap.size()), 0);
    EXPECT_EQ(savestate_write_slot(0, foreign.data(), foreign.size()), 0);
    EXPECT_EQ(savestate_write_slot(0, cut.data(), cut.size()), 0);
    EXPECT_EQ(savestate_write_slot(0, longer.data(), longer.size()), 0);
    EXPECT_EQ(savestate_write_slot(0, snap.data(), snap.size()), 0); // no match runs here
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("savestate: write_slot=12 failed (not configured / bad slot)"), std::string::npos) << err;
    EXPECT_NE(err.find("savestate: write_slot=0 refused (" + std::to_string(foreign.size()) + " bytes: bios="),
              std::string::npos) << err;
    EXPECT_NE(err.find("savestate: write_slot=0 refused (" + std::to_string(cut.size()) + " bytes: section "),
              std::string::npos) << err;
    EXPECT_NE(err.find("savestate: write_slot=0 refused (" + std::to_string(longer.size()) +
                       " bytes: 1 bytes after the last section)"),
              std::string::npos) << err;
    EXPECT_NE(err.find("refused (no match in which this side is the guest)"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(slot_path(0)));
}

TEST_F(SavestateTest, FlatLayoutMovesOnceIntoTokenFolders)
{
    const u32 wordsum = 0x0BE5A111u;
    // Builds just enough of a file to be sorted: magic, version and BIOS sum in the first 12 of 40
    // bytes, the rest zero. Version 9 or 10 with wordsum belongs in openbios; another sum, or
    // version 6, goes to scph1001.
    auto header = [](u32 version, u32 bios) {
        std::vector<u8> b(40, 0);
        const u32 w[3] = {BOOT_STATE_MAGIC, version, bios};
        std::memcpy(b.data(), w, sizeof w);
        return b;
    };
    write_file(root / "state_80010000_slot00.pst", header(9, wordsum));    // openbios
    write_file(root / "state_1234_slot01.pst", header(9, 0x12345678u));    // retail
    write_file(root / "state_80010000_slot02.pst", header(6, wordsum));    // too old a version: retail
    write_file(root / "state_80010000_slot03.pst", header(10, wordsum));   // openbios, but taken
    write_file(root / "openbios" / "state_80010000_slot03.pst", std::string("keep"));
    write_file(root / "state_80010000_slot4.pst", header(9, wordsum));     // not a slot name
    fs::create_directories(root / "state_80010000_slot05.pst");           // a folder stays
    testing::internal::CaptureStdout();
    // The move runs inside savestate_configure(), so the old files must be in place by now. Slots
    // 00, 01 and 02 move and 03 is skipped; the slot4 file and the folder appear in neither count.
    savestate_configure(root.path().c_str(), k_bios, k_entry, "openbios", wordsum);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("corvane: savestate BIOS isolate — migrated 3 legacy .pst (skipped 1) under " +
                       root.path().string()),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(root / "openbios" / "state_80010000_slot00.pst"));
    EXPECT_TRUE(fs::exists(root / "scph1001" / "state_1234_slot01.pst"));
    EXPECT_TRUE(fs::exists(root / "scph1001" / "state_80010000_slot02.pst"));
    EXPECT_TRUE(fs::exists(root / "state_80010000_slot03.pst")) << "skipped: stays in the root";
    EXPECT_EQ(read_file_text(root / "openbios" / "state_80010000_slot03.pst"), "keep");
    EXPECT_TRUE(fs::exists(root / "state_80010000_slot4.pst"));
    EXPECT_EQ(read_file_text(root / ".pst_bios_isolated"), "corvane-pst-bios-isolated-v1\nmoved=3\nskipped=1\n");
    EXPECT_EQ(std::string(savestate_dir()), (root / "openbios").string());

    // Found the marker: a second start moves nothing, and says so by silence.
    write_file(root / "state_80010000_slot06.pst", header(9, wordsum));
    testing::internal::CaptureStdout();
    savestate_set_disc_scope(2);
    savestate_configure(root.path().c_str(), k_bios, k_entry, "openbios", wordsum);
    savestate_set_disc_scope(0);
    const std::string again = testing::internal::GetCapturedStdout();
    EXPECT_EQ(again.find("migrated"), std::string::npos) << again;
    EXPECT_TRUE(fs::exists(root / "state_80010000_slot06.pst"));
    // The two are slots 00 and 03 in openbios, whose names have no disc part while the scope is 2.
    EXPECT_NE(again.find("corvane: 2 savestate(s) in " + (root / "openbios").string() + " predate per-disc naming"),
              std::string::npos)
        << again;
}

} // namespace
