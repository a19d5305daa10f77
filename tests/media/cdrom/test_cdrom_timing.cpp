// The drive's timing on the guest clock: the first sector and the sector period at each
// speed setting (divisors, instant rates, a warm route, XA mode), lateness carried from a
// late device step, the deferred data-ready interrupt and the lost one, the accelerated
// hold, the seeks near and far, Pause's delay and the caps after a save-state load, which
// wait until the guest took the sector.
#include <gtest/gtest.h>

#include "runtime/core/irq/psx_device_service.h"
#include "tests/media/cdrom/cdrom_fixture.h"

namespace {

class CdromTiming : public CdromTest {
protected:
    s32 initial_delay = 0; // the first-sector delay the last ReadN set

    // Starts a stream at lba in mode; returns the cycle of the ReadN write.
    u64 start_read(s32 lba, u8 mode)
    {
        ask(0x0E, {mode});
        setloc(lba);
        const u64 t = psx_get_cycle_count();
        command(0x06);
        initial_delay = g_cd.read_delay;
        next_answer();
        return t;
    }
    // A device step that comes n cycles after the last one.
    static void late_step(u32 n)
    {
        psx_cycle_count += n;
        cdrom_advance(n);
        psx_devices_set_synced_cycle(psx_cycle_count);
        psx_devices_recompute_deadline();
    }
};

TEST_F(CdromTiming, FirstSectorAndPeriodForEachSpeed)
{
    struct Row {
        const char* what;
        u8 mode;
        int divisor, instant;
        u32 first, period;
    } const rows[] = {
        {"double", 0x80, 1, 32, 451584, 225792},
        {"single", 0x00, 1, 32, 903168, 451584},
        {"double at divisor 2", 0x80, 2, 32, 225792, 112896},
        {"double at divisor 4", 0x80, 4, 32, 112896, 56448},
        {"instant 32", 0x80, 0, 32, 17640, 17640},
        {"instant 4096", 0x80, 0, 4096, 500, 500},
        {"instant clamped", 0x80, 0, 100000, 500, 500},
        {"XA mode ignores the divisor", 0xC0, 4, 32, 451584, 225792},
        {"the filter ignores the instant rate", 0x88, 0, 32, 451584, 225792},
        {"whole sectors are accelerated", 0xA0, 4, 32, 112896, 56448},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        cdrom_set_speed(row.divisor);
        cdrom_set_instant_rate(row.instant);
        // An accelerated stream waits while the guest has not acknowledged its interrupt
        // (the ReadN answer too); XA, filtered and whole-sector streams never wait.
        const bool held = row.divisor != 1 && !(row.mode & 0x68);
        const u64 t0 = start_read(16, row.mode);
        wait_line();
        ASSERT_EQ(irq_type(), 1);
        EXPECT_EQ(initial_delay, s32(row.first));
        // Held, the first sector waits out the ReadN answer's 5,000 cycles too.
        EXPECT_EQ(psx_get_cycle_count() - t0, (held ? 5000 : 0) + row.first + 5000u);
        EXPECT_EQ(g_cd.read_delay, s32(held ? row.period : row.period - 5000));
        ack();
        EXPECT_EQ(wait_line(), u64(held ? row.period + 5000 : row.period));
        ack();
        ask(0x09);
        next_answer();
    }
}

TEST_F(CdromTiming, LatenessIsCarriedButNeverMoreThanAPeriod)
{
    const u32 p = 225792;
    start_read(16, 0x80);
    wait_line();
    ack();
    EXPECT_EQ(g_cd.read_delay, s32(p - 5000));
    late_step(u32(g_cd.read_delay) + 1000); // 1,000 cycles after the sector was due
    EXPECT_EQ(g_cd.irq_flag, 1);
    EXPECT_EQ(g_cd.read_delay, s32(p - 1000));
    ack();
    late_step(u32(g_cd.read_delay) + 2 * p + 7); // more than a whole period late
    EXPECT_EQ(g_cd.read_delay, s32(p));
}

TEST_F(CdromTiming, ASectorDuringAnOutstandingInterruptIsDeferredAndTheOlderOneLost)
{
    const u32 p = 225792;
    const u64 pended = g_cd.int1_pended, lost = g_cd.int1_lost; // counters live across resets
    start_read(16, 0x80);
    wait_line(); // INT1 of LBA 16, left unacknowledged
    run(p);      // LBA 17 replaces it: deferred
    EXPECT_EQ(g_cd.int1_pended - pended, 1u);
    EXPECT_EQ(g_cd.int1_lost - lost, 0u);
    run(p); // LBA 18: the deferred one is lost
    EXPECT_EQ(g_cd.int1_pended - pended, 2u);
    EXPECT_EQ(g_cd.int1_lost - lost, 1u);
    EXPECT_FALSE(line_raised());
    ack();
    EXPECT_EQ(wait_line(), 5500u); // 500 after the acknowledge, then the presentation delay
    EXPECT_EQ(irq_type(), 1);
    EXPECT_EQ(g_cd.last_sector_lba, 18);
    EXPECT_EQ(g_cd.ring_read, g_cd.ring_write);
}

TEST_F(CdromTiming, TheAcceleratedHoldWaitsOneRealPeriodForTheGuest)
{
    cdrom_set_speed(2);
    const u64 pended = g_cd.int1_pended, waits = g_cd.accel_consumer_waits;
    start_read(16, 0x80);
    wait_line(); // never acknowledged
    const u64 t1 = psx_get_cycle_count() - 5000;
    while (g_cd.int1_pended == pended)
        psx_advance_cycles(1);
    const u64 held = psx_get_cycle_count() - t1;
    EXPECT_GE(held, 225792u + 112896u);
    EXPECT_LE(held, 225792u + 112896u + 16384u);
    EXPECT_GT(g_cd.accel_consumer_waits, waits);
}

TEST_F(CdromTiming, AWarmRouteSetsThePaceWhileFollowed)
{
    const s32 lbas[] = {30, 40};
    const u64 matches = g_cd.warm_route_matches, mismatches = g_cd.warm_route_mismatches;
    cdrom_register_warm_route(20, lbas, 2, 16);
    cdrom_register_warm_route(5, lbas, 0, 16);  // count 0: ignored
    cdrom_register_warm_route(5, lbas, 65, 16); // count 65: ignored
    cdrom_register_warm_route(-1, lbas, 1, 16); // negative arm: ignored
    EXPECT_EQ(g_cd.warm_routes_count, 1);
    setloc(20);
    EXPECT_TRUE(g_cd.warm_route_armed);
    const u64 t0 = start_read(30, 0x80);
    EXPECT_EQ(g_cd.warm_route_matches - matches, 1u);
    EXPECT_TRUE(g_cd.warm_route_active);
    EXPECT_EQ(initial_delay, 35280); // the route's rate, at divisor 1
    wait_line(); // the route holds the first sector while the ReadN answer is outstanding
    EXPECT_EQ(psx_get_cycle_count() - t0, 5000u + 35280u + 5000u);
    ack();
    EXPECT_EQ(wait_line(), 35280u + 5000u);
    ack();
    setloc(40);
    EXPECT_EQ(g_cd.warm_route_next, 2);
    setloc(50);
    EXPECT_FALSE(g_cd.warm_route_active);
    EXPECT_EQ(g_cd.warm_route_mismatches - mismatches, 1u);
    for (int i = 0; i < 20; i++)
        cdrom_register_warm_route(100 + i, lbas, 1, 1);
    EXPECT_EQ(g_cd.warm_routes_count, 16); // a seventeenth is ignored
}

TEST_F(CdromTiming, SeeksFarAndNearAndPauseAtLba4500)
{
    struct {
        s32 lba;
        u32 delay;
    } const seeks[] = {
        {100, 1806336}, // from nothing: far
        {117, 1806336}, // 17 sectors on
        {133, 2048},    // 16
    };
    for (const auto& k : seeks) {
        SCOPED_TRACE(k.lba);
        setloc(k.lba);
        const u64 t = psx_get_cycle_count();
        command(0x15);
        EXPECT_EQ(g_cd.pending.due - t, k.delay);
        next_answer();
        const Answer done = next_answer();
        EXPECT_EQ(done.cycles, k.delay > 5000 ? k.delay : 5000u);
        EXPECT_EQ(done.bytes, std::vector<u8>{0x22});
    }
    start_read(4500, 0x00);
    const u64 t = psx_get_cycle_count();
    command(0x09);
    EXPECT_EQ(g_cd.pending.due - t, 2334360u);
    next_answer();
    ask(0x01); // cancels the second response; an idle Pause waits 5,000

    const u64 t2 = psx_get_cycle_count();
    command(0x09);
    EXPECT_EQ(g_cd.pending.due - t2, 5000u);
}

TEST_F(CdromTiming, TheCapsAfterASaveStateLoad)
{
    ask(0x1E); // ReadTOC: 30,000,000 cycles to its second response
    cdrom_accelerate_after_savestate();
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 180);
    EXPECT_EQ(wait_line(), 4096u + 5000u);
    ack();

