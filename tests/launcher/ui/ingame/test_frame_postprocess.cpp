// The frame blend and the flash guard on generated frames, each run checked step by step
// against the numpy model in postprocess_model.py (frames, results and statistics), with the
// behaviours a host relies on asserted here as well, and the refusals of bad frames.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "launcher/ui/ingame/flash_guard.h"
#include "launcher/ui/ingame/frame_blend.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// A frame with padding bytes past each row (they must come back untouched).
struct Frame {
    // The stride counts bytes, not pixels: a frame 37 wide with 12 bytes of padding has 4 * 37 +
    // 12 = 160.
    int w, h, stride;
    std::vector<uint8_t> bytes;

    // Everything starts as 0xA5, and the setters below write pixels alone, so a padding byte with
    // another value was changed by the code under test.
    Frame(int w_, int h_, int pad = 0) : w(w_), h(h_), stride(4 * w_ + pad), bytes(size_t(stride) * h_, 0xA5) {}
    uint32_t* px() { return reinterpret_cast<uint32_t*>(bytes.data()); }
    // Copies the bytes instead of reading through a pixel pointer, so the row offset need not be a
    // multiple of four.
    uint32_t at(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + size_t(y) * stride + 4 * x, 4);
        return v;
    }
    void set(int x, int y, uint32_t v) { std::memcpy(bytes.data() + size_t(y) * stride + 4 * x, &v, 4); }
    void fill(uint32_t v)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, v);
    }
    void noise(std::mt19937& rng)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, rng());
    }
};

// Runs steps on one record and writes what the model needs to check them.
struct Run {
    // Each record has its own directory, so the numbered files of two runs in one test cannot
    // collide.
    ScratchDir dir;
    std::string steps;
    int n = 0;

    // Saves the frame before and after the call under the current step number. The files must be
    // written before add, which moves the number on.
    void frame_step(const char* op, const Frame& in, const Frame& out, int result, const std::string& extra = "")
    {
        write_file(dir / ("in." + std::to_string(n) + ".raw"), in.bytes.data(), in.bytes.size());
        write_file(dir / ("out." + std::to_string(n) + ".raw"), out.bytes.data(), out.bytes.size());
        add("{\"op\":\"" + std::string(op) + "\",\"w\":" + std::to_string(in.w) + ",\"h\":" + std::to_string(in.h) +
            ",\"stride\":" + std::to_string(in.stride) + ",\"result\":" + std::to_string(result) + extra + "}");
    }
    // Steps without a frame use up a number too: apply, reset, apply leaves files numbered 0 and
    // 2, matching the places in the step list.
    void add(const std::string& step)
    {
        steps += (n ? "," : "") + step;
        ++n;
    }
    // Hands over the whole history at once, so it belongs after the last step. A run that never
    // calls it is not compared with the model.
    void check(const char* process)
    {
        write_file(dir / "case.json", "{\"process\":\"" + std::string(process) + "\",\"steps\":[" + steps + "]}");
        ProcessRun r = run_process({CORVANE_NUMPY_PYTHON, LAUNCHER_INGAME_TEST_DIR "/postprocess_model.py",
                                    dir.path().string()});
        EXPECT_EQ(r.status, 0) << r.err << r.out;
    }
};

struct BlendRun : Run {
    // Owned by the record and destroyed with it, so a record must not be copied.
    SkiffFrameBlend* b = skiff_frame_blend_create();
    ~BlendRun() { skiff_frame_blend_destroy(b); }
    int apply(Frame& f, bool holding = false)
    {
        // The blend works in place, so the input has to be copied before the call or the model
        // would get the result twice.
        Frame in = f;
        int r = holding ? skiff_frame_blend_apply_holding(b, f.px(), f.w, f.h, f.stride)
                        : skiff_frame_blend_apply(b, f.px(), f.w, f.h, f.stride);
        frame_step(holding ? "holding" : "apply", in, f, r);
        return r;
    }
    void reset()
    {
        skiff_frame_blend_reset(b);
        // The reset is recorded as a step so that the model forgets its history at the same point.
        add("{\"op\":\"reset\"}");
    }
};

