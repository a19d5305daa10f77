// The input history's and the input contract's edge cases: slot counts, the entry a later tick
// takes, both invents (from nothing, after a frame, past the look-back), promotion, and the
// contract's significance, classification and stick-replace examples with the policy hooks.
#include "netplay/lib/sknt_input_history.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

SkntInputFrame frame(uint32_t tick, uint16_t buttons, int8_t lx = 0, int8_t ly = 0, uint8_t pad_type = 0)
{
    SkntInputFrame f {};
    f.tick = tick;
    f.buttons = buttons;
    f.lx = lx;
    f.ly = ly;
    f.pad_type = pad_type;
    f.rx = 0x90;
    f.ry = 0x70;
    f.present = 1;
    return f;
}

class InputHistory : public ::testing::Test {
protected:
    void SetUp() override { sknt_ih_reset(h.get(), 2); }
    std::unique_ptr<SkntInputHistory> h = std::make_unique<SkntInputHistory>();
};

TEST_F(InputHistory, ResetClampsTheSlotCount)
{
    const struct {
        int asked, slots;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {8, 8}, {12, 8}};
    for (const auto& c : cases) {
        sknt_ih_reset(h.get(), c.asked);
        EXPECT_EQ(h->slot_count, c.slots) << c.asked;
        const SkntInputFrame f = frame(1, 0xFFFE);
        EXPECT_EQ(sknt_ih_put(h.get(), c.slots - 1, &f), 1);
        EXPECT_EQ(sknt_ih_put(h.get(), c.slots, &f), 0);
        EXPECT_EQ(sknt_ih_put(h.get(), -1, &f), 0);
    }
}

TEST_F(InputHistory, AnEntryAnswersOnlyForTheTickItHolds)
{
    const SkntInputFrame f = frame(2, 0xFFEF);
    ASSERT_EQ(sknt_ih_put(h.get(), 1, &f), 1);
    SkntInputFrame got {};
    EXPECT_EQ(sknt_ih_get(h.get(), 1, 130, &got), 0);
    EXPECT_EQ(sknt_ih_get(h.get(), 0, 2, &got), 0);
    ASSERT_EQ(sknt_ih_get(h.get(), 1, 2, &got), 1);
    EXPECT_EQ(got.buttons, 0xFFEF);
    SkntInputFrame absent = f;
    absent.present = 0;
    absent.tick = 3;
    EXPECT_EQ(sknt_ih_put(h.get(), 1, &absent), 0);
    EXPECT_EQ(sknt_ih_get(h.get(), 1, 3, &got), 0);
}

TEST_F(InputHistory, InventingStartsFromTheNeutralFrame)
{
    SkntInputFrame got {};
    ASSERT_EQ(sknt_ih_invent_hold_last(h.get(), 0, 0, &got), 1);
    EXPECT_EQ(got.tick, 0u);
    EXPECT_EQ(got.buttons, 0xFFFF);
    EXPECT_EQ(got.lx | got.ly | got.rx | got.ry | got.pad_type, 0);
    EXPECT_EQ(got.predicted, 1);
    EXPECT_EQ(got.present, 1);
    EXPECT_EQ(h->invented, 1u);
    SkntInputFrame stored {};
    ASSERT_EQ(sknt_ih_get(h.get(), 0, 0, &stored), 1);
    EXPECT_EQ(stored.predicted, 1);

    // A neutral frame of the slot's own: only its buttons, left stick, pad type and right stick.
    SkntInputFrame n = frame(77, 0x1234, 5, -6, 2);
    n.predicted = 1;
    EXPECT_EQ(sknt_ih_set_neutral(h.get(), 7, &n), 1) << "any slot 0..7";
    EXPECT_EQ(sknt_ih_set_neutral(h.get(), 8, &n), 0);
    ASSERT_EQ(sknt_ih_set_neutral(h.get(), 1, &n), 1);
    ASSERT_EQ(sknt_ih_invent_idle(h.get(), 1, 40, &got), 1);
    EXPECT_EQ(got.tick, 40u);
    EXPECT_EQ(got.buttons, 0x1234);
    EXPECT_EQ(got.lx, 5);
    EXPECT_EQ(got.ly, -6);
    EXPECT_EQ(got.pad_type, 2);
    EXPECT_EQ(got.rx, 0x90);
    EXPECT_EQ(sknt_ih_invent_idle(h.get(), 2, 40, &got), 0) << "slot 2 of 2";
}