    start_read(16, 0x00);
    EXPECT_EQ(cdrom_savestate_cd_wait_active(), 1);
    cdrom_savestate_boost_vblank(); // the host frame hook's call; its device service then
    psx_devices_recompute_deadline(); // sets the next deadline
    EXPECT_EQ(g_cd.read_delay, 4096);
    EXPECT_EQ(cdrom_savestate_boost_vblanks_remaining(), 179);
    EXPECT_EQ(wait_line(), 4096u + 5000u);
}

// The boost brings the next sector forward only once the guest has taken the last one: its
// interrupt acknowledged, none deferred behind it, its bytes no longer being read. Sooner,
// the next sector would take the place of the one the guest is reading.
TEST_F(CdromTiming, TheBoostWaitsUntilTheGuestTookTheSector)
{
    start_read(16, 0x80);
    wait_line();
    ASSERT_EQ(irq_type(), 1);
    cdrom_accelerate_after_savestate();
    EXPECT_GT(g_cd.read_delay, 4096) << "the sector's interrupt is up";
    run(u64(g_cd.read_delay)); // the next sector comes while it is up: deferred
    ASSERT_EQ(g_cd.pending_dataready, 1);
    ack();
    cdrom_savestate_boost_vblank();
    EXPECT_GT(g_cd.read_delay, 4096) << "a sector deferred behind the acknowledged one";
    wait_line();
    ASSERT_EQ(irq_type(), 1);
    index(0);
    w(3, 0x80); // the guest reads the sector's bytes, then acknowledges
    ack();
    cdrom_savestate_boost_vblank();
    EXPECT_GT(g_cd.read_delay, 4096) << "the sector's bytes are being read";
    w(3, 0x00);
    cdrom_savestate_boost_vblank();
    EXPECT_EQ(g_cd.read_delay, 4096) << "taken: the next sector comes sooner";
}

TEST_F(CdromTiming, TheGameStartSwitchesToTheGamesDivisor)
{
    cdrom_set_game_speed(4);
    EXPECT_EQ(g_cd.disc_speed_divisor, 1);
    cdrom_notify_game_started();
    EXPECT_EQ(g_cd.disc_speed_divisor, 4);
    cdrom_init(nullptr); // a reset goes back to real speed and keeps the game's divisor
    EXPECT_EQ(g_cd.disc_speed_divisor, 1);
    EXPECT_TRUE(cdrom_has_disc());
    cdrom_notify_game_started();
    EXPECT_EQ(g_cd.disc_speed_divisor, 4);
}

} // namespace
