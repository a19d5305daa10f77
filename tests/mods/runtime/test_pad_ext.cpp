// The mod pad extension: controller sources and pad transforms over a scripted host
// callback table (the local pad, the guard, the host's own pad and extras), each frame
// begun as the host frame begins it: a source ANDed with the local pad, the one neutral
// release frame, centred sticks for a digital state, the rate-limited invalid-state line,
// the transform's checks and the NeGcon byte order, and the record's rejection line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/runtime/pad_ext.h"
#include "tests/mods/runtime/pad_ext_fixture.h"

namespace {

// What the scripted host answers.
struct Host {
    // Buttons are active low, so 0xFFFF is nothing held; 0x80 is a centred stick, and the last two
    // values are type 1 and valid.
    PsxNetPad local = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
    bool capture_ok = true;
    int guard = 0;
    // Callbacks that log append their name and a space, so one string compare checks both which
    // ran and in what order.
    std::string calls;
};
Host s_host;

int h_guard(void*) { return s_host.guard; }
int h_capture(void*, s32, PsxNetPad* out, s32)
{
    s_host.calls += "capture ";
    if (!s_host.capture_ok)
        return 0;
    *out = s_host.local;
    return 1;
}
// Hands the call to the real source module and not to scripted data, so the resolver sees the same
// cached state as a test that samples directly.
int h_source_sample(void*, s32 p, ZUDIvaControllerState* out, s32* release)
{
    return mod_controller_source_sample(u32(p), out, release) ? 1 : 0;
}
void h_source_release(void*, s32, PsxNetPad* out)
{
    s_host.calls += "release ";
    *out = {0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
}
// Leaves buttons alone: the AND with the local pad happens outside this callback, in the code
// under test. The type is set to 1 even for a digital state, and the sticks are copied as given,
// so centred sticks seen by a test were centred before this call.
void h_source_resolve(void*, s32, const ZUDIvaControllerState* state, s32, PsxNetPad* pad)
{
    s_host.calls += "resolve ";
    // The casts would turn 256 into 0; a state with a field out of range is replaced with neutral
    // before it gets here.
    pad->lx = u8(state->lx), pad->ly = u8(state->ly), pad->rx = u8(state->rx), pad->ry = u8(state->ry);
    pad->type = 1, pad->valid = 1;
}
void h_mouse_reset(void*) { s_host.calls += "mouse-reset "; }
void h_mouse_fold(void*, s32, s32, u16, u8*, u8*) { s_host.calls += "mouse-fold "; }
void h_extras(void*, s32, u32* flags, u32* left, u32* right) { *flags = 7, *left = 11, *right = 22; }
int h_transform(void*, s32 p, const ZUDIvaPadFrame* frame, const ZUDIvaPadOutput* base, ZUDIvaPadOutput* out)
{
    return mod_pad_transform_run(u32(p), frame, base, out) ? 1 : 0;
}

const PadExtHostCallbacks k_table = {nullptr,       h_guard,       h_capture,      h_source_sample,
                                     h_source_release, h_source_resolve, h_mouse_reset, h_mouse_fold,
                                     h_extras,      h_transform,   nullptr};

// Begins a frame before resolving; without that the source's cached state from the last frame
// would be served again.
PsxNetPad frame(u32 player = 0)
{
    mod_controller_source_begin_frame();
    PsxNetPad pad = {};
    EXPECT_TRUE(pad_ext_resolve(&k_table, player, &pad));
    return pad;
}

class PadExt : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Registrations and s_host are global and would leak into the next test, so they are cleared
    // on both sides of it.
    static void clear()
    {
        pad_ext_remove_all();
        s_host = Host();
    }
};

bool same_pad(const PsxNetPad& a, const PsxNetPad& b)
{
    return a.buttons == b.buttons && a.lx == b.lx && a.ly == b.ly && a.rx == b.rx && a.ry == b.ry &&
           a.type == b.type && a.valid == b.valid;
}

} // namespace

