// The local mouse policy on its own, with times the test chooses and recording host callbacks:
// capture, motion, hold and release; every way a capture is refused or ends (stale, future or
// gapped times, Start, a deflected stick, allow() saying no, bad motion or samples, Escape);
// the once-only notices; the mod registration's refusals; and the module's suppression answers
// without a policy.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "host/host_settings.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/ports/local_mouse_policy.h"
#include "runtime/ports/psx_keybinds.h"
#include "runtime/snapshot/savestate.h"
#include "tests/ports/local_mouse_mod.h"

namespace {

using psx::LocalMouseHost;
using psx::LocalMousePolicy;
using psx::MouseControl;

// Times are in nanoseconds, so MS is one millisecond. T0 is 10 s, far enough from zero that now -
// 251 * MS cannot wrap around in a u64.
constexpr u64 MS = 1000000ull;
constexpr u64 T0 = 10000 * MS;

struct HostLog {
    bool capture_ok = true;
    std::vector<bool> captures;
    std::vector<MouseControl> suppressed;
    std::vector<std::string> notices;
};

// Time comes from now, host state from host, and the callbacks write to log. control() is passed
// no host flags, so a test that changes one calls update() to hand it over.
class MousePolicyTest : public testing::Test {
public: // the cases' actions reach the fixture
    // Declared before policy, which is given its address: members are destroyed in reverse order,
    // so the log outlives the policy and its callbacks.
    HostLog log;
    TestMouseMod mod;
    LocalMousePolicy policy{{&log,
                             [](void* c, bool on) {
                                 auto* l = static_cast<HostLog*>(c);
                                 l->captures.push_back(on);
                                 // capture_ok decides only requests to turn the capture on;
                                 // turning it off succeeds in any case.
                                 return !on || l->capture_ok;
                             },
                             [](void* c, MouseControl m) { static_cast<HostLog*>(c)->suppressed.push_back(m); },
                             [](void* c, const char* t) { static_cast<HostLog*>(c)->notices.push_back(t); }}};
    LocalMouseHost host;
    u64 now = T0;

    void SetUp() override
    {
        host.enabled = host.focused = host.pad_valid = host.analog = 1;
        // The argument 1 picks the right button as the hold control. Installing sends the mod a
        // RESET at once, and take() empties the event list so a test starts with none.
        const ZUDIvaMousePolicy p = mod.policy(1);
        ASSERT_TRUE(policy.install(&p));
        EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_RESET});
    }
    void update(u64 step = MS)
    {
        now += step;
        policy.update(now, host);
    }
    // A left press, age nanoseconds old. The result says whether the policy consumed it, which is
    // not the same as having captured: a capture the host refuses consumes the click too.
    bool click(u64 age = 0) { return policy.control(now - age, now, psx::MOUSE_LEFT, true, false); }
    void capture()
    {
        update();
        ASSERT_TRUE(click());
        ASSERT_TRUE(policy.captured());
        mod.take();
    }
};

