// The launcher's new memory card: its bytes frame by frame, read back by the independent card
// reader and accepted by the runtime's card loader; an empty path touches nothing, and a card
// that cannot be written leaves the file that was there whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/core/launcher_memcard_format.h"
#include "runtime/ports/memcard.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// A non-zero exit is recorded as a failure and gives a null value, so the output of a failed run
// never reaches the JSON parser.
nlohmann::json card_reader(const std::string& path)
{
    const ProcessRun r = run_process({"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/ports/memcard_reader.py", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

TEST(LauncherMemcardFormat, EmptyCardReadBackAndLoadedByTheRuntime)
{
    ScratchDir dir;
    const std::string path = (dir / "new.mcd").string();
    write_file(path, std::string(300, 'o')); // "New" pointed at an existing file replaces it
    ASSERT_EQ(skiffui_memcard_format_file(path.c_str()), 0);
    // 300 bytes went in and 131072 must come out, so the old contents neither survive nor set the
    // size.
    const std::vector<u8> card = read_file_bytes(path);
    // An assertion that stops the test, because the loops below index up to the last byte: 1024
    // frames of 128 bytes.
    ASSERT_EQ(card.size(), 131072u);
    EXPECT_EQ(card[0], 'M');
    EXPECT_EQ(card[1], 'C');
    // The last byte of a frame is the XOR of the 127 before it: 'M' ^ 'C' = 0x4D ^ 0x43 = 0x0E,
    // the other bytes being zero.
    EXPECT_EQ(card[127], 0x0E);
    // 0xA0 ^ 0xFF ^ 0xFF = 0xA0, since the two 0xFF bytes cancel out.
    for (int n = 1; n <= 15; n++) {
        const u8* f = card.data() + 128 * n;
        EXPECT_EQ(f[0], 0xA0) << n;
        EXPECT_EQ(f[8], 0xFF) << n;
        EXPECT_EQ(f[9], 0xFF) << n;
        EXPECT_EQ(f[127], 0xA0) << n;
    }
    // Four 0xFF bytes cancel in pairs, so the checksum of these frames is 0.
    for (int n = 16; n <= 35; n++) {
        const u8* f = card.data() + 128 * n;
        EXPECT_EQ(std::vector<u8>(f, f + 4), std::vector<u8>(4, 0xFF)) << n;
        EXPECT_EQ(f[127], 0x00) << n;
    }
    for (size_t i = 36 * 128; i < 63 * 128; i++)
        ASSERT_EQ(card[i], 0) << i;
    EXPECT_TRUE(std::equal(card.begin(), card.begin() + 128, card.begin() + 63 * 128));
    for (size_t i = 8192; i < card.size(); i++)
        ASSERT_EQ(card[i], 0xFF) << i;
    // XORing a whole frame, checksum included, must give 0. This also catches a stray byte at an
    // offset the checks above do not look at.
    for (int n = 0; n < 64; n++) {
        u8 x = 0;
        for (int i = 0; i < 128; i++)
            x ^= card[128 * n + i];
        EXPECT_EQ(x, 0) << "frame " << n;
    }

    const nlohmann::json j = card_reader(path);
    EXPECT_EQ(j["size"], 131072);
    EXPECT_EQ(j["header_ok"], true);
    EXPECT_EQ(j["frame63_is_header"], true);
    EXPECT_EQ(j["tail_all_ff"], true);
    EXPECT_EQ(j["files"].size(), 0u);
    EXPECT_EQ(j["errors"].size(), 0u) << j["errors"].dump();

    MemcardSlotPaths slots{};
    slots.slot[0] = {path.c_str(), 1};
    memcard_init_slots(nullptr, &slots);
    EXPECT_EQ(memcard_is_present(0), 1);
    std::vector<u8> loaded(MEMCARD_SIZE);
    ASSERT_EQ(memcard_export_raw(0, loaded.data()), 0);
    EXPECT_EQ(loaded, card);
    // The slots are cleared before the file is read again, so the comparison also covers whatever
    // the loader does when a card is taken away.
    memcard_init_slots(nullptr, &(slots = MemcardSlotPaths{}));
    EXPECT_EQ(read_file_bytes(path), card) << "the loader left the card as it was";
}

TEST(LauncherMemcardFormat, RefusedPathsAndFailedWritesLeaveFilesAlone)
{
    ScratchDir dir;
    EXPECT_EQ(skiffui_memcard_format_file(nullptr), -1);
    const auto cwd = std::filesystem::current_path();
    // An empty relative path would resolve to the working folder, so that is moved to an empty
    // one. The check that follows does not stop the test, so the old folder is always restored.
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(skiffui_memcard_format_file(""), -1);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "an empty path touches nothing";

    const std::string path = (dir / "card.mcd").string();
    // As long as a new card but with other bytes, so a replaced file would show in the contents
    // even with its size unchanged.
    const std::string old(131072, 'k');
    write_file(path, old);
    EXPECT_EQ(in_child([&] { return skiffui_memcard_format_file(path.c_str()) == -1; }, false, 65536), 1);
    EXPECT_EQ(read_file_text(path), old);
    // No half-written helper file may stay beside the card either.
    EXPECT_TRUE(strays(dir.path(), {"card.mcd"}).empty());
    EXPECT_EQ(skiffui_memcard_format_file((dir / "no/such/folder.mcd").string().c_str()), -1);
}

} // namespace