TEST_F(PadExt, ASourceDrivesThePadAndItsRemovalGivesOneNeutralFrame)
{
    s_host.local.buttons = 0xFFFE; // the local pad holds one button
    s_state = {28, 0xFFF7, 10, 20, 30, 40, 1};
    ASSERT_EQ(psx_mod_set_controller_source(0, source_fixed), 1);
    EXPECT_EQ(psx_mod_set_controller_source(2, source_fixed), 0);
    EXPECT_EQ(mod_controller_source_present(0), 1);
    PsxNetPad pad = frame();
    // 0xFFFE AND 0xFFF7 is 0xFFF6: a button is held when either side clears its bit.
    EXPECT_EQ(pad.buttons, 0xFFF6) << "pressed on either counts";
    EXPECT_EQ((std::vector<int>{pad.lx, pad.ly, pad.rx, pad.ry}), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(s_host.calls, "capture resolve mouse-fold ");

    // Once per frame: a second resolve in the same frame sees the cached state.
    s_state.buttons = 0;
    PsxNetPad again = {};
    ASSERT_TRUE(pad_ext_resolve(&k_table, 0, &again));
    // A second sample would have read the 0 just stored and given 0 here.
    EXPECT_EQ(again.buttons, 0xFFF6);

    // analog 0 centres the sticks.
    s_state = {28, 0xFFFF, 200, 200, 200, 200, 0};
    pad = frame();
    EXPECT_EQ((std::vector<int>{pad.lx, pad.ly, pad.rx, pad.ry}), (std::vector<int>{128, 128, 128, 128}));

    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    EXPECT_EQ(mod_controller_source_present(0), 0);
    s_host.calls.clear();
    ZUDIvaControllerState st;
    s32 released = 0;
    mod_controller_source_begin_frame();
    ASSERT_TRUE(mod_controller_source_sample(0, &st, &released));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(st.buttons, 0xFFFFu);
    PsxNetPad release_pad = {};
    ASSERT_TRUE(pad_ext_resolve(&k_table, 0, &release_pad)); // same frame: the cached release
    // No capture in the log: the release frame skips the local pad, so its held button (0xFFFE) is
    // not seen until the next frame.
    EXPECT_EQ(s_host.calls, "release mouse-reset ");
    EXPECT_EQ(release_pad.buttons, 0xFFFF);
    s_host.calls.clear();
    pad = frame();
    EXPECT_TRUE(same_pad(pad, s_host.local)) << "then the local pad";
    EXPECT_EQ(s_host.calls, "capture mouse-fold ");
    mod_controller_source_begin_frame();
    EXPECT_FALSE(mod_controller_source_sample(0, &st, &released));
}

TEST_F(PadExt, AnInvalidStateIsLoggedOnTheFirstAndSixHundredAndFirstFrame)
{
    s_state = {32, 0x1234, 1, 2, 3, 4, 1};
    ASSERT_EQ(psx_mod_set_controller_source(1, source_fixed), 1);
    std::string first, middle, later;
    testing::internal::CaptureStderr();
    PsxNetPad pad = frame(1);
    first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pad.buttons, 0xFFFF) << "neutral delivered";
    EXPECT_EQ(pad.lx, 128);
    testing::internal::CaptureStderr();
    // Frames 2 to 600; with the one above that makes 600, and the next is logged again.
    for (int i = 2; i <= 600; ++i)
        frame(1);
    middle = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    frame(1);
    later = testing::internal::GetCapturedStderr();
    const std::string line = "corvane: mod controller source (player 1) returned an invalid state (struct_size 32, "
                             "expected 28; buttons 0x1234 lx 1 ly 2 rx 3 ry 4 analog 1); delivering neutral (";
    EXPECT_EQ(first, line + "1 so far)\n");
    EXPECT_EQ(middle, "");
    // The count is of invalid frames, not of lines: this is the second line printed but says 601.
    EXPECT_EQ(later, line + "601 so far)\n");

    // Every field is checked.
    for (const ZUDIvaControllerState bad : {ZUDIvaControllerState{28, 0x10000, 1, 1, 1, 1, 1},
                                           ZUDIvaControllerState{28, 0, 256, 1, 1, 1, 1},
                                           ZUDIvaControllerState{28, 0, 1, 1, 1, 256, 1},
                                           ZUDIvaControllerState{28, 0, 1, 1, 1, 1, 2}}) {
        // Without this the count would stand at 601 and the bad states would fall in the quiet
        // stretch, with no line to check.
        psx_mod_set_controller_source(1, source_fixed); // clears the counter
        // Each has the right size 28 and one field just past its range: buttons above 0xFFFF, a
        // stick above 255, analog above 1.
        s_state = bad;
        testing::internal::CaptureStderr();
        pad = frame(1);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(pad.buttons, 0xFFFF);
    }
}