TEST_F(MousePolicyTest, CaptureMotionHoldSampleAndRelease)
{
    update();
    EXPECT_TRUE(click());
    EXPECT_TRUE(policy.captured());
    EXPECT_EQ(log.captures, std::vector<bool>{true});
    EXPECT_EQ(log.suppressed, std::vector<MouseControl>{psx::MOUSE_LEFT});
    ASSERT_EQ(mod.events.size(), 1u);
    EXPECT_EQ(mod.events[0].kind, ZUDIVA_MOUSE_CAPTURE);
    EXPECT_EQ(mod.events[0].timestamp, now);
    EXPECT_EQ(mod.events[0].struct_size, 32u);
    mod.take();

    update();
    policy.motion(now - MS, now, 3.5, -2); // as old as the click: still fresh
    // It yields no event but still moves the last accepted time up to now. The later motion at now
    // - MS is then out of order, although the first motion had that same time.
    policy.motion(now, now, 0, 0);         // no movement, no event
    ASSERT_EQ(mod.events.size(), 1u);
    EXPECT_EQ(mod.events[0].kind, ZUDIVA_MOUSE_MOTION);
    EXPECT_EQ(mod.events[0].timestamp, now - MS);
    EXPECT_EQ(mod.events[0].dx, 3.5);
    EXPECT_EQ(mod.events[0].dy, -2);
    policy.motion(now - MS, now, 1, 1);
    EXPECT_EQ(mod.take(), (std::vector<u32>{ZUDIVA_MOUSE_MOTION, ZUDIVA_MOUSE_RESET}))
        << "an event older than the last accepted one breaks the capture";
    // The capture is gone, but the press that began it was consumed, so its release must be as
    // well; otherwise the host would see a release with no press.
    EXPECT_TRUE(policy.control(now, now, psx::MOUSE_LEFT, false, false)) << "the click's release is still taken";
    capture();

    // Hold presses are not consumed: the return is false though the hold starts. The last argument
    // marks a repeat.
    EXPECT_FALSE(policy.control(now, now, psx::MOUSE_RIGHT, true, false));
    EXPECT_TRUE(policy.holding());
    EXPECT_FALSE(policy.control(now, now, psx::MOUSE_RIGHT, true, true)) << "a repeat starts nothing";
    EXPECT_FALSE(policy.control(now, now, psx::MOUSE_RIGHT, false, false));
    EXPECT_FALSE(policy.holding());
    EXPECT_FALSE(policy.control(now, now, psx::MOUSE_LEFT_ALT, true, false)) << "not this policy's hold control";
    ASSERT_EQ(mod.events.size(), 2u);
    EXPECT_EQ(mod.events[0].kind, ZUDIVA_MOUSE_HOLD_START);
    EXPECT_EQ(mod.events[1].kind, ZUDIVA_MOUSE_HOLD_END);
    EXPECT_EQ(mod.events[1].timestamp, 0u);
    mod.take();

    u8 x = 0x80, y = 0x80;
    policy.sample(now, x, y);
    EXPECT_EQ(x, 0x80) << "inactive samples leave the stick";
    // The fields are struct size, active, x and y. The size must be 16 and active 0 or 1; with
    // active 1 the two values, 0 to 255, replace the stick's bytes.
    mod.sample = {16, 1, 255, 0};
    policy.sample(now, x, y);
    EXPECT_EQ(x, 255);
    EXPECT_EQ(y, 0);

    update();
    EXPECT_TRUE(policy.control(now, now, psx::MOUSE_LEFT, false, false)) << "the capturing click's release";
    EXPECT_FALSE(policy.captured());
    EXPECT_EQ(log.captures.back(), false);
    EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_RESET});
    x = y = 0x80;
    policy.sample(now, x, y);
    EXPECT_EQ(x, 0x80) << "no capture, no sample";
    update();
    // With no capture the motion is dropped without any event, not even a RESET.
    policy.motion(now - 2 * MS, now, 1, 1);
    EXPECT_TRUE(mod.events.empty()) << "motion outside a capture";
}