TEST_F(InputHistory, HoldLastRepeatsAndIdleKeepsOnlyThePadType)
{
    const SkntInputFrame f = frame(500, 0xFFBF, 40, -20, 1);
    ASSERT_EQ(sknt_ih_put(h.get(), 0, &f), 1);
    const struct {
        uint32_t tick;
        bool hold;
        uint16_t buttons;
        int8_t lx;
        uint8_t pad_type;
    } cases[] = {
        {501, true, 0xFFBF, 40, 1},  {501 + 126, true, 0xFFBF, 40, 1}, {501 + 126, false, 0xFFFF, 0, 1},
        {500 + 128, true, 0xFFFF, 0, 0}, // the frame is 128 ticks back: beyond the look-back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        sknt_ih_reset(h.get(), 2);
        ASSERT_EQ(sknt_ih_put(h.get(), 0, &f), 1);
        SkntInputFrame got {};
        ASSERT_EQ(c.hold ? sknt_ih_invent_hold_last(h.get(), 0, c.tick, &got)
                         : sknt_ih_invent_idle(h.get(), 0, c.tick, &got),
                  1);
        EXPECT_EQ(got.buttons, c.buttons);
        EXPECT_EQ(got.lx, c.lx);
        EXPECT_EQ(got.pad_type, c.pad_type);
        EXPECT_EQ(got.predicted, 1);
    }
    // An invented frame is itself an earlier frame for the next invent.
    sknt_ih_reset(h.get(), 2);
    ASSERT_EQ(sknt_ih_put(h.get(), 0, &f), 1);
    ASSERT_EQ(sknt_ih_invent_hold_last(h.get(), 0, 600, nullptr), 1);
    SkntInputFrame got {};
    ASSERT_EQ(sknt_ih_invent_hold_last(h.get(), 0, 700, &got), 1);
    EXPECT_EQ(got.buttons, 0xFFBF);
    EXPECT_EQ(h->invented, 2u);
}

TEST_F(InputHistory, PromoteStoresTheFrameAsReceived)
{
    SkntInputFrame f = frame(9, 0xFFFD, 3, 3);
    f.predicted = 1;
    ASSERT_EQ(sknt_ih_promote(h.get(), 1, &f), 1);
    SkntInputFrame got {};
    ASSERT_EQ(sknt_ih_get(h.get(), 1, 9, &got), 1);
    EXPECT_EQ(got.predicted, 0);
    EXPECT_EQ(h->promoted, 1u);
    f.present = 0;
    EXPECT_EQ(sknt_ih_promote(h.get(), 1, &f), 0);
    EXPECT_EQ(sknt_ih_promote(h.get(), 1, nullptr), 0);
    EXPECT_EQ(h->promoted, 1u);

    SkntContractFrame c {};
    f.predicted = 7;
    sknt_ih_frame_to_contract(&f, &c);
    EXPECT_EQ(c.tick, 9u);
    EXPECT_EQ(c.buttons, 0xFFFD);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.predicted, 1);
    sknt_ih_frame_to_contract(nullptr, &c);
    EXPECT_EQ(c.tick | c.buttons | c.x | c.y | c.predicted, 0);
}

TEST(InputHistoryNull, EveryCallTakesANullHistory)
{
    SkntInputFrame f = frame(1, 0xFFFF);
    sknt_ih_reset(nullptr, 2);
    EXPECT_EQ(sknt_ih_set_neutral(nullptr, 0, &f), 0);
    EXPECT_EQ(sknt_ih_put(nullptr, 0, &f), 0);
    EXPECT_EQ(sknt_ih_get(nullptr, 0, 1, &f), 0);
    EXPECT_EQ(sknt_ih_invent_hold_last(nullptr, 0, 1, &f), 0);
    EXPECT_EQ(sknt_ih_invent_idle(nullptr, 0, 1, &f), 0);
    EXPECT_EQ(sknt_ih_promote(nullptr, 0, &f), 0);
    EXPECT_EQ(f.buttons, 0xFFFF);
}

// ---- the contract ----

SkntContractFrame cf(int8_t x, int8_t y, uint16_t buttons = 0xFFFF, uint8_t predicted = 0, uint32_t tick = 10)
{
    return SkntContractFrame {tick, buttons, x, y, predicted};
}