TEST_F(PadExt, TransformsAreCheckedAndNegconBytesPlaced)
{
    s_host.local = {0xFFFD, 0x80, 0x80, 0x80, 0x80, 0, 1};
    // allowed_types has one bit per type: 0x2 is 1 << 1, so type 1 is the only answer taken.
    ZUDIvaPadTransform record = {24, 0x2, 1, 0, transform_fixed};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &record), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(0), 1);
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);

    // Allowed only type 1, answers type 0: invalid, the neutral output is delivered.
    s_answer = {40, 0x0000, 0, 1, 2, 3, 4, 0, 0, 0};
    testing::internal::CaptureStderr();
    PsxNetPad pad = frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: mod pad transform (player 0) returned an invalid frame (struct_size 40, type 0, buttons "
              "0x0); delivering neutral (1 so far)\n");
    EXPECT_EQ(pad.buttons, 0xFFFF);
    EXPECT_EQ(pad.type, 0) << "the neutral output keeps the frame's type";
    EXPECT_EQ(s_seen.struct_size, 44u);
    EXPECT_EQ(s_seen.buttons, 0xFFFDu);
    EXPECT_EQ(s_seen.extras, 7u);
    EXPECT_EQ(s_seen.left_trigger, 11u);

    // Type 3 puts its extra values in bytes 2 to 5: lx, negcon_3, negcon_1, negcon_2.
    record = {24, 0x8, 3, 0, transform_fixed};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &record), 1);
    // After size, buttons and type come the four sticks and then the three NeGcon values 91, 92
    // and 93. The 60, 70 and 80 for ly, rx and ry are dropped, since those slots take 93, 91 and
    // 92.
    s_answer = {40, 0xFF00, 3, 50, 60, 70, 80, 91, 92, 93};
    s_host.calls.clear();
    pad = frame();
    EXPECT_EQ(pad.buttons, 0xFF00);
    EXPECT_EQ(pad.type, 3);
    EXPECT_EQ((std::vector<int>{pad.lx, pad.ly, pad.rx, pad.ry}), (std::vector<int>{50, 93, 91, 92}));
    EXPECT_EQ(s_host.calls, "capture mouse-reset ") << "a NeGcon resets the mouse";

    // Under the guard the transform's buttons and sticks give way to neutral, triggers to 0.
    s_host.guard = 1;
    pad = frame();
    EXPECT_EQ(pad.buttons, 0xFFFF);
    // For type 3 only lx is a centred axis; the other three slots hold the NeGcon values, whose
    // neutral is 0.
    EXPECT_EQ((std::vector<int>{pad.lx, pad.ly, pad.rx, pad.ry}), (std::vector<int>{128, 0, 0, 0}));
    // h_extras still reports 11 and 22, so the zeros come from the guard.
    EXPECT_EQ(s_seen.left_trigger + s_seen.right_trigger, 0u);
    // Lowered first, so the neutral output that follows is due to the removal and not the guard.
    s_host.guard = 0;

    // Removing it gives one neutral output, then the captured pad again.
    ASSERT_EQ(psx_mod_set_pad_transform(0, nullptr), 1);
    pad = frame();
    EXPECT_EQ(pad.buttons, 0xFFFF);
    pad = frame();
    EXPECT_TRUE(same_pad(pad, s_host.local));
}

TEST_F(PadExt, BadTransformRecordsAreRejectedWithTheirLine)
{
    // Each record breaks one rule: the size, the callback, an empty mask, a type above 3, and an
    // initial type outside the mask (5 is bits 0 and 2, while the initial type is 1).
    const struct {
        ZUDIvaPadTransform record;
        const char* line;
    } cases[] = {
        {{20, 1, 0, 0, transform_fixed}, "struct_size 20 (expected 24), callback set, allowed_types 0x1, initial_type 0"},
        {{24, 1, 0, 0, nullptr}, "struct_size 24 (expected 24), callback NULL, allowed_types 0x1, initial_type 0"},
        {{24, 0, 0, 0, transform_fixed}, "struct_size 24 (expected 24), callback set, allowed_types 0x0, initial_type 0"},
        {{24, 16, 4, 0, transform_fixed},
         "struct_size 24 (expected 24), callback set, allowed_types 0x10, initial_type 4"},
        {{24, 5, 1, 0, transform_fixed}, "struct_size 24 (expected 24), callback set, allowed_types 0x5, initial_type 1"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx_mod_set_pad_transform(1, &c.record), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("corvane: mod pad transform (player 1) rejected: ") + c.line + "\n");
    }
    EXPECT_EQ(mod_pad_transform_initial_type(1), -1);
    // 15 is types 0 to 3 and type 2 is among them, so the record is valid and the player number
    // alone causes the refusal.
    ZUDIvaPadTransform good = {24, 15, 2, 0, transform_fixed};
    EXPECT_EQ(psx_mod_set_pad_transform(2, &good), 0);
}

TEST_F(PadExt, LiveOnlyWhenEveryWordIsZero)
{
    PadExtLiveRecord record = {};
    EXPECT_TRUE(pad_ext_live(&record));
    for (int i = 0; i < 10; ++i) {
        // Cleared each round, so exactly one of the ten words is nonzero and each is shown to
        // count by itself.
        record = {};
        record.word[i] = 1;
        EXPECT_FALSE(pad_ext_live(&record)) << i;
    }
    EXPECT_FALSE(pad_ext_live(nullptr));
}
