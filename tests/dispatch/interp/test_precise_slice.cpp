// Precise slicing: the switch and settings, the decision from a block's length and the
// distance to the next event (with the margin and the saturating sum), no slice inside an
// exception, what makes a pending interrupt deliverable (SR's IEc and IM2, software lines),
// and the slice's exits with their reasons and records, a translated function entry in the
// game text among them.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "host/host_video_timing.h"
#include "tests/dispatch/interp/interp_fixture.h"

using namespace mips;

namespace {

void set_env(const char* name, const char* value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

class PreciseSlice : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        i_mask = 0; // no line enabled: no event is near
        i_stat = 0;
        configure(nullptr, nullptr);
        g_psx_precise_slice = 1;
    }
    void TearDown() override
    {
        configure(nullptr, nullptr);
        g_psx_precise_slice = 0;
        InterpTest::TearDown();
    }
    // Sets the two settings read at the first slice test and forgets the cached ones.
    static void configure(const char* always, const char* margin)
    {
        set_env("PSX_PRECISE_ALWAYS", always);
        set_env("PSX_PRECISE_MARGIN", margin);
        psx_switches_reset_for_tests();
        psx_precise_slice_reset_for_tests();
    }
    // The vblank line enabled and due in exactly `cycles`, with the service deadline the
    // device service would set for it.
    static void vblank_in(u32 cycles)
    {
        i_mask = 1;
        interrupts_set_cycles_since_vblank(g_psx_vblank_cycles - cycles);
        psx_devices_recompute_deadline();
        ASSERT_EQ(cycles_to_next_event(), cycles);
    }
};

TEST_F(PreciseSlice, MasterSwitchIsOnOnlyForValuesBeginningWithOne)
{
    const struct {
        const char* value;
        int on;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"yes", 0}, {"", 0}, {"1", 1}, {"10", 1}};
    for (const auto& c : cases) {
        set_env("PSX_PRECISE_SLICE", c.value);
        psx_switches_reset_for_tests();
        psx_precise_slice_init_from_env();
        EXPECT_EQ(g_psx_precise_slice, c.on) << (c.value ? c.value : "(unset)");
    }
    unsetenv("PSX_PRECISE_SLICE");
    psx_switches_reset_for_tests();
    g_psx_precise_slice = 0;
    place({nop(), j(CODE + 0x100), nop()});
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 0xFFFFFFFFu, 1), 0) << "off: never slices, even forced";
}

TEST_F(PreciseSlice, DecisionFromBlockLengthMarginAndNextEvent)
{
    place({nop(), nop(), j(CODE + 0x100), nop()});
    const struct {
        const char* margin;
        u32 next; // 0: no line enabled (next event 0xFFFFFFFF)
        u32 count;
        int slices;
    } cases[] = {
        {"-5", 4, 4, 1},   {"-5", 5, 4, 0},    // below 1 counts as 0
        {nullptr, 4, 4, 1}, {nullptr, 5, 4, 0},
        {"10", 14, 4, 1},  {"10", 15, 4, 0},
        {"10", 0, 0xFFFFFFF8u, 1}, // count + margin saturates at 0xFFFFFFFF
        {"10", 0, 0xFFFFFFF0u, 0},
    };
    for (const auto& c : cases) {
        configure(nullptr, c.margin);
        if (c.next)
            vblank_in(c.next);
        else
            i_mask = 0;
        const u64 fired = g_slice_fired;
        EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, c.count, 0), c.slices)
            << "margin " << (c.margin ? c.margin : "unset") << " next " << c.next << " count " << c.count;
        EXPECT_EQ(g_slice_fired - fired, u64(c.slices));
    }
}

// The decision stays exact when the next event is nearer than the service deadline set
// before it: a counter started through the bus after the service is within reach at once.
TEST_F(PreciseSlice, CounterStartedAfterTheServiceIsWithinReach)
{
    place({nop(), nop(), j(CODE + 0x100), nop()});
    psx_devices_service_to_now();
    ASSERT_GT(psx_next_service_cycle - now(), 1000u) << "nothing near: a far deadline";
    i_mask = 0x40;
    mmio_write32(0x1F801128, 100); // counter 2: target 100
    mmio_write32(0x1F801124, 0x58); // interrupt at target, system clock
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 99, 0), 0);
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 100, 0), 1);
}

// Frozen time (its deadline is a polling interval) and a lockstep replay (its clock is the
// recorded one) take the exact distance to the next event, whatever the service deadline
// says; otherwise a deadline beyond the block is trusted.
TEST_F(PreciseSlice, FrozenTimeAndReplayTakeTheExactDistance)
{
    place({nop(), nop(), j(CODE + 0x100), nop()});
    const struct {
        int frozen, replay, slices;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        vblank_in(4);
        psx_next_service_cycle = now() + 100000; // a deadline past the event
        g_psx_guest_time_frozen = c.frozen;
        g_ls_replay_active = c.replay;
        EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 4, 0), c.slices) << "frozen " << c.frozen << " replay " << c.replay;
        g_psx_guest_time_frozen = g_ls_replay_active = 0;
    }
}

