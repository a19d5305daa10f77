// Memory-card image files: the empty card checked by an independent reader of the card
// layout, files that are not card images left alone, write-back that fails without losing
// the card (and says so once, on standard error and on screen), a write-back killed at
// random moments never leaving a mix, and the slot operations of netplay and the launcher
// glue.
#include "tests/ports/sio_fixture.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "host/host_osd.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/support/child_process.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

Bytes sector(u8 seed)
{
    Bytes s(MEMCARD_SECTOR_SIZE);
    for (u32 i = 0; i < s.size(); i++)
        s[i] = u8(seed * 31 + i);
    return s;
}

s32 dirty_of(u32 slot)
{
    s32 present = 0, dirty = 0;
    memcard_debug_info(slot, nullptr, 0, nullptr, &present, &dirty);
    return dirty;
}

int count_lines(const std::string& s, const std::string& needle)
{
    int n = 0;
    for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1))
        n++;
    return n;
}

class MemcardTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override { sio_test_reset(); }
    void TearDown() override { memcard_init_slots(nullptr, nullptr); }
};

TEST_F(MemcardTest, MissingCardIsCreatedEmptyAndOthersAreLeftAlone)
{
    const Bytes short_file(100, 0x5A);
    write_file(dir / "card2.mcd", short_file);
    testing::internal::CaptureStderr();
    memcard_init(dir.path().c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(read_file_bytes(dir / "card2.mcd"), short_file) << "a file that is no card image is not replaced";
    EXPECT_EQ(count_lines(err, "card2.mcd"), 1) << err;

    const Bytes card = read_file_bytes(dir / "card1.mcd");
    ASSERT_EQ(card.size(), MEMCARD_SIZE);
    const nlohmann::json j = memcard_reader_view(dir / "card1.mcd");
    EXPECT_TRUE(j["errors"].empty()) << j.dump();
    EXPECT_TRUE(j["header_ok"]);
    EXPECT_TRUE(j["frame63_is_header"]);
    EXPECT_TRUE(j["tail_all_ff"]) << "frames 64-1,023 all 0xFF";
    for (const auto& e : j["directory"]) {
        EXPECT_EQ(e["state"], 0xA0);
        EXPECT_EQ(e["next"], 0xFFFF);
    }
    for (const auto& b : j["broken"])
        EXPECT_EQ(b, 0xFFFFFFFFu);
    EXPECT_TRUE(j["files"].empty());

    // A file one byte too long is no card image either, and stays as it is.
    Bytes too_long = card;
    too_long.push_back(0);
    write_file(dir / "card2.mcd", too_long);
    testing::internal::CaptureStderr();
    memcard_init(dir.path().c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(read_file_bytes(dir / "card2.mcd"), too_long);
}

// The on-screen display's clock, moved by hand, and whether a toast shows.
u32 s_osd_ms;
u32 osd_clock() { return s_osd_ms; }
bool toast_showing()
{
    const u32* pixels = nullptr;
    int w = 0, h = 0;
    return host_osd_image(&pixels, &w, &h) == 1;
}
void let_toasts_expire()
{
    s_osd_ms += 60000;
    toast_showing();
}

TEST_F(MemcardTest, FailedWriteBackKeepsTheCardAndSaysSoOnce)
{
    host_osd_set_clock(osd_clock);
    let_toasts_expire();
    EXPECT_FALSE(toast_showing());
    memcard_init(dir.path().c_str());
    const Bytes before = read_file_bytes(dir / "card1.mcd");
    // A regular file where the card's folder should be: every write there fails.
    write_file(dir / "blocked", Bytes{1});
    const std::string unwritable = dir / "blocked/card1.mcd";
    ASSERT_EQ(memcard_rebind_path(0, unwritable.c_str()), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_write_sector(0, 7, sector(7).data()), 0);
    memcard_flush(0);
    memcard_flush(0);
    memcard_flush_all();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err, "cannot write " + unwritable), 1) << err;
    EXPECT_TRUE(toast_showing()) << "the player is told on screen too";
    EXPECT_EQ(dirty_of(0), 1);
    EXPECT_EQ(read_file_bytes(dir / "card1.mcd"), before);
    let_toasts_expire();
    memcard_flush(0);
    EXPECT_FALSE(toast_showing()) << "once per run of failures";

    // The folder becomes writable: the next flush writes the card and clears dirty.
    fs::remove(dir / "blocked");
    fs::create_directory(dir / "blocked");
    memcard_flush(0);
    EXPECT_EQ(dirty_of(0), 0);
    Bytes got(MEMCARD_SECTOR_SIZE);
    const Bytes file = read_file_bytes(unwritable);
    ASSERT_EQ(file.size(), MEMCARD_SIZE);
    EXPECT_EQ(Bytes(file.begin() + 7 * 128, file.begin() + 8 * 128), sector(7));

    // After a success, the next failure is told again; import_raw reports its own.
    fs::remove_all(dir / "blocked");
    write_file(dir / "blocked", Bytes{1});
    testing::internal::CaptureStderr();
    Bytes image(MEMCARD_SIZE, 0x11);
    EXPECT_EQ(memcard_import_raw(0, image.data()), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(err, "cannot write"), 1);
    EXPECT_TRUE(toast_showing());
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(dirty_of(0), 1);
    Bytes back(MEMCARD_SIZE);
    EXPECT_EQ(memcard_export_raw(0, back.data()), 0);
    EXPECT_EQ(back, image) << "the image stays in memory";
    let_toasts_expire();
    host_osd_set_clock(nullptr);
}

