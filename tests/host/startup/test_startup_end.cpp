// The end of a lobby match in this process: the teardown that keeps the lobby writes the
// memory cards out (a card whose write-back failed during play reaches its file once the
// folder is back), and the rematch's launcher answers: only the user closing it (1) leaves
// the lobby; every answer but a start disconnects and ends with status 0. The lobby's leave
// is wrapped at link time to count its calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/startup/startup_boot.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/memcard.h"
#include "tests/support/files.h"

namespace {
int s_lobby_leaves;
}

extern "C" {
void __real__Z15psx_lobby_leavev(void);
void __wrap__Z15psx_lobby_leavev(void)
{
    s_lobby_leaves++;
    __real__Z15psx_lobby_leavev();
}
}

namespace fs = std::filesystem;

namespace {

TEST(StartupEnd, TheTeardownWritesTheCardsOut)
{
    ScratchDir dir;
    const fs::path folder = dir / "cards";
    memcard_init(folder.c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    u8 sector[128];
    for (int i = 0; i < 128; i++)
        sector[i] = u8(i * 7 + 1);
    // The folder goes away during play: the card protocol's write-back fails, the card keeps
    // its change; the folder is back before the match ends.
    fs::remove_all(folder);
    ASSERT_EQ(memcard_write_sector(0, 5, sector), 0);
    memcard_flush(0);
    ASSERT_FALSE(fs::exists(folder / "card1.mcd"));
    fs::create_directories(folder);

    teardown_game_session_keep_lobby();
    const std::vector<u8> image = read_file_bytes(folder / "card1.mcd");
    ASSERT_EQ(image.size(), 131072u);
    EXPECT_TRUE(std::equal(sector, sector + 128, image.begin() + 5 * 128)) << "the sector the guest wrote";
    EXPECT_FALSE(fs::exists(folder / "card2.mcd")) << "an unchanged card is not rewritten";
}

TEST(StartupEnd, OnlyAClosedLauncherLeavesTheLobby)
{
    ScratchDir dir;
    const std::string argv0 = (dir / "corvane").string();
    setenv("PSX_TEST_LAUNCHER_RESULTS", "1,2,3", 1);
    psx_switches_reset_for_tests();
    const struct {
        int result, leaves;
    } rows[] = {{1, 1}, {2, 0}, {3, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        StartupState st;
        st.writable_dir = dir.path();
        s_lobby_leaves = 0;
        EXPECT_EQ(startup_lobby_rematch(st, argv0.c_str()), 0) << "no next match";
        EXPECT_EQ(st.exit_status, 0);
        EXPECT_EQ(s_lobby_leaves, r.leaves);
    }
    unsetenv("PSX_TEST_LAUNCHER_RESULTS");
    psx_switches_reset_for_tests();
}

} // namespace