// A pending interrupt is deliverable with IEc set and either IM2 with a line pending or a
// software line enabled: only then does a block far from every event slice, the interrupt
// delivered before its first instruction to a handler that acknowledges and returns.
TEST_F(PreciseSlice, DeliverableNeedsIEcAndAnEnabledLine)
{
    constexpr u32 HANDLER = 0x80102000u, SEEN = 0x80180100u;
    place({lui(k1, 0x8018), lw(k0, 0x100, k1), nop(), addiu(k0, k0, 1), sw(k0, 0x100, k1), lui(k0, 0x1F80),
           sw(zero, 0x1070, k0), mfc0(k0, 14), nop(), jr(k0), rfe()},
          HANDLER);
    psx_write_word(0x80000080u, lui(k0, HANDLER >> 16));
    psx_write_word(0x80000084u, addiu(k0, k0, s32(HANDLER & 0xFFFF)));
    place({nop(), j(CODE + 0x100), nop()});
    const struct {
        u32 sr, cause, line; // line: raised on I_STAT and enabled in I_MASK (0: none)
        int deliverable;
    } cases[] = {
        {0x401, 0, 4, 1},       // IEc and IM2
        {0x400, 0, 4, 0},       // IEc clear
        {0x001, 0, 4, 0},       // IM2 clear
        {0x101, 0x100, 0, 1},   // a software line, enabled
        {0x100, 0x100, 0, 0},   // the same with IEc clear
        {0x001, 0x100, 0, 0},   // a software line not enabled
        {0x7FFFFFFE, 0x300, 4, 0}, // everything but IEc
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "SR " << c.sr << " CAUSE " << c.cause << " line " << c.line);
        psx_write_word(SEEN, 0);
        g_irq_latches.post_exception_cooldown_until = 0; // the last case's delivery is past
        cpu.cop0[PSX_COP0_SR] = c.sr;
        cpu.cop0[PSX_COP0_CAUSE] = c.cause;
        i_mask = c.line;
        i_stat = c.line;
        const u64 taken = g_slice_irq_taken;
        EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 0), c.deliverable);
        if (c.deliverable)
            EXPECT_EQ(g_slice_entry_deliverable, 1u);
        EXPECT_EQ(g_slice_irq_taken - taken, u64(c.deliverable));
        EXPECT_EQ(psx_read_word(SEEN), u32(c.deliverable)) << "the handler ran";
        i_stat = i_mask = 0;
    }
    cpu.cop0[PSX_COP0_SR] = 0;
    cpu.cop0[PSX_COP0_CAUSE] = 0;
}

// In clean game text a slice goes on across jumps that stay in it, and stops at the first
// pc with a dispatch row: the translated function's entry is the dispatcher's to take.
TEST_F(PreciseSlice, ASliceStopsAtATranslatedFunctionEntry)
{
    constexpr u32 TEXT = 0x80020000u, ENTRY = TEXT + 0x20, ELSEWHERE = TEXT + 0x40;
    // This binary's interpreted guest runs force every page to the interpreter; here the
    // game text must be the game text.
    struct TextNotForced {
        const char* was = std::getenv("PSX_FORCE_INTERP");
        std::string value = was ? was : "";
        TextNotForced()
        {
            unsetenv("PSX_FORCE_INTERP");
            psx_switches_reset_for_tests();
        }
        ~TextNotForced()
        {
            if (was)
                setenv("PSX_FORCE_INTERP", value.c_str(), 1);
            psx_switches_reset_for_tests();
        }
    } not_forced;
    place({addiu(t0, zero, 1), j(TEXT + 12), nop(), addiu(t0, t0, 1), j(ENTRY), nop()}, TEXT);
    place({addiu(t0, t0, 1), j(CODE), nop()}, ENTRY);
    place({addiu(t0, t0, 1), j(CODE), nop()}, ELSEWHERE);
    const struct {
        u32 row_pc, exit_pc, t0;
        bool changed; // the text's page changed since it was loaded
    } cases[] = {
        {ENTRY, ENTRY, 2, false},        // stops at the entry, before its first instruction
        {ELSEWHERE, CODE, 3, false},     // no row there: on through it to the jump out of the text
        {ELSEWHERE, TEXT + 12, 1, true}, // changed text: its code is the dispatcher's at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "row at " << c.row_pc << " changed " << c.changed);
        u32 pages[DIRTY_RAM_PAGE_WORDS] = {};
        if (c.changed)
            pages[(TEXT & 0x7FFFFFu) >> 12 >> 5] = 1u << (((TEXT & 0x7FFFFFu) >> 12) & 31);
        dirty_ram_set_bitmap_words(pages, DIRTY_RAM_PAGE_WORDS);
        static u16 index[(0x40 / 4) + 1];
        std::fill(std::begin(index), std::end(index), u16(0));
        index[(c.row_pc - TEXT) / 4] = 1;
        const PsxGameDispatchRow row = {c.row_pc, 0, 0, 0, nullptr};
        const PsxGameTables tables = {TEXT, TEXT + 0x40, 0x20000, 0x20800, index, &row, 1, nullptr, 0};
        psx_game_tables_install(&tables);
        ASSERT_EQ(psx_game_address_in_text(TEXT), 1);
        ASSERT_EQ(dirty_ram_is_dirty(TEXT), int(c.changed));
        cpu.gpr[t0] = 0;
        ASSERT_EQ(psx_slice_block_impl(&cpu, TEXT, 3, 1), 1);
        EXPECT_EQ(g_slice_exit_reason, u32(PSX_SLICE_EXIT_DISPATCH));
        EXPECT_EQ(cpu.pc, c.exit_pc);
        EXPECT_EQ(g_slice_exit_pc, c.exit_pc);
        EXPECT_EQ(g_slice_exit_dispatchable, 1u);
        EXPECT_EQ(g_slice_exit_in_text, c.exit_pc == CODE ? 0u : 1u);
        EXPECT_EQ(cpu.gpr[t0], c.t0);
        psx_game_tables_install(nullptr);
    }
}