TEST_F(MemcardTest, FileSizeLimitLeavesTheOldCardWhole)
{
    memcard_init(dir.path().c_str());
    const Bytes before = read_file_bytes(dir / "card1.mcd");
    const std::string errors = dir / "stderr.txt";
    const int r = in_child(
        [&] {
            if (!std::freopen(errors.c_str(), "w", stderr))
                return false;
            memcard_write_sector(0, 100, sector(1).data());
            memcard_flush(0);
            memcard_flush(0);
            if (dirty_of(0) != 1 || read_file_bytes(dir / "card1.mcd") != before)
                return false;
            // The limit lifted, the next flush gets the card out.
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &none);
            memcard_flush(0);
            return dirty_of(0) == 0;
        },
        false, 65536);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(count_lines(read_file_text(errors), "File too large"), 1) << read_file_text(errors);
    const Bytes after = read_file_bytes(dir / "card1.mcd");
    ASSERT_EQ(after.size(), MEMCARD_SIZE);
    EXPECT_EQ(Bytes(after.begin() + 100 * 128, after.begin() + 101 * 128), sector(1));
    EXPECT_EQ(strays(dir.path(), {"card1.mcd", "card2.mcd", "stderr.txt"}), std::vector<std::string>{})
        << "no temporary file left behind";
}

// The image after n writes of the crash test's loop: sector i % 1024 gets sector(i).
struct ImageSequence {
    Bytes image = Bytes(MEMCARD_SIZE);
    u32 n = 0;
    ImageSequence() { memcard_format(image.data()); }
    void step()
    {
        const Bytes s = sector(u8(n));
        std::memcpy(image.data() + (n % 1024) * 128, s.data(), 128);
        n++;
    }
    std::string sha() const
    {
        u8 d[32];
        psx_sha256_compute(image.data(), image.size(), d);
        return std::string((const char*)d, 32);
    }
};

