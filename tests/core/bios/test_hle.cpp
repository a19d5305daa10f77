// BIOS high-level emulation on a booted machine: the plan rules, the event calls on an
// EvCB table in guest RAM with their cycle costs, table validity, DeliverEvent handlers
// run as guest calls, the history ring's folding and the one-time shell skip.
#include <vector>

#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr u32 k_anchor = 0xBFC00400u;
constexpr u32 k_shell = 0x30000u;
constexpr u32 k_table = 0x80001000u;
enum { A0 = 4, A1, A2, A3, T1 = 9, V0 = 2, RA = 31 };

struct HandlerCall {
    u32 pc, ret, ra;
    int phase;
};
std::vector<HandlerCall> s_handler_calls;

void fake_dispatch(CPUState*, u32) {}
void fake_dispatch_call(CPUState* cpu, u32 pc, u32 ret)
{
    s_handler_calls.push_back({pc, ret, cpu->gpr[RA], g_exec_phase});
    cpu->gpr[RA] = 0x1234; // the handler's own use of ra
    cpu->pc = 0;
}

PsxBiosImage s_image = {0, 0, 0, k_shell, k_anchor, 0x80000, 0, 0, "", "HLETEST", 0};
const PsxBiosBackend s_backend = {&s_image, fake_dispatch, fake_dispatch_call, nullptr, 0, nullptr, 0};

class BiosHle : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        s_handler_calls.clear();
        psx_bios_activate(&s_backend);
        psx_bios_hle_configure(1, 1);
        set_table(4);
    }
    void TearDown() override
    {
        psx_bios_activate(&OpenBIOS_psx_bios_backend);
        MachineTest::TearDown();
    }

    void set_table(u32 count, u32 size_override = 0)
    {
        cpu.write_word(0xA0000120u, k_table);
        cpu.write_word(0xA0000124u, size_override ? size_override : count * 28);
        for (u32 i = 0; i < count * 7; i++)
            cpu.write_word(k_table + 4 * i, 0);
    }
    u32 field(u32 index, u32 off) { return cpu.read_word(k_table + index * 28 + off); }
    void set_evcb(u32 index, u32 cls, u32 status, u32 spec, u32 mode, u32 handler)
    {
        const u32 v[5] = {cls, status, spec, mode, handler};
        for (u32 k = 0; k < 5; k++)
            cpu.write_word(k_table + index * 28 + 4 * k, v[k]);
    }

    // A B-call: 1 when handled, with v0 and the cycles it charged.
    int b_call(u32 fn, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 a3 = 0, u64* cost = nullptr)
    {
        cpu.gpr[T1] = fn;
        cpu.gpr[A0] = a0;
        cpu.gpr[A1] = a1;
        cpu.gpr[A2] = a2;
        cpu.gpr[A3] = a3;
        cpu.gpr[RA] = 0x80012340u;
        cpu.gpr[V0] = 0xAAAAAAAAu;
        const u64 before = now();
        const int handled = bios_hle_dispatch(&cpu, 0xB0);
        if (cost)
            *cost = now() - before;
        return handled;
    }
};

TEST(BiosHlePlan, Rules)
{
    struct Case {
        PsxBiosHleRequest req;
        PsxBiosHlePlan want;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 1, 1}, {1, 1, 0, 0}}, // calls wanted: skip follows unless the intro is kept
        {{1, 1, 0, 1, 1, 1}, {1, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 1}, {0, 0, 1, 1}}, // no anchors: both unavailable
        {{0, 0, 1, 0, 1, 1}, {0, 1, 0, 0}}, // boot skip alone
        {{0, 0, 1, 0, 1, 0}, {0, 0, 0, 0}}, // never without permission
        {{0, 0, 0, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PsxBiosHlePlan p;
        psx_bios_hle_plan(&p, &c.req);
        EXPECT_EQ(p.calls_on, c.want.calls_on);
        EXPECT_EQ(p.boot_skip_on, c.want.boot_skip_on);
        EXPECT_EQ(p.calls_unavailable, c.want.calls_unavailable);
        EXPECT_EQ(p.boot_skip_unavailable, c.want.boot_skip_unavailable);
    }
}

