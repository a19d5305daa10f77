// The automatic movie skip end to end: a translated guest movie player
// (tests/guest/movie_skip.c) decodes one MDEC frame per vblank and polls port 0, while the
// host frame runs on every guest vblank in a real SDL window. The skip must end the movie
// the way the game allows (START on port 0, or the movie's total rewritten in the guest's
// table), run those frames as fast-forward with nothing presented and the sound muted, end
// four frames after the last decode, and bring the sound back eight frames after that.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/media/audio/host_audio.h"
#include "tests/host/frame/guest_window_fixture.h"

namespace {

constexpr u32 k_after = 0x100000, k_movie_id = 0x100010, k_totals = 0x100100, k_results = 0x180000;
constexpr u32 k_guest_totals = 0x80000000u | k_totals, k_guest_movie_id = 0x80000000u | k_movie_id;
constexpr int k_after_frames = 14;

struct FrameSeen {
    int present_skipped, fast_forward, gate, fadein_left;
};
std::vector<FrameSeen> s_frames;

void host_frame_on_vblank(void)
{
    sdl_vblank_present();
    s_frames.push_back({g_host_frame_last.present_skipped, psx_presentation_fast_forward(), s_audio_gate,
                        sdl_audio_fadein_left});
}

class HostFrameMovieSkip : public HostFrameGuestTest {
protected:
    void SetUp() override
    {
        HostFrameGuestTest::SetUp();
        gpu_set_vblank_callback(host_frame_on_vblank);
    }
    void TearDown() override
    {
        gpu_set_vblank_callback(nullptr);
        g_auto_skip_fmv = g_fmv_skip_no_xa = g_fmv_skip_total_table = g_fmv_skip_movie_id = 0;
        HostFrameGuestTest::TearDown();
    }

    // One run of the movie player with movie 2's total set to total_2; its frames played
    // and how the movie ended (1 START, 2 its total).
    std::pair<u32, u32> play(u16 total_2)
    {
        host_frame_reset_for_tests();
        s_audio_gate = 0;
        sdl_audio_fadein_left = 0;
        s_frames.clear();
        write_ram_word(k_after, k_after_frames);
        memory_get_ram_ptr()[k_movie_id] = 2;
        const u16 totals[4] = {700, 800, total_2, 900};
        std::memcpy(memory_get_ram_ptr() + k_totals, totals, sizeof totals);
        std::memset(memory_get_ram_ptr() + k_results, 0xEE, 8);
        const GuestRun& r = run_guest_from_run_loop("movie_skip", &guest_movie_skip::k_psx_game_tables);
        EXPECT_TRUE(r.exited) << r.out;
        EXPECT_EQ(r.exit_code, 0) << r.out;
        u32 w[2];
        std::memcpy(w, memory_get_ram_ptr() + k_results, sizeof w);
        return {w[0], w[1]};
    }
    u16 total(int movie)
    {
        u16 v;
        std::memcpy(&v, memory_get_ram_ptr() + k_totals + 2 * movie, 2);
        return v;
    }
};

// Without the skip (off, or on with a silent movie while only XA movies may be skipped) the
// movie plays to its end with the frames presented and the sound on.
TEST_F(HostFrameMovieSkip, SilentOrSwitchedOffMoviesPlayToTheirEnd)
{
    for (const int on : {0, 1}) {
        g_auto_skip_fmv = on;
        g_fmv_skip_no_xa = 0;
        const auto [frames, ended] = play(6);
        EXPECT_EQ(frames, 6u) << "skip " << on;
        EXPECT_EQ(ended, 2u) << "skip " << on;
        ASSERT_EQ(s_frames.size(), size_t(6 + k_after_frames));
        for (size_t i = 0; i < s_frames.size(); i++) {
            EXPECT_EQ(s_frames[i].fast_forward, 0) << "frame " << i;
            EXPECT_EQ(s_frames[i].gate, 0) << "frame " << i;
            EXPECT_EQ(s_frames[i].present_skipped, 0) << "frame " << i;
        }
    }
}

// With the skip on for movies without XA: START on port 0, or with a total table the
// movie's total rewritten to the end total (and START left alone). Each decode holds the
// skip four frames; the sound returns with its fade-in on the eighth frame after.
TEST_F(HostFrameMovieSkip, DecodingMovieIsSkippedThenSoundReturns)
{
    const struct {
        int table;
        u32 frames, ended; // the guest's movie frames played and its way out
    } cases[] = {
        {0, 0, 1}, // START seen at the first poll
        {1, 3, 2}, // the total became 3 at the first vblank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table ? "total table" : "START");
        g_auto_skip_fmv = 1;
        g_fmv_skip_no_xa = 1;
        g_fmv_skip_total_table = c.table ? int(k_guest_totals) : 0;
        g_fmv_skip_movie_id = c.table ? int(k_guest_movie_id) : 0;
        const auto [frames, ended] = play(500);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(total(2), c.table ? 3 : 500);
        EXPECT_EQ(total(1), 800);
        EXPECT_EQ(total(3), 900);

        // Decodes ran at the first max(frames, 1) vblanks; the hold adds three more.
        const size_t skip_end = std::max<size_t>(c.frames, 1) + 3, back = skip_end + 7;
        ASSERT_GT(s_frames.size(), back + 1);
        for (size_t i = 0; i < s_frames.size(); i++) {
            const bool skipping = i < skip_end;
            EXPECT_EQ(s_frames[i].fast_forward, skipping ? 1 : 0) << "frame " << i;
            EXPECT_EQ(s_frames[i].present_skipped, skipping ? 1 : 0) << "frame " << i;
            EXPECT_EQ(s_frames[i].gate, i < back ? 1 : 0) << "frame " << i;
            EXPECT_EQ(s_frames[i].fadein_left, i < back ? 0 : HOST_AUDIO_FADEIN_FRAMES) << "frame " << i;
        }
    }
}

} // namespace