TEST_F(MemcardTest, KilledWriteBackNeverLeavesAMix)
{
    std::mt19937 rng(12345);
    const std::string path = dir / "card1.mcd";
    int seen_progress = 0;
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        fs::remove(path);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            memcard_init(dir.path().c_str());
            for (u32 i = 0;; i++) {
                memcard_write_sector(0, i % 1024, sector(u8(i)).data());
                memcard_flush(0);
                if (write(pipefd[1], &i, 4) != 4)
                    _exit(2);
            }
        }
        close(pipefd[1]);
        // Write-backs take 1-15 ms here (each one is synced), so kills land anywhere in them.
        std::this_thread::sleep_for(std::chrono::microseconds(10000 + rng() % 110000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // The last write the child reported done; the one after it may have landed too.
        s64 last = -1;
        u32 v;
        while (read(pipefd[0], &v, 4) == 4)
            last = v;
        close(pipefd[0]);
        if (!fs::exists(path))
            continue; // killed before the first card was written
        u8 disk[32];
        ASSERT_EQ(psx_sha256_file(path.c_str(), disk), 0);
        const std::string on_disk((const char*)disk, 32);
        ImageSequence seq;
        while ((s64)seq.n < last + 1)
            seq.step(); // seq: the image of the last reported write
        const std::string reported = seq.sha();
        seq.step();
        const bool matches = on_disk == reported || on_disk == seq.sha();
        if (last < 0) { // killed during the first writes: the empty card or the first write
            ImageSequence empty;
            ImageSequence one;
            one.step();
            EXPECT_TRUE(on_disk == empty.sha() || on_disk == one.sha());
        } else {
            EXPECT_TRUE(matches) << "after " << last + 1 << " writes";
        }
        EXPECT_EQ(fs::file_size(path), MEMCARD_SIZE);
        seen_progress += last > 0;
    }
    EXPECT_GT(seen_progress, 5) << "children got writes done before the kill";
}

TEST_F(MemcardTest, SlotOperations)
{
    memcard_init(dir.path().c_str());
    Bytes out(2000, 0);
    EXPECT_EQ(memcard_debug_read_buffer(0, 131000, 1000, out.data()), 72u);
    EXPECT_EQ(memcard_debug_read_buffer(0, 131072, 10, out.data()), 0u);
    EXPECT_EQ(memcard_debug_read_buffer(2, 0, 10, out.data()), 0u);
    EXPECT_EQ(memcard_read_sector(0, 1024, out.data()), -1);
    EXPECT_EQ(memcard_write_sector(2, 0, out.data()), -1);

    // A save of three blocks in use.
    Bytes image(MEMCARD_SIZE);
    memcard_format(image.data());
    image[1 * 128] = 0x51, image[2 * 128] = 0x52, image[3 * 128] = 0x53;
    const std::string three = dir / "three.mcd";
    write_file(three, image);
    MemcardSummary s{};
    static_assert(sizeof(MemcardSummary) == 48);
    EXPECT_EQ(memcard_summary_path(three.c_str(), &s), 0);
    EXPECT_EQ(s.exists, 1);
    EXPECT_EQ(s.valid, 1);
    EXPECT_EQ(s.blocks_used, 3);
    EXPECT_EQ(s.blocks_total, 15u);
    EXPECT_EQ(s.used[0] + s.used[1] + s.used[2] + s.used[3], 3);
    EXPECT_EQ(s.bytes_read, MEMCARD_SIZE);
    EXPECT_GT(s.mtime, 1600000000u);
    EXPECT_EQ(memcard_summary_path((dir / "none.mcd").c_str(), &s), 0);
    EXPECT_EQ(s.exists, 0);
    EXPECT_EQ(memcard_summary_path(three.c_str(), nullptr), -1);

    // A relative path of two folder levels: both folders made, the card loaded only by reload.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(memcard_rebind_path(0, "saves/match/card.mcd"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "saves/match"));
    EXPECT_FALSE(fs::exists(dir.path() / "saves/match/card.mcd"));
    fs::copy_file(three, dir.path() / "saves/match/card.mcd");
    EXPECT_EQ(memcard_read_sector(0, 1, out.data()), 0);
    EXPECT_EQ(out[0], 0xA0) << "not loaded yet";
    EXPECT_EQ(memcard_reload_bound(), 0);
    EXPECT_EQ(memcard_read_sector(0, 1, out.data()), 0);
    EXPECT_EQ(out[0], 0x51);
    fs::current_path(cwd);

    // Rebinding a slot whose image is not yet in its file writes it there first.
    const std::string a = dir / "a.mcd";
    ASSERT_EQ(memcard_rebind_path(1, a.c_str()), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(memcard_reload_bound(), 0);
    EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "cannot read"), 2) << "both files are missing";
    EXPECT_EQ(memcard_is_present(1), 0) << "no such file yet";
    EXPECT_EQ(memcard_import_raw(1, image.data()), 0);
    EXPECT_EQ(memcard_write_sector(1, 40, sector(40).data()), 0);
    ASSERT_EQ(memcard_rebind_path(1, (dir / "b.mcd").c_str()), 0);
    const Bytes a_file = read_file_bytes(a);
    ASSERT_EQ(a_file.size(), MEMCARD_SIZE);
    EXPECT_EQ(Bytes(a_file.begin() + 40 * 128, a_file.begin() + 41 * 128), sector(40));
    EXPECT_EQ(dirty_of(1), 0);

    // Moving both cards to another folder carries their contents.
    EXPECT_EQ(memcard_rebind_dir((dir / "moved").c_str()), 0);
    EXPECT_EQ(read_file_bytes(dir / "moved/card1.mcd").size(), MEMCARD_SIZE);
    const Bytes moved = read_file_bytes(dir / "moved/card2.mcd");
    ASSERT_EQ(moved.size(), MEMCARD_SIZE);
    EXPECT_EQ(Bytes(moved.begin() + 40 * 128, moved.begin() + 41 * 128), sector(40));
    EXPECT_EQ(memcard_rebind_dir(""), -1);

    // Unbinding empties the slot.
    EXPECT_EQ(memcard_rebind_path(1, nullptr), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(memcard_rebind_path(2, "x"), -1);
    EXPECT_EQ(memcard_format_file(""), -1);
    EXPECT_EQ(memcard_format_file((dir / "f.mcd").c_str()), 0);
    EXPECT_EQ(memcard_reader_view(dir / "f.mcd")["errors"].size(), 0u);
}