TEST_F(MousePolicyTest, ClicksThatDoNotCapture)
{
    const struct Case {
        const char* what;
        std::function<void(LocalMouseHost&, TestMouseMod&)> change;
        s64 age; // of the click's time; negative is in the future
    } cases[] = {
        {"Start held", [](LocalMouseHost& h, TestMouseMod&) { h.start_held = 1; }, 0},
        {"right stick deflected", [](LocalMouseHost& h, TestMouseMod&) { h.stick_active = 1; }, 0},
        {"digital pad", [](LocalMouseHost& h, TestMouseMod&) { h.analog = 0; }, 0},
        {"pad not sampled", [](LocalMouseHost& h, TestMouseMod&) { h.pad_valid = 0; }, 0},
        {"window not focused", [](LocalMouseHost& h, TestMouseMod&) { h.focused = 0; }, 0},
        {"mouse not live", [](LocalMouseHost& h, TestMouseMod&) { h.enabled = 0; }, 0},
        {"the mod says no", [](LocalMouseHost&, TestMouseMod& m) { m.allow = 0; }, 0},
        {"251 ms old", [](LocalMouseHost&, TestMouseMod&) {}, 251},
        {"in the future", [](LocalMouseHost&, TestMouseMod&) {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMouseHost h = host;
        TestMouseMod m;
        c.change(h, m);
        // Each row has a policy of its own whose capture callback agrees every time, so a refusal
        // cannot come from the host turning relative mode down.
        LocalMousePolicy p({&log, [](void*, bool) { return true; }, [](void*, MouseControl) {},
                            [](void*, const char*) {}});
        const ZUDIvaMousePolicy record = m.policy(0);
        ASSERT_TRUE(p.install(&record));
        // The flags have to arrive before the click, which is judged by the last update.
        p.update(now, h);
        const u64 age = c.age < 0 ? u64(0) : u64(c.age) * MS;
        // Age -1 stands for one millisecond ahead of now; 251 gives now - 251 * MS, one
        // millisecond past the age that the last check of this test still accepts.
        const u64 t = c.age < 0 ? now + MS : now - age;
        EXPECT_FALSE(p.control(t, now, psx::MOUSE_LEFT, true, false));
        EXPECT_FALSE(p.captured());
        for (u32 k : m.kinds())
            EXPECT_EQ(k, ZUDIVA_MOUSE_RESET);
        mod.policy(1); // the fixture's mod is current again
    }
    update();
    EXPECT_TRUE(click(250 * MS)) << "250 ms is still fresh";
}

TEST_F(MousePolicyTest, WaysACaptureEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct Case {
        const char* what;
        // Calls that return nothing are written as comma expressions ending in false, so such rows
        // count as not consumed.
        std::function<bool(MousePolicyTest&)> act; // returns whether the event was consumed
        bool consumed;
    } cases[] = {
        {"motion 251 ms behind", [](MousePolicyTest& f) { return f.policy.motion(f.now - 251 * MS, f.now, 4, 4), false; },
         false},
        {"motion from the future", [](MousePolicyTest& f) { return f.policy.motion(f.now + MS, f.now, 4, 4), false; }, false},
        {"motion not a number", [nan](MousePolicyTest& f) { return f.policy.motion(f.now, f.now, nan, 1), false; }, false},
        {"motion too large", [](MousePolicyTest& f) { return f.policy.motion(f.now, f.now, 1, -2e9), false; }, false},
        {"updates 251 ms apart", [](MousePolicyTest& f) { return f.update(251 * MS), false; }, false},
        {"time going back", [](MousePolicyTest& f) { return f.now -= 2 * MS, f.update(), false; }, false},
        {"Start pressed", [](MousePolicyTest& f) { return f.host.start_held = 1, f.update(), false; }, false},
        {"focus lost", [](MousePolicyTest& f) { return f.host.focused = 0, f.update(), false; }, false},
        {"the mod says no",
         [](MousePolicyTest& f) {
             // The mod's permission is asked again by the sample, not just at the click, so a
             // change of mind ends a running capture.
             f.mod.allow = 0;
             u8 x = 0, y = 0;
             return f.policy.sample(f.now, x, y), false;
         },
         false},
        {"sample of the wrong size",
         [](MousePolicyTest& f) {
             f.mod.sample = {8, 1, 1, 1};
             u8 x = 0, y = 0;
             return f.policy.sample(f.now, x, y), false;
         },
         false},
        {"sample active 2",
         [](MousePolicyTest& f) {
             f.mod.sample = {16, 2, 1, 1};
             u8 x = 0, y = 0;
             return f.policy.sample(f.now, x, y), false;
         },
         false},
        {"sample x 256",
         [](MousePolicyTest& f) {
             f.mod.sample = {16, 1, 256, 1};
             u8 x = 0, y = 0;
             return f.policy.sample(f.now, x, y), false;
         },
         false},
        {"Escape", [](MousePolicyTest& f) { return f.policy.control(f.now, f.now, psx::MOUSE_ESCAPE, true, false); },
         true},
        {"left button released",
         [](MousePolicyTest& f) { return f.policy.control(f.now, f.now, psx::MOUSE_LEFT, false, false); }, true},
        {"left button seen up by the frame", [](MousePolicyTest& f) { return f.policy.sync_left(f.now, false), false; },
         false},
    };
    // The rows share one fixture, so each must capture, end the capture by its own act and then
    // have its changes undone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture();
        log.captures.clear();
        log.suppressed.clear();
        EXPECT_EQ(c.act(*this), c.consumed);
        EXPECT_FALSE(policy.captured());
        EXPECT_EQ(log.captures, std::vector<bool>{false}) << "relative mode left once";
        EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_RESET});
        // In the rows where the button is still down, its release is played here so that the next
        // click is a new press.
        policy.control(now, now, psx::MOUSE_LEFT, false, false);
        mod = TestMouseMod{};
        mod.policy(1);
        host.start_held = 0;
        host.focused = 1;
        // The step takes the clock well past the row that set it back: that one goes 2 ms back and
        // then 1 ms forward in update(), ending 1 ms behind. The take() that follows drops
        // whatever this update sent.
        update(300 * MS);
        mod.take();
        // The log was cleared after the capturing click, so the left button's own suppression is
        // not in the list and Escape stands alone.
        if (std::string(c.what) == "Escape")
            EXPECT_EQ(log.suppressed, std::vector<MouseControl>{psx::MOUSE_ESCAPE});
    }
}