TEST_F(PreciseSlice, AlwaysAndForceSliceButNeverInsideAnException)
{
    place({nop(), j(CODE + 0x100), nop()});
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 0), 0) << "no event near";
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 1), 1) << "forced";
    configure("1", nullptr);
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 0), 1) << "always";
    in_exception = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 1), 0);
    in_exception = 0;
    g_precise_mode = 1;
    EXPECT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 1), 0) << "no nested slice";
    g_precise_mode = 0;
}

// Code above the game text goes through the dispatcher at its first control transfer.
TEST_F(PreciseSlice, ExitReasonsWithTheirPcAndIterations)
{
    // 1: a jump out of the block: stops at the target, which needs the dispatcher.
    place({addiu(t0, zero, 7), j(CODE + 0x100), addiu(t1, zero, 9)});
    ASSERT_EQ(psx_slice_block_impl(&cpu, CODE, 3, 1), 1);
    EXPECT_EQ(g_slice_exit_reason, u32(PSX_SLICE_EXIT_DISPATCH));
    EXPECT_EQ(cpu.pc, CODE + 0x100);
    EXPECT_EQ(g_slice_exit_pc, CODE + 0x100);
    EXPECT_EQ(g_slice_exit_want, 1u);
    EXPECT_EQ(g_slice_exit_dispatchable, 1u);
    EXPECT_EQ(cpu.gpr[t0], 7u);
    EXPECT_EQ(cpu.gpr[t1], 9u) << "the delay slot ran";
    EXPECT_EQ(g_slice_last_block, CODE);
    EXPECT_EQ(g_slice_last_first_insn, addiu(t0, zero, 7));
    EXPECT_EQ(g_precise_mode, 0) << "flags restored";

    // 2: a jump in a delay slot is unsupported: the slice ends at the first jump's target.
    place({j(CODE + 0x40), j(CODE + 0x80), nop()});
    ASSERT_EQ(psx_slice_block_impl(&cpu, CODE, 2, 1), 1);
    EXPECT_EQ(g_slice_exit_reason, u32(PSX_SLICE_EXIT_UNSUPPORTED));
    EXPECT_EQ(cpu.pc, CODE + 0x40);
    EXPECT_EQ(g_unsupported_seen, 0);

    // 3: a call-contract bail unwinding ends the slice after the instruction.
    place({addiu(t0, zero, 1), addiu(t0, zero, 2), nop()});
    g_psx_call_bail = 1;
    ASSERT_EQ(psx_slice_block_impl(&cpu, CODE, 2, 1), 1);
    g_psx_call_bail = 0;
    EXPECT_EQ(g_slice_exit_reason, u32(PSX_SLICE_EXIT_BAIL));
    EXPECT_EQ(cpu.pc, CODE + 4);
    EXPECT_EQ(cpu.gpr[t0], 1u);

    // 4: 200,000 sequential instructions without an exit.
    for (u32 i = 0; i < k_slice_iteration_cap + 8; i++)
        psx_write_word(CODE + 4 * i, nop());
    ASSERT_EQ(psx_slice_block_impl(&cpu, CODE, 1, 1), 1);
    EXPECT_EQ(g_slice_exit_reason, u32(PSX_SLICE_EXIT_CAP));
    EXPECT_EQ(g_slice_exit_iter, k_slice_iteration_cap);
    EXPECT_EQ(cpu.pc, CODE + 4 * k_slice_iteration_cap);
}

} // namespace