TEST(FrameBlend, AveragesWithThePreviousFrameAsTheModelDoes)
{
    // A fixed seed gives the same noise in every run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    BlendRun run;
    ASSERT_NE(run.b, nullptr);
    // A width of 37 leaves one pixel over after nine groups of four, so the code for the end of a
    // row runs as well.
    Frame black(37, 5, 12), white(37, 5, 12);
    black.fill(0xFF000000u);
    white.fill(0xFFFFFFFFu);
    EXPECT_EQ(run.apply(black), 0) << "the first frame is stored";
    EXPECT_EQ(black.at(3, 2), 0xFF000000u);
    EXPECT_EQ(run.apply(white), 1);
    // Looks at the last pixel of the last row. Each colour channel gives (0 + 255) / 2 = 127,
    // rounded down, and two alphas of 255 stay 255.
    EXPECT_EQ(white.at(36, 4), 0xFF7F7F7Fu) << "black and white give 127 in each colour channel";
    // Byte 148 is the first one after the 37 pixels of the top row.
    EXPECT_EQ(white.bytes[4 * 37], 0xA5) << "row padding is not touched";

    for (int i = 0; i < 6; ++i) {
        Frame f(37, 5, 12);
        f.noise(rng);
        EXPECT_EQ(run.apply(f), 1);
    }
    Frame held(37, 5, 12), held2(37, 5, 12);
    held.noise(rng);
    held2 = held;
    EXPECT_EQ(run.apply(held, true), 1);
    // Had the first holding call stored its frame, this one would blend with that frame and give
    // another picture.
    EXPECT_EQ(run.apply(held2, true), 1);
    EXPECT_EQ(held.bytes, held2.bytes) << "holding blends twice with the same stored frame";

    Frame small(16, 9);
    small.noise(rng);
    Frame small_in = small;
    // The stored frame has another size and cannot be averaged with this one, so the picture
    // passes unchanged and becomes the new history.
    EXPECT_EQ(run.apply(small), 0) << "a new size drops the history";
    EXPECT_EQ(small.bytes, small_in.bytes);
    small.noise(rng);
    EXPECT_EQ(run.apply(small), 1);
    run.reset();
    small.noise(rng);
    EXPECT_EQ(run.apply(small), 0) << "the first frame after a reset is stored";
    Frame odd(5, 3, 4); // a frame smaller than the 128-bit step
    odd.noise(rng);
    EXPECT_EQ(run.apply(odd, true), 0) << "holding a new size only resizes";
    EXPECT_EQ(run.apply(odd, true), 0);
    odd.noise(rng);
    // Still 0, because neither holding call stored its frame. This is the first stored one, and
    // the next call has something to blend with.
    EXPECT_EQ(run.apply(odd), 0);
    odd.noise(rng);
    EXPECT_EQ(run.apply(odd), 1);
    run.check("blend");
}

struct GuardRun : Run {
    SkiffFlashGuard* g = skiff_flash_guard_create();
    ~GuardRun() { skiff_flash_guard_destroy(g); }
    int apply(Frame& f)
    {
        Frame in = f;
        int r = skiff_flash_guard_apply(g, f.px(), f.w, f.h, f.stride);
        SkiffFlashGuardStats s;
        skiff_flash_guard_get_stats(g, &s);
        // The statistics are read after each frame, so the model checks how they grow and not just
        // their final values. Their order in the list is part of the format the model reads.
        frame_step("apply", in, f, r,
                   ",\"stats\":[" + std::to_string(s.frames) + "," + std::to_string(s.limited) + "," +
                       std::to_string(s.flicker_events) + "," + std::to_string(s.largest_change) + "," +
                       std::to_string(s.holding) + "]");
        return r;
    }
    void limit(int v)
    {
        // The value is recorded as given, even when negative or above 255, so the model has to
        // bring it into range by itself.
        skiff_flash_guard_set_limit(g, v);
        add("{\"op\":\"limit\",\"value\":" + std::to_string(v) + "}");
    }
    void reset()
    {
        skiff_flash_guard_reset(g);
        add("{\"op\":\"reset\"}");
    }
    SkiffFlashGuardStats stats() const
    {
        SkiffFlashGuardStats s;
        skiff_flash_guard_get_stats(g, &s);
        return s;
    }
};