TEST_F(MousePolicyTest, RefusedCaptureShowsItsNoticeOnce)
{
    log.capture_ok = false;
    for (int i = 0; i < 2; i++) {
        update();
        EXPECT_TRUE(click()) << "the click is taken";
        EXPECT_FALSE(policy.captured());
        policy.control(now, now, psx::MOUSE_LEFT, false, false);
    }
    EXPECT_EQ(log.notices, std::vector<std::string>{"Mouse capture failed; native controls remain active"});
    // No CAPTURE event reaches the mod for a capture that the host turned down.
    for (u32 k : mod.kinds())
        EXPECT_EQ(k, ZUDIVA_MOUSE_RESET);
    u8 x = 0x80, y = 0x80;
    mod.sample = {16, 1, 0, 0};
    policy.sample(now, x, y);
    EXPECT_EQ(x, 0x80) << "native controls stay";
}

TEST_F(MousePolicyTest, HoldBoundToPlayer1AndHoldLatch)
{
    // hold_bound says that player 1's bindings already use the hold control. The notice goes with
    // the change to bound: two updates give one notice, and an update with the flag cleared arms
    // it again.
    host.hold_bound = 1;
    update();
    update();
    EXPECT_EQ(log.notices, std::vector<std::string>{"Mouse hold disabled: control is bound to P1"});
    ASSERT_TRUE(click());
    mod.take();
    policy.control(now, now, psx::MOUSE_RIGHT, true, false);
    policy.control(now, now, psx::MOUSE_RIGHT, false, false);
    EXPECT_TRUE(mod.events.empty()) << "no hold while the control is bound";
    host.hold_bound = 0;
    update();
    host.hold_bound = 1;
    update();
    EXPECT_EQ(log.notices.size(), 2u) << "shown again after the binding went and came back";

    // A hold key already down when the capture starts counts only after its release.
    host.hold_bound = 0;
    policy.control(now, now, psx::MOUSE_LEFT, false, false);
    update(300 * MS);
    // Pressed with no capture running, the button is remembered as down. The capture must not read
    // it as a hold, so it takes the release and a new press below to start one.
    policy.control(now, now, psx::MOUSE_RIGHT, true, false);
    ASSERT_TRUE(click());
    mod.take();
    EXPECT_FALSE(policy.holding());
    policy.control(now, now, psx::MOUSE_RIGHT, false, false);
    policy.control(now, now, psx::MOUSE_RIGHT, true, false);
    EXPECT_TRUE(policy.holding());
    // The control becoming bound mid-hold ends the hold.
    host.hold_bound = 1;
    update();
    EXPECT_FALSE(policy.holding());
    // One START and one END: the press made before the capture sent neither, and the END comes
    // from the update, with no release of the button.
    EXPECT_EQ(mod.take(), (std::vector<u32>{ZUDIVA_MOUSE_HOLD_START, ZUDIVA_MOUSE_HOLD_END}));
    EXPECT_TRUE(policy.captured());
}