TEST(InputContract, SignificanceExamples)
{
    const struct {
        SkntContractFrame p, a;
        int flag, significant;
    } cases[] = {
        {cf(0, 0), cf(13, 0), 0, 1},           // A leaves the dead zone of 12
        {cf(0, 0), cf(12, 0), 0, 0},           // still inside
        {cf(0, 0), cf(13, 0), 1, 0},           // inside the loose dead zone of 14
        {cf(30, 0), cf(-30, 0), 0, 1},         // the x flip
        {cf(0, 30), cf(0, -30), 0, 1},         // y: the jump of 60 beyond 40
        {cf(30, 0), cf(38, 0), 0, 0},          // a drift within the dead zone
        {cf(30, 0), cf(43, 0), 0, 1},          // a change beyond the dead zone
        {cf(0, 85), cf(10, 20), 1, 0},         // the digital marker settling to the centre
        {cf(0, 85), cf(10, 20), 0, 1},         // ... which needs the flag
        {cf(0, 85), cf(10, 25), 1, 0},         // settled as far as 25
        {cf(0, 85), cf(10, 26), 1, 1},
        {cf(0, 85), cf(14, 20), 1, 0},         // the other axis below 15
        {cf(0, 85), cf(15, 20), 1, 1},
        {cf(85, 0), cf(25, 14), 1, 0},         // the marker on x
        {cf(85, 0), cf(25, 15), 1, 1},         // the other axis too far
        {cf(0, 0), cf(0, 0, 0xFFFE), 0, 1},    // buttons always count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.p.x) << "," << int(c.p.y) << " -> " << int(c.a.x) << ","
                                        << int(c.a.y) << " flag " << c.flag);
        EXPECT_EQ(sknt_input_contract_correction_is_significant(&c.p, &c.a, c.flag, nullptr), c.significant);
    }
    const SkntContractFrame p = cf(0, 0);
    EXPECT_EQ(sknt_input_contract_correction_is_significant(&p, nullptr, 0, nullptr), 1);
}

TEST(InputContract, ClassificationExamples)
{
    const struct {
        SkntContractFrame p, a;
        int cls;
    } cases[] = {
        {cf(40, 0), cf(40, 0, 0x0FFF), 0}, {cf(40, 0), cf(5, 0), 1},  {cf(0, 0), cf(30, 0), 2},
        {cf(40, 20), cf(42, 19), 3},       {cf(40, 20), cf(50, 25), 4}, {cf(40, 20), cf(60, 40), 5},
        {cf(85, 20), cf(86, 20), 5}, // at the digital marker
        {cf(40, 20), cf(-40, 20), 5}, // opposite intent
    };
    for (const auto& c : cases)
        EXPECT_EQ(sknt_input_contract_classify_correction(&c.p, &c.a, nullptr), c.cls)
            << int(c.p.x) << "," << int(c.p.y) << " -> " << int(c.a.x) << "," << int(c.a.y);
}

TEST(InputContract, StickHelpers)
{
    SkntContractParams p;
    sknt_input_contract_params_init_defaults(&p);
    EXPECT_EQ(p.dead_zone, 12);
    EXPECT_EQ(p.digital_marker, 85);
    EXPECT_TRUE(sknt_input_contract_stick_looks_analog(13, 0, &p));
    EXPECT_FALSE(sknt_input_contract_stick_looks_analog(12, -12, &p));
    EXPECT_FALSE(sknt_input_contract_stick_looks_analog(-85, 40, &p));
    p.digital_marker = 0;
    EXPECT_TRUE(sknt_input_contract_stick_looks_analog(-85, 40, &p)) << "marker 0 switches the test off";
    sknt_input_contract_params_init_defaults(&p);
    EXPECT_TRUE(sknt_input_contract_stick_same_analog_intent(40, 7, 40, -7, &p)) << "below the intent minimum";
    EXPECT_FALSE(sknt_input_contract_stick_same_analog_intent(40, 8, 40, -8, &p));
    EXPECT_TRUE(sknt_input_contract_stick_dash_gate_disagree_x(40, 60, &p));
    EXPECT_TRUE(sknt_input_contract_stick_dash_gate_disagree_x(60, -60, &p));
    EXPECT_FALSE(sknt_input_contract_stick_dash_gate_disagree_x(60, 70, &p));
    EXPECT_FALSE(sknt_input_contract_stick_dash_gate_disagree_x(40, 50, &p));
    for (int gate : {0, -5}) {
        p.dash_gate = gate;
        EXPECT_FALSE(sknt_input_contract_stick_dash_gate_disagree_x(0, 127, &p)) << gate;
        EXPECT_FALSE(sknt_input_contract_stick_dash_gate_disagree_x(100, -100, &p)) << gate;
    }
    const SkntContractFrame held = cf(40, 0), back = cf(5, 0), less = cf(27, 0), near = cf(28, 0);
    EXPECT_TRUE(sknt_input_contract_stick_replace_is_release(&held, &back, 12));
    EXPECT_TRUE(sknt_input_contract_stick_replace_is_release(&held, &less, 12)) << "12 + 27 < 40";
    EXPECT_FALSE(sknt_input_contract_stick_replace_is_release(&held, &near, 12));
    EXPECT_FALSE(sknt_input_contract_stick_replace_is_release(&back, &held, 12)) << "P inside the dead zone";
}