TEST_F(BiosHle, ConfigureFollowsTheAnchors)
{
    EXPECT_TRUE(psx_bios_hle_enabled());
    EXPECT_STREQ(psx_bios_hle_backend_name(), "HLE (LLE fallback)");
    s_image.deliver_event_ret = 0;
    psx_bios_activate(&s_backend);
    psx_bios_hle_configure(1, 0);
    s_image.deliver_event_ret = k_anchor;
    EXPECT_FALSE(psx_bios_hle_enabled());
    EXPECT_EQ(g_psx_bios_hle_hook, &bios_hle_dispatch); // calls are still noted
    EXPECT_STREQ(psx_bios_hle_backend_name(), "LLE (recompiled BIOS)");
    EXPECT_EQ(b_call(8, 1, 2, 0x2000, 0), 0);
    psx_bios_hle_configure(0, 0);
    EXPECT_EQ(g_psx_bios_hle_hook, nullptr);
}

TEST_F(BiosHle, OpenEventTakesTheFirstFreeBlockAndCountsWhatItExamined)
{
    set_evcb(0, 9, 0x2000, 9, 0x2000, 0);
    u64 cost;
    ASSERT_EQ(b_call(8, 0xF0000001u, 0x20, 0x2000, 0x80020000u, &cost), 1);
    EXPECT_EQ(cpu.gpr[V0], 0xF1000001u);
    EXPECT_EQ(cost, 6u * 2 + 40);
    EXPECT_EQ(field(1, 0), 0xF0000001u);
    EXPECT_EQ(field(1, 4), 0x1000u);
    EXPECT_EQ(field(1, 8), 0x20u);
    EXPECT_EQ(field(1, 12), 0x2000u);
    EXPECT_EQ(field(1, 16), 0x80020000u);
    for (u32 i = 2; i < 4; i++)
        set_evcb(i, 1, 0x1000, 1, 0x2000, 0);
    ASSERT_EQ(b_call(8, 1, 1, 0x2000, 0, &cost), 1);
    EXPECT_EQ(cpu.gpr[V0], 0xFFFFFFFFu);
    EXPECT_EQ(cost, 6u * 4 + 40);
}

TEST_F(BiosHle, StatusCalls)
{
    struct Case {
        u32 fn, status_before, status_after, v0, cost;
    };
    const Case cases[] = {
        {11, 0x4000, 0x2000, 1, 40}, // TestEvent: occurred -> enabled
        {11, 0x2000, 0x2000, 0, 40},
        {12, 0x1000, 0x2000, 1, 40}, // EnableEvent
        {12, 0x0000, 0x0000, 1, 40}, // a free block stays free
        {13, 0x4000, 0x1000, 1, 40}, // DisableEvent
        {9, 0x2000, 0x0000, 1, 36},  // CloseEvent
    };
    for (const Case& c : cases) {
        set_evcb(2, 5, c.status_before, 5, 0x2000, 0);
        u64 cost;
        ASSERT_EQ(b_call(c.fn, 0xF1000002u, 0, 0, 0, &cost), 1) << c.fn;
        EXPECT_EQ(field(2, 4), c.status_after) << c.fn << " from " << std::hex << c.status_before;
        EXPECT_EQ(cpu.gpr[V0], c.v0) << c.fn;
        EXPECT_EQ(cost, c.cost) << c.fn;
    }
}

