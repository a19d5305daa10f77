// Publishing the localisation layer's executable table words, through the plugins'
// registered hooks on a reset machine: not before the executable's entry hook nor before its
// file table reads as loaded, again after a restore, a foreign word stopping the run in a
// child process; and the upsert rule of the patch list.
#include <gtest/gtest.h>

#include "game/features/velk_localization.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_registry.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/support/machine_fixture.h"

using namespace velk_localization;

namespace {

constexpr uint32_t k_row5 = 0x800F0E18 + 12 * 5;

class VelkPublish : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        reset();
        fntrace_restore_game_started(0);
        psx_host_write_word(k_row5, 0x1111);
        psx_host_write_word(k_row5 + 4, 0x2222);
    }
    void TearDown() override
    {
        reset();
        fntrace_restore_game_started(0);
        MachineTest::TearDown();
    }
    // The executable's entry as the runtime calls it for a plugin.
    void enter(const char* id = "velk.translation")
    {
        for (const CorvaneV4::ModFunctionEntryHook& h : CorvaneV4::mod_function_entry_hooks(id))
            if (h.address == 0x800DAE8C && h.entry)
                h.entry(&cpu, h.address);
    }
    void vblank(const char* id = "velk.translation") { CorvaneV4::mod_invoke_vblank_plugin(id); }
    void prepare_two()
    {
        upsert_patch(k_row5, 0x1111, 0xAAAA);
        upsert_patch(k_row5 + 4, 0x2222, 0xBBBB);
        state().guest_blobs.push_back({0x80100001, {1, 2, 3}});
        psx_host_write_byte(0x80100004, 0xEE);
    }
};

} // namespace

TEST_F(VelkPublish, TheWordsWaitForTheEntryAndTheLoadedTableThenAreWrittenOnce)
{
    prepare_two();
    psx_host_write_word(0x800F0E18, 28);
    const uint64_t published = mod_counter_value("velk.language.tables_published");
    vblank();
    EXPECT_EQ(psx_read_word(k_row5), 0x1111u) << "no write at a vblank before the entry";

    psx_host_write_word(0x800F0E18, 0);
    enter();
    EXPECT_EQ(psx_read_word(k_row5), 0x1111u) << "no write before the file table is in RAM";
    EXPECT_FALSE(state().applied);

    psx_host_write_word(0x800F0E18, 28);
    vblank();
    EXPECT_EQ(psx_read_word(k_row5), 0xAAAAu);
    EXPECT_EQ(psx_read_word(k_row5 + 4), 0xBBBBu);
    EXPECT_EQ(psx_read_byte(0x80100001), 1u);
    EXPECT_EQ(psx_read_byte(0x80100003), 3u);
    EXPECT_EQ(psx_read_byte(0x80100004), 0xEEu) << "the blob's bytes and no more";
    EXPECT_TRUE(state().applied);
    EXPECT_EQ(mod_counter_value("velk.language.tables_published"), published + 1);

    // The other ids' hooks and later vblanks return at once.
    psx_host_write_word(k_row5, 0x5555);
    vblank("velk.japanese-media");
    enter("velk.japanese-fmvs");
    EXPECT_EQ(psx_read_word(k_row5), 0x5555u);
    EXPECT_EQ(mod_counter_value("velk.language.tables_published"), published + 1);
}

TEST_F(VelkPublish, ARestoreWritesAgainOnlyWhenTheGameHadStarted)
{
    prepare_two();
    psx_host_write_word(0x800F0E18, 28);
    enter();
    const uint64_t published = mod_counter_value("velk.language.tables_published");

    // A state saved after publishing: every word already holds its value and passes.
    CorvaneV4::mod_invoke_savestate_plugin("velk.translation");
    EXPECT_FALSE(state().applied) << "the game had not started";
    EXPECT_FALSE(state().exe_entered);
    fntrace_restore_game_started(1);
    CorvaneV4::mod_invoke_savestate_plugin("velk.translation");
    EXPECT_TRUE(state().applied);
    EXPECT_EQ(mod_counter_value("velk.language.tables_published"), published + 1);

    // A state saved before: the untouched words pass and are written.
    psx_host_write_word(k_row5, 0x1111);
    psx_host_write_word(k_row5 + 4, 0x2222);
    CorvaneV4::mod_invoke_savestate_plugin("velk.translation");
    EXPECT_EQ(psx_read_word(k_row5), 0xAAAAu);
    EXPECT_EQ(psx_read_word(k_row5 + 4), 0xBBBBu);
}

TEST_F(VelkPublish, AForeignWordStopsTheRunNamingIt)
{
    prepare_two();
    psx_host_write_word(0x800F0E18, 28);
    psx_host_write_word(k_row5 + 4, 0xDEADBEEF);
    const ScratchDir dir;
    const HaltResult r = halt_in_child(dir, [&] { enter(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.reason, "Velk language mod: Executable table at 800f0e58: expected 00002222, found deadbeef");
    EXPECT_EQ(psx_read_word(k_row5), 0x1111u);
}

TEST_F(VelkPublish, TheLaterValueWinsAndOnlyANewAddressClearsApplied)
{
    // No patches: nothing is published even with blobs.
    state().guest_blobs.push_back({0x80100000, {9}});
    psx_host_write_word(0x800F0E18, 28);
    enter();
    EXPECT_FALSE(state().applied);
    EXPECT_EQ(psx_read_byte(0x80100000), 0u);

    upsert_patch(k_row5, 0x1111, 0xAAAA);
    vblank();
    ASSERT_TRUE(state().applied);
    upsert_patch(k_row5, 0x9999, 0xCCCC);
    ASSERT_EQ(state().patches.size(), 1u);
    EXPECT_EQ(state().patches[0].expected, 0x1111u) << "the first expected word stays";
    EXPECT_EQ(state().patches[0].value, 0xCCCCu);
    EXPECT_TRUE(state().applied) << "the same address leaves applied";
    upsert_patch(k_row5 + 8, 0, 1);
    EXPECT_EQ(state().patches.size(), 2u);
    EXPECT_FALSE(state().applied);

    CorvaneV4::mod_reset_plugin_sessions();
    EXPECT_TRUE(state().patches.empty());
    EXPECT_TRUE(state().guest_blobs.empty());
    EXPECT_FALSE(state().applied || state().exe_entered || state().fan_movies_active);
}