// Random alpha bytes over a fixed colour, so a changed alpha shows.
Frame coloured(int w, int h, uint32_t rgb, std::mt19937& rng)
{
    // The colour must leave the top byte clear, since it is or-ed with the random alpha.
    Frame f(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.set(x, y, (rng() & 0xFF000000u) | rgb);
    return f;
}

// ASSERT needs a function returning void and leaves just this helper, so the test itself carries
// on after a mismatch.
void expect_alpha_kept(const Frame& in, const Frame& out)
{
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            ASSERT_EQ(in.at(x, y) >> 24, out.at(x, y) >> 24) << x << "," << y;
}

TEST(FlashGuard, ASustainedCutPassesAfterTwoLimitedFrames)
{
    std::mt19937 rng(3);
    GuardRun run;
    std::vector<int> results;
    // Two dark frames, then three white ones. The jump at index 2 is limited, so is index 3, and
    // at index 4 the change has lasted long enough to pass.
    for (int i = 0; i < 5; ++i) {
        Frame f = coloured(33, 10, i < 2 ? 0x404040 : 0xFFFFFF, rng);
        Frame in = f;
        results.push_back(run.apply(f));
        expect_alpha_kept(in, f);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 1, 1, 0}));
    SkiffFlashGuardStats s = run.stats();
    EXPECT_EQ(s.frames, 5u);
    EXPECT_EQ(s.limited, 2u);
    EXPECT_EQ(s.flicker_events, 0u);
    // Measured on the incoming frames, before limiting: 255 - 64 = 191.
    EXPECT_EQ(s.largest_change, 0xFF - 0x40);
    run.check("guard");
}

TEST(FlashGuard, FlickerHoldsTheLimitingWithOneEventPerRunOfReversals)
{
    std::mt19937 rng(5);
    GuardRun run;
    std::vector<int> results;
    auto flash = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            Frame f = coloured(24, 6, i % 2 ? 0xFFFFFF : 0x000000, rng);
            results.push_back(run.apply(f));
        }
    };
    // Frames alternate from black to white, so odd indices are the white ones. The returns to
    // black are left to the model's check.
    flash(20);
    // Every jump to white is limited (the output stays near the dark history).
    for (size_t i = 1; i < results.size(); i += 2)
        EXPECT_EQ(results[i], 1) << "frame " << i;
    // The picture reversed on almost every frame, yet one unbroken run counts once.
    EXPECT_EQ(run.stats().flicker_events, 1u);
    EXPECT_EQ(run.stats().holding, 1);
    // While the hold runs, a sustained cut stays limited beyond two frames.
    results.clear();
    // Twelve frames fit inside the 45-frame hold. Without the hold a steady white would pass after
    // two, as in the sustained cut test.
    for (int i = 0; i < 12; ++i) {
        Frame f = coloured(24, 6, 0xFFFFFF, rng);
        results.push_back(run.apply(f));
    }
    EXPECT_EQ(results, std::vector<int>(12, 1));
    // Sixty steady frames outlast the hold, with room for the change to grey at the start.
    for (int i = 0; i < 60; ++i) {
        Frame f = coloured(24, 6, 0x808080, rng);
        run.apply(f);
    }
    EXPECT_EQ(run.stats().holding, 0) << "the hold runs out 45 frames after the last reversal";
    flash(10);
    EXPECT_EQ(run.stats().flicker_events, 2u) << "a new run of reversals is a new event";
    run.reset();
    EXPECT_EQ(run.stats().holding, 0);
    EXPECT_EQ(run.stats().flicker_events, 2u) << "a reset keeps the statistics";
    run.check("guard");
}

TEST(FlashGuard, RandomSequencesAndLimitsAgreeWithTheModel)
{
    std::mt19937 rng(11);
    GuardRun run;
    for (int i = 0; i < 120; ++i) {
        int kind = int(rng() % 10);
        // About one frame in ten changes the limit and another one in ten resets the guard. Limits
        // run from -20 to 279, so both ends of the range are passed.
        if (kind == 0)
            run.limit(int(rng() % 300) - 20);
        if (kind == 1)
            run.reset();
        // Thirty frames of 29x7 are followed by ten of 8x3, so the size changes at steps 30, 40,
        // 70, 80 and 110 while history is held.
        int w = i % 40 < 30 ? 29 : 8, h = i % 40 < 30 ? 7 : 3;
        Frame f(w, h, 4 * int(rng() % 2));
        // Roughly three pixels in four differ from the base colour just in the low half of each
        // byte; the rest are fully random. Small and large changes thus meet in one frame.
        uint32_t base = rng();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.set(x, y, rng() % 4 ? base ^ (rng() & 0x0F0F0F0F) : rng());
        Frame in = f;
        run.apply(f);
        expect_alpha_kept(in, f);
    }
    // Guards against an empty success: if next to nothing were limited, agreeing with the model
    // would prove little.
    EXPECT_GT(run.stats().limited, 5u);
    run.check("guard");
}