TEST_F(MemcardTest, PathsTooLongAreRefusedNotCut)
{
    const std::string deep = (dir.path() / std::string(200, 'a') / std::string(200, 'b') / std::string(120, 'c')).string();
    testing::internal::CaptureStderr();
    memcard_init(deep.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_EQ(count_lines(err, "longer than 511"), 2) << err;
    EXPECT_FALSE(fs::exists(dir.path() / std::string(200, 'a'))) << "no folder of a cut path either";

    memcard_init(dir.path().c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(memcard_rebind_path(0, (deep + "/card.mcd").c_str()), -1);
    EXPECT_EQ(memcard_rebind_dir(deep.c_str()), -1);
    testing::internal::GetCapturedStderr();
    char path[600];
    memcard_debug_info(0, path, sizeof path, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(path), dir / "card1.mcd") << "the slot keeps its file";
}

TEST_F(MemcardTest, UnreadableCardIsNotReplaced)
{
    // A card the program may not read (here: a child that is not root) is not "missing":
    // creating an empty card there would destroy the saves in it.
    fs::permissions(dir.path(), fs::perms::all);
    const Bytes saves(MEMCARD_SIZE, 0x42);
    write_file(dir / "card1.mcd", saves);
    fs::permissions(dir / "card1.mcd", fs::perms::none);
    const int r = in_child(
        [&] {
            std::freopen("/dev/null", "w", stderr);
            memcard_init(dir.path().c_str());
            return memcard_is_present(0) == 0 && memcard_is_present(1) == 1;
        },
        true);
    EXPECT_EQ(r, 1);
    fs::permissions(dir / "card1.mcd", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file_bytes(dir / "card1.mcd"), saves);
}

} // namespace