// A policy whose hooks answer from a mask and record which were asked.
struct Policy {
    uint32_t answers = 0;
    uint32_t asked = 0;
    int32_t hook6_dead_zone = -1;
    SkntStickPolicy table() const
    {
        SkntStickPolicy t {};
        t.user = const_cast<Policy*>(this);
        t.hook1 = [](void* u, const SkntContractFrame*, int, const SkntContractParams*) { return ask(u, 1); };
        t.hook2 = [](void* u, const SkntContractFrame*, int, const SkntContractParams*) { return ask(u, 2); };
        t.hook3 = [](void* u, int32_t, int32_t, int32_t, uint8_t) { return ask(u, 3); };
        t.hook4 = [](void* u, const SkntContractFrame*) { return ask(u, 4); };
        t.hook5 = [](void* u, const SkntContractFrame*) { return ask(u, 5); };
        t.hook6 = [](void* u, const SkntContractFrame*, int32_t dz, const SkntContractParams*) {
            static_cast<Policy*>(u)->hook6_dead_zone = dz;
            return ask(u, 6);
        };
        return t;
    }
    static int ask(void* u, int n)
    {
        auto* p = static_cast<Policy*>(u);
        p->asked |= 1u << n;
        return (p->answers >> n) & 1u;
    }
};

TEST(InputContract, StickReplaceDecisions)
{
    const struct {
        SkntContractFrame p, a;
        int flag;
        uint32_t answers; // bit n: hook n answers true (policy given when not 0)
        int code;
    } cases[] = {
        {cf(5, 5), cf(5, 5), 0, 0, 2},                       // identical, no policy
        {cf(5, 5, 0xFFFF, 1), cf(5, 5), 1, 1u << 1, 1},      // identical, predicted, hook 1
        {cf(5, 5, 0xFFFF, 0), cf(5, 5), 1, 1u << 1, 2},      // hook 1 only for a predicted P
        {cf(40, 0), cf(40, 0, 0xFFFE), 1, 0, 0},             // different buttons
        {cf(40, 20), cf(42, 19), 1, 0, 5},                   // jitter
        {cf(40, 20), cf(50, 25), 1, 0, 6},                   // drift
        {cf(40, 20), cf(60, 20), 1, 0, 0},                   // across the dash gate
        {cf(40, 20), cf(42, 19), 1, 1u << 2, 3},             // hook 2
        {cf(40, 20), cf(42, 19), 1, 1u << 3, 4},             // hook 3
        {cf(40, 20), cf(42, 19), 1, 1u << 4, 0},             // hook 4 vetoes
        {cf(40, 20, 0xFFFF, 1), cf(45, 20), 1, 1u << 5, 7},  // predicted, within drift, hook 5
        {cf(40, 20, 0xFFFF, 1), cf(45, 20), 1, 0, 0},
        {cf(40, 0), cf(5, 0), 0, 0, 0},                      // a release needs a rollback
        {cf(30, 0), cf(38, 0), 0, 0, 9},                     // not significant
        {cf(30, 0), cf(38, 0), 0, 1u << 6, 8},               // hook 6
        {cf(30, 0), cf(-30, 0), 0, 0, 0},                    // significant
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.p.x) << "," << int(c.p.y) << " -> " << int(c.a.x) << ","
                                        << int(c.a.y) << " flag " << c.flag << " hooks " << c.answers);
        Policy pol;
        pol.answers = c.answers;
        const SkntStickPolicy table = pol.table();
        EXPECT_EQ(sknt_input_contract_stick_replace_decide(&c.p, &c.a, c.flag, nullptr, c.answers ? &table : nullptr),
                  c.code);
    }
    // Hook 6 gets the dead zone plus A's larger magnitude when P was outside the dead zone.
    Policy pol;
    const SkntStickPolicy table = pol.table();
    const SkntContractFrame p = cf(30, 0), a = cf(38, -4), centred = cf(3, 0), a2 = cf(5, 1);
    sknt_input_contract_stick_replace_decide(&p, &a, 0, nullptr, &table);
    EXPECT_EQ(pol.hook6_dead_zone, 12 + 38);
    sknt_input_contract_stick_replace_decide(&centred, &a2, 0, nullptr, &table);
    EXPECT_EQ(pol.hook6_dead_zone, 12);
    EXPECT_EQ(sknt_input_contract_stick_replace_decide(nullptr, &a, 0, nullptr, &table), 0);
}

} // namespace
