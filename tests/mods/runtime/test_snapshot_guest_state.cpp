// Plugin state in a machine snapshot file of a running guest program: two active providers
// (and an inactive one) keep host-side state that follows the translated program
// snapshot_run's checkpoints. The file the snapshot container writes at one checkpoint holds
// section 22, which the Python readers (the snapshot tests' container reader and
// snapshot_blob.py, struct) parse as the providers' records; loading it at a later checkpoint
// puts the providers back with the machine, tells each active loaded observer once (a shared
// callback once), and the program runs on to the later checkpoint with the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

GUEST_TRANSLATION(snapshot_run)

using namespace CorvaneV4;

namespace {

constexpr u32 k_bios = 0x1B105EEDu, k_entry = 0x80010000u;
constexpr u32 k_saved_round = 12, k_later_round = 29;

// a.x counts the checkpoints it saw and keeps the last round; a.y keeps 300 bytes made from
// the round (enough for the container to compress the section).
struct Counter {
    u32 checkpoints = 0;
    u32 round = 0;
};
Counter s_x;
u8 s_y[300];
int s_x_reads, s_y_reads, s_other_reads;

void follow(u32 round)
{
    s_x.checkpoints++;
    s_x.round = round;
    for (u32 i = 0; i < sizeof s_y; ++i)
        s_y[i] = u8(round * 7 + i);
}

u32 x_bytes() { return sizeof s_x; }
int x_write(u8* out, u32 size) { return size == sizeof s_x ? (std::memcpy(out, &s_x, size), 1) : 0; }
int x_validate(const u8*, u32 size) { return size == sizeof s_x; }
void x_read(const u8* data, u32) { std::memcpy(&s_x, data, sizeof s_x), ++s_x_reads; }
u32 y_bytes() { return sizeof s_y; }
int y_write(u8* out, u32 size) { return size == sizeof s_y ? (std::memcpy(out, s_y, size), 1) : 0; }
int y_validate(const u8*, u32 size) { return size == sizeof s_y; }
void y_read(const u8* data, u32) { std::memcpy(s_y, data, sizeof s_y), ++s_y_reads; }
void other_read(const u8*, u32) { ++s_other_reads; }

int s_shared_calls, s_own_calls, s_inactive_calls;
size_t s_loaded_size;
void shared_observer(const u8*, size_t size) { ++s_shared_calls, s_loaded_size = size; }
void own_observer(const u8*, size_t) { ++s_own_calls; }
void inactive_observer(const u8*, size_t) { ++s_inactive_calls; }

class SnapshotGuestState : public DispatchTest {
protected:
    static inline SnapshotGuestState* s_test;
    ScratchDir dir;
    std::string file;
    std::unique_ptr<LiveDisc> live;
    std::vector<ModPackage> packages;
    Counter x_at_save, x_later;
    std::vector<u8> y_later;
    int loads = 0, later_visits = 0;
    bool later_same = false;

    void SetUp() override
    {
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        mod_snapshot_clear_for_tests();
        s_x = {};
        std::memset(s_y, 0, sizeof s_y);
        s_x_reads = s_y_reads = s_other_reads = s_shared_calls = s_own_calls = s_inactive_calls = 0;
        file = (dir / "slot.pst").string();
        live = std::make_unique<LiveDisc>("");
        packages.resize(3);
        ModResolution plan = plan_of({});
        const char* ids[] = {"a.w", "a.x", "a.y"};
        for (int i = 0; i < 3; ++i) {
            packages[i].id = ids[i];
            plan.packages.push_back(&packages[i]);
        }
        ASSERT_TRUE(live->install(std::move(plan)));
    }
    void TearDown() override
    {
        live.reset();
        mod_snapshot_clear_for_tests();
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    static void bios_row(CPUState* cpu)
    {
        u32 round;
        if (!checkpoint_call(cpu, &round))
            return;
        follow(round);
        s_test->checkpoint(cpu, round);
    }

    void checkpoint(CPUState* c, u32 round)
    {
        if (round == k_saved_round && loads == 0) {
            ASSERT_EQ(boot_state_save(c, k_bios, k_entry, file.c_str()), 1);
            x_at_save = s_x;
        }
        if (round != k_later_round)
            return;
        if (later_visits++ > 0) {
            later_same = s_x.checkpoints == x_later.checkpoints && s_x.round == x_later.round &&
                         std::memcmp(s_y, y_later.data(), sizeof s_y) == 0;
            return;
        }
        x_later = s_x;
        y_later.assign(s_y, s_y + sizeof s_y);
        ASSERT_EQ(boot_state_load(file.c_str(), k_bios, k_entry, c), 1);
        loads++;
        psx_cycles_resync_after_restore(c);
        interrupts_resync_after_restore();
        psx_scheduler_resume_at(c->pc); // nothing of this frame may need destroying: it is left by an escape
    }
};

} // namespace

TEST_F(SnapshotGuestState, ASavedFileHoldsTheProvidersAndItsLoadRestoresThem)
{
    const ZUDIvaSnapshotProvider y = {2, y_bytes, y_write, y_validate, y_read, nullptr};
    const ZUDIvaSnapshotProvider x = {5, x_bytes, x_write, x_validate, x_read, nullptr};
    const ZUDIvaSnapshotProvider other = {1, x_bytes, x_write, x_validate, other_read, nullptr};
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.y", &y), 1);
    ASSERT_EQ(psx_mod_register_snapshot_provider("b.off", &other), 1); // no package of the plan
    ASSERT_EQ(psx_mod_register_snapshot_provider("a.x", &x), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.x", shared_observer), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.y", shared_observer), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("a.w", own_observer), 1);
    ASSERT_EQ(psx_mod_register_snapshot_loaded_observer("b.off", inactive_observer), 1);

    run_guest_from_run_loop("snapshot_run", &guest_snapshot_run::k_psx_game_tables);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    ASSERT_EQ(loads, 1);
    EXPECT_EQ(later_visits, 2);

    // What the file holds, as Python reads it: version 10 with section 22 last, the two
    // active providers in name order with their state at the save.
    EXPECT_EQ(x_at_save.checkpoints, k_saved_round);
    std::string y_hex;
    for (u32 i = 0; i < sizeof s_y; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", u8(k_saved_round * 7 + i));
        y_hex += h;
    }
    const ProcessRun r = run_process(
        {"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/mods/runtime/snapshot_blob.py", "snapshot", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "10 [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14, 18, 21, 20, 22]\n"
                     "[{\"name\": \"a.x\", \"version\": 5, \"payload\": \"0c0000000c000000\"}, "
                     "{\"name\": \"a.y\", \"version\": 2, \"payload\": \"" +
                         y_hex + "\"}]\n");

    // The load put each provider back once, heard by each observer once, and the run from
    // the saved checkpoint reached the later one with the state the first run had there.
    EXPECT_EQ(s_x_reads, 1);
    EXPECT_EQ(s_y_reads, 1);
    EXPECT_EQ(s_other_reads, 0);
    EXPECT_EQ(s_shared_calls, 1) << "a.x and a.y share one callback";
    EXPECT_EQ(s_own_calls, 1);
    EXPECT_EQ(s_inactive_calls, 0);
    EXPECT_EQ(s_loaded_size, size_t(std::filesystem::file_size(file)));
    EXPECT_EQ(x_later.checkpoints, k_later_round);
    EXPECT_TRUE(later_same) << "after the load the provider counted from the saved round again";
    EXPECT_EQ(s_x.checkpoints, 40u) << "the last round's count, not one that kept the 17 undone rounds";
}