TEST(LocalMouseModule, RegistrationRefusals)
{
    // The module keeps its policy between tests, so each test clears it before use. A leftover one
    // would make the valid registration further down fail as a second policy.
    psx_local_mouse_clear();
    TestMouseMod mod;
    const ZUDIvaMousePolicy good = mod.policy(2);
    // Each bad record differs from the good one in a single field, so its refusal is due to that
    // field.
    auto with = [&](std::function<void(ZUDIvaMousePolicy&)> change) {
        ZUDIvaMousePolicy p = good;
        change(p);
        return p;
    };
    const struct Case {
        const char* what;
        ZUDIvaMousePolicy policy;
        // The struct_size the message should show: 16 for the row that changes it, 32 for the rows
        // with another bad field. A null policy is reported as 0.
        u32 size_shown;
    } cases[] = {
        {"struct_size 16", with([](ZUDIvaMousePolicy& p) { p.struct_size = 16; }), 16},
        {"hold 3", with([](ZUDIvaMousePolicy& p) { p.hold = 3; }), 32},
        {"no allow", with([](ZUDIvaMousePolicy& p) { p.allow = nullptr; }), 32},
        {"no event", with([](ZUDIvaMousePolicy& p) { p.event = nullptr; }), 32},
        {"no sample", with([](ZUDIvaMousePolicy& p) { p.sample = nullptr; }), 32},
    };
    const auto message = [](u32 size) {
        return "corvane: local mouse policy rejected (null/invalid, struct_size " + std::to_string(size) +
               " expected 32, or one is already registered)\n";
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_local_mouse_policy(&c.policy), 0) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message(c.size_shown)) << c.what;
        EXPECT_FALSE(psx_local_mouse_installed()) << c.what;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message(0));

    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 1);
    EXPECT_TRUE(psx_local_mouse_installed());
    EXPECT_EQ(mod.take(), std::vector<u32>{ZUDIVA_MOUSE_RESET});
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 0) << "a second policy";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message(32));
    psx_local_mouse_clear();
    EXPECT_FALSE(psx_local_mouse_installed());
    EXPECT_EQ(psx_mod_set_local_mouse_policy(&good), 1) << "a cleared module takes one again";
    psx_local_mouse_clear();
}

TEST(LocalMouseModule, WithoutAPolicyKeyUpStillReleasesASuppression)
{
    psx_local_mouse_clear();
    const struct {
        const char* what;
        Uint32 down, up;
        // A scancode, or a mouse button counted from PSX_KEYBINDS_MOUSE_FIRST: an offset of 4 is
        // SDL button 5, which the event below computes as 4 + 1.
        int code;
    } cases[] = {
        {"Escape", SDL_KEYDOWN, SDL_KEYUP, SDL_SCANCODE_ESCAPE},
        {"left button", SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, PSX_KEYBINDS_MOUSE_FIRST},
        {"side button 2", SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, PSX_KEYBINDS_MOUSE_FIRST + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto event = [&](Uint32 type) {
            // Zeroed first, since key and button share the union's storage and just one of them is
            // filled in.
            SDL_Event e = {};
            e.type = type;
            if (type == SDL_KEYDOWN || type == SDL_KEYUP)
                e.key.keysym.scancode = SDL_Scancode(c.code);
            else
                e.button.button = Uint8(c.code - PSX_KEYBINDS_MOUSE_FIRST + 1);
            return e;
        };
        EXPECT_FALSE(psx_local_mouse_event(event(c.down)));
        // From here the control counts as held by a press that was already consumed. A further
        // press is swallowed and keeps the suppression; the release is swallowed and ends it, so
        // the release after that passes through.
        psx_keybinds_suppress_control(1, c.code);
        EXPECT_TRUE(psx_local_mouse_event(event(c.down))) << "still held: consumed";
        EXPECT_TRUE(psx_keybinds_control_suppressed(1, c.code));
        EXPECT_TRUE(psx_local_mouse_event(event(c.up))) << "the release is consumed too";
        EXPECT_FALSE(psx_keybinds_control_suppressed(1, c.code));
        EXPECT_FALSE(psx_local_mouse_event(event(c.up)));
    }
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(psx_local_mouse_event(motion));
}

TEST(LocalMouseModule, LiveOnlyWhenNothingHoldsInputBack)
{
    EXPECT_TRUE(local_mouse_live());
    const struct {
        const char* what;
        std::function<void(int)> set;
    } holds[] = {
        {"headless", [](int on) { g_headless = on; }},
        {"render pass", [](int on) { g_psx_render_pass_active = on; }},
        {"save-state menu", [](int on) { psx_savestate_menu_set_state(on, 0); }},
    };
    for (const auto& h : holds) {
        // These settings outlive the test. Each row puts its own back to 0 before the next, so one
        // hold at a time is tested and later tests start live.
        h.set(1);
        EXPECT_FALSE(local_mouse_live()) << h.what;
        h.set(0);
        EXPECT_TRUE(local_mouse_live()) << h.what;
    }
}

} // namespace