TEST(FlashGuard, NoLimitDisablesItWithNothingCounted)
{
    std::mt19937 rng(13);
    for (int limit : {0, -4}) {
        SCOPED_TRACE(limit);
        GuardRun run;
        run.limit(limit);
        // Zero and negative limits both read back as 0, the value that turns the guard off.
        EXPECT_EQ(skiff_flash_guard_get_limit(run.g), 0);
        for (int i = 0; i < 6; ++i) {
            Frame f = coloured(16, 4, i % 2 ? 0xFFFFFF : 0, rng);
            Frame in = f;
            EXPECT_EQ(run.apply(f), 0);
            // The whole buffer is compared, so alpha and padding are covered as well as colour.
            EXPECT_EQ(f.bytes, in.bytes);
        }
        SkiffFlashGuardStats s = run.stats();
        EXPECT_EQ(s.frames + s.limited + s.flicker_events + uint64_t(s.largest_change), 0u);
        run.check("guard");
    }
    GuardRun run;
    EXPECT_EQ(skiff_flash_guard_get_limit(run.g), 12);
    // Set directly and not through run.limit, since this run is never given to the model. Values
    // above 255, the largest difference a channel can have, are cut to it.
    skiff_flash_guard_set_limit(run.g, 999);
    EXPECT_EQ(skiff_flash_guard_get_limit(run.g), 255);
    EXPECT_EQ(skiff_flash_guard_get_limit(nullptr), 0);
    SkiffFlashGuardStats s;
    // Filled with ones first, so zeros afterwards show that the call wrote the record even without
    // a guard.
    std::memset(&s, 0xFF, sizeof s);
    skiff_flash_guard_get_stats(nullptr, &s);
    EXPECT_EQ(s.frames + s.limited + s.flicker_events + uint64_t(s.largest_change) + uint64_t(s.holding), 0u);
}

TEST(FramePostProcess, BadFramesAreRefusedWithoutTouchingMemory)
{
    SkiffFrameBlend* b = skiff_frame_blend_create();
    SkiffFlashGuard* g = skiff_flash_guard_create();
    // Exactly one 4x4 frame at stride 16, so a stride of 15 falls one byte short of a row.
    uint32_t px[16] = {};
    struct Bad {
        uint32_t* pixels;
        int w, h, stride;
    };
    // The last two announce more than 2^32 pixels over a small buffer: nothing may be read.
    const Bad bad[] = {{nullptr, 4, 4, 16}, {px, 0, 4, 16},          {px, 4, 0, 16},
                       {px, -4, 4, 16},     {px, 4, -1, 16},         {px, 4, 4, 15},
                       {px, 4, 4, -16},     {px, 65536, 65537, 1 << 20}, {px, 1 << 30, 5, 2147483647}};
    // The big sizes catch 32-bit arithmetic. 65536 * 65537 is 2^32 + 65536 and would wrap to 65536
    // pixels, while its stride is wide enough to pass. A width of 2^30 needs 2^32 bytes a row,
    // which would wrap to 0 and seem to fit its stride.
    for (const Bad& c : bad) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " stride " + std::to_string(c.stride));
        // The second pass shows that a refused frame left nothing behind for the next call to
        // blend with or compare against.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(skiff_frame_blend_apply(b, c.pixels, c.w, c.h, c.stride), 0);
            EXPECT_EQ(skiff_frame_blend_apply_holding(b, c.pixels, c.w, c.h, c.stride), 0);
            EXPECT_EQ(skiff_flash_guard_apply(g, c.pixels, c.w, c.h, c.stride), 0);
        }
    }
    // The refusal comes before any history is allocated, and in the guard before the frame is
    // counted.
    EXPECT_EQ(b->history, nullptr);
    EXPECT_EQ(g->frames, 0u);
    // The frame is valid here, so the missing handle alone causes the refusal. Reset and destroy
    // accept null as well.
    EXPECT_EQ(skiff_frame_blend_apply(nullptr, px, 4, 4, 16), 0);
    EXPECT_EQ(skiff_flash_guard_apply(nullptr, px, 4, 4, 16), 0);
    skiff_frame_blend_reset(nullptr);
    skiff_flash_guard_reset(nullptr);
    skiff_frame_blend_destroy(b);
    skiff_flash_guard_destroy(g);
    skiff_frame_blend_destroy(nullptr);
    skiff_flash_guard_destroy(nullptr);
}

} // namespace