TEST_F(BiosHle, DeliverEventMarksEnabledMatchesAndRunsHandlers)
{
    set_evcb(0, 7, 0x2000, 3, 0x2000, 0);          // enabled, marks ready
    set_evcb(1, 7, 0x4000, 3, 0x2000, 0);          // already occurred: untouched
    set_evcb(2, 7, 0x2000, 3, 0x1000, 0x80030000); // handler
    set_evcb(3, 7, 0x1000, 3, 0x2000, 0);          // disabled: untouched
    const int phase = g_exec_phase;
    u64 cost;
    ASSERT_EQ(b_call(7, 7, 3, 0, 0, &cost), 1);
    EXPECT_EQ(cpu.gpr[V0], 0u);
    EXPECT_EQ(cost, 12u * 4 + 36);
    EXPECT_EQ(field(0, 4), 0x4000u);
    EXPECT_EQ(field(1, 4), 0x4000u);
    EXPECT_EQ(field(2, 4), 0x2000u);
    EXPECT_EQ(field(3, 4), 0x1000u);
    ASSERT_EQ(s_handler_calls.size(), 1u);
    EXPECT_EQ(s_handler_calls[0].pc, 0x80030000u);
    EXPECT_EQ(s_handler_calls[0].ret, k_anchor);
    EXPECT_EQ(s_handler_calls[0].ra, k_anchor);
    EXPECT_EQ(s_handler_calls[0].phase, 3);
    EXPECT_EQ(cpu.gpr[RA], 0x80012340u);
    EXPECT_EQ(g_exec_phase, phase);
}

TEST_F(BiosHle, InvalidTablesAndOtherCallsGoToTheBios)
{
    set_table(1, 27);
    EXPECT_EQ(b_call(8, 1, 1, 0x2000, 0), 0);
    set_table(1, 114716);
    EXPECT_EQ(b_call(11, 0xF1000000u), 0);
    set_table(4);
    EXPECT_EQ(b_call(10, 0xF1000000u), 0); // WaitEvent
    EXPECT_EQ(b_call(0x3D, 'x'), 0);
    EXPECT_EQ(cpu.gpr[V0], 0xAAAAAAAAu);
    const u64 seq = psx_hle_ring_seq();
    cpu.gpr[T1] = 0x3C;
    EXPECT_EQ(bios_hle_dispatch(&cpu, 0xA0), 0);
    const PsxHleRecord* r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->vector, 0xA0u);
    EXPECT_EQ(r->function, 0x3Cu);
    EXPECT_EQ(r->tier, 0);
    EXPECT_EQ(psx_hle_ring_entry(seq + 1), nullptr);
}

TEST_F(BiosHle, RepeatedCallsFoldIntoOneRecord)
{
    set_evcb(0, 7, 0x2000, 3, 0x2000, 0);
    const u64 seq = psx_hle_ring_seq();
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(b_call(7, 1, 2), 1);
    ASSERT_EQ(psx_hle_ring_seq(), seq + 1);
    const PsxHleRecord* r = psx_hle_ring_entry(seq);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->repeat, 100u);
    EXPECT_EQ(r->vector, 0xB0u);
    EXPECT_EQ(r->function, 7u);
    EXPECT_EQ(r->a0, 1u);
    EXPECT_EQ(r->a1, 2u);
    EXPECT_EQ(r->ra, 0x80012340u);
    EXPECT_EQ(r->tier, 1);
    EXPECT_GT(r->last_cycle, r->first_cycle);
    // Two calls alternating still fold: both stay within the last eight records.
    for (int i = 0; i < 10; i++) {
        b_call(7, 5, 5);
        b_call(7, 6, 6);
    }
    EXPECT_EQ(psx_hle_ring_seq(), seq + 3);
    EXPECT_EQ(psx_hle_ring_entry(seq + 1)->repeat, 10u);
}

TEST_F(BiosHle, ShellIsSkippedOnce)
{
    cpu.gpr[RA] = 0xBFC01000u;
    ASSERT_EQ(bios_hle_dispatch(&cpu, k_shell), 1);
    EXPECT_EQ(cpu.gpr[V0], 0u);
    const PsxHleRecord* r = psx_hle_ring_entry(psx_hle_ring_seq() - 1);
    EXPECT_EQ(r->tier, 2);
    EXPECT_EQ(r->vector, k_shell);
    EXPECT_EQ(bios_hle_dispatch(&cpu, k_shell), 0);
    psx_bios_hle_configure(1, 1); // re-armed
    EXPECT_EQ(bios_hle_dispatch(&cpu, k_shell), 1);
    EXPECT_EQ(bios_hle_dispatch(&cpu, k_shell + 4), 0);
}

} // namespace
