// The SDL layer on SDL's offscreen video driver (no display needed): a software renderer
// draws a texture scaled by nearest neighbour into a float rectangle, blends by alpha,
// reads the target back, and the logical presentation reads back as set; chosen events are
// taken from the queue and the others stay in their order.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_input.h"

namespace {

// Every test starts with its own hidden 64x48 window and renderer, so a logical presentation set
// in one test cannot reach the next. SetUp stops at the first step that fails, and TearDown runs
// even then, undoing the steps in reverse.
class PlatSdl : public ::testing::Test {
protected:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    void SetUp() override
    {
        // SDL reads this variable when the video system starts, so it has to be set before the
        // init call; the last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(plat_sdl_video_init(), 1) << plat_sdl_error();
        window = plat_sdl_window_create("plat_sdl test", 64, 48, PLAT_SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
        renderer = plat_sdl_renderer_create(window, 1);
        ASSERT_NE(renderer, nullptr) << plat_sdl_error();
    }

    void TearDown() override
    {
        // The renderer goes before the window it draws into, and the video system last. After a
        // failed SetUp either pointer can still be null here.
        plat_sdl_renderer_destroy(renderer);
        plat_sdl_window_destroy(window);
        plat_sdl_video_quit();
    }

    // Uploads w x h pixels into a new streaming texture through the locked pitch.
    SDL_Texture* texture_of(const std::vector<uint32_t>& px, int w, int h)
    {
        SDL_Texture* t = plat_sdl_texture_create_argb(renderer, w, h);
        void* dst = nullptr;
        int pitch = 0;
        if (!t || !plat_sdl_texture_lock(t, &dst, &pitch))
            return t;
        // Rows are copied one at a time because the pitch is in bytes and may be more than w * 4,
        // while px is packed. With w = 2, row 1 is 8 bytes from px + 2 to dst + pitch.
        for (int y = 0; y < h; y++)
            std::memcpy(static_cast<char*>(dst) + size_t(y) * pitch, px.data() + size_t(y) * w, size_t(w) * 4);
        plat_sdl_texture_unlock(t);
        return t;
    }
};

TEST_F(PlatSdl, TextureDrawsScaledByNearestIntoAFloatRectangle)
{
    // Alpha is the top byte. The clear texel is white with alpha 0, so a draw that ignored alpha
    // would leave a white square instead of the background.
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, clear = 0x00FFFFFF;
    SDL_Texture* t = texture_of({ red, green, blue, clear }, 2, 2);
    ASSERT_NE(t, nullptr) << plat_sdl_error();
    EXPECT_EQ(plat_sdl_texture_renderer(t), renderer);
    ASSERT_EQ(plat_sdl_render_clear(renderer, 0xFF102030), 1) << plat_sdl_error();
    ASSERT_EQ(plat_sdl_render_texture(renderer, t, 3.0f, 5.0f, 8.0f, 8.0f), 1) << plat_sdl_error();
    std::vector<uint32_t> got(64 * 48);
    ASSERT_EQ(plat_sdl_render_read_argb(renderer, got.data(), 64, 48), 1) << plat_sdl_error();
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            uint32_t want = 0xFF102030; // outside the rectangle, and where the texture is transparent
            if (x >= 3 && x < 11 && y >= 5 && y < 13) {
                // Two texels over 8 pixels make 4x4 blocks: x = 6 gives (6 - 3) / 4 = 0 and x = 7
                // gives 1. Smoothing between texels would mix colours at that edge and fail the
                // exact comparison.
                const int tx = (x - 3) / 4, ty = (y - 5) / 4;
                if (!(tx == 1 && ty == 1))
                    want = ty == 0 ? (tx == 0 ? red : green) : blue;
            }
            ASSERT_EQ(got[size_t(y) * 64 + x], want) << "at " << x << "," << y;
        }
    plat_sdl_texture_destroy(t);
}

TEST_F(PlatSdl, SizesAndClock)
{
    int w = -1, h = -1;
    ASSERT_EQ(plat_sdl_render_output_size(renderer, &w, &h), 1);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    ASSERT_EQ(plat_sdl_render_logical_presentation(renderer, &w, &h), 1);
    // Both variables held 64 and 48 from the call before, so the zeros show that the call wrote
    // them.
    EXPECT_EQ(w, 0) << "no logical presentation yet";
    EXPECT_EQ(h, 0);
    ASSERT_EQ(plat_sdl_render_set_logical_presentation(renderer, 32, 24), 1);
    ASSERT_EQ(plat_sdl_render_logical_presentation(renderer, &w, &h), 1);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(plat_sdl_render_logical_presentation(nullptr, &w, &h), 0);

    EXPECT_EQ(plat_sdl_window_x11_id(window), 0ul) << "the offscreen driver has no X11 window";
    const uint32_t icon[4] = { 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF };
    EXPECT_EQ(plat_sdl_window_set_icon_rgba(window, icon, 2, 2), 1) << plat_sdl_error();
    EXPECT_EQ(plat_sdl_window_set_icon_rgba(window, nullptr, 2, 2), 0);

    const uint64_t t0 = plat_sdl_ticks_ms();
    // Equal is allowed, since both readings can fall in the same millisecond.
    EXPECT_GE(plat_sdl_ticks_ms(), t0);
    const std::string base = plat_sdl_base_path();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
}

void push_key_down(SDL_Keycode sym)
{
    // SDL copies the event into its queue, so a local one is enough.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

// Nonzero takes the event out of the queue, zero leaves it there.
int take_quit_and_escape(const PlatSdlInputEvent* e, void*)
{
    return e->kind == PLAT_SDL_EVENT_QUIT || (e->kind == PLAT_SDL_EVENT_KEY_DOWN && e->keycode == PLAT_SDL_KEY_ESCAPE);
}

TEST_F(PlatSdl, TakenEventsLeaveTheOthersQueuedInOrder)
{
    // Pumping first brings in what creating the window left pending, so that the flush drops it
    // too and the counts below see only the events pushed here.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    push_key_down(SDLK_F7);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    push_key_down(SDLK_ESCAPE);
    push_key_down('4');
    push_key_down('s');
    EXPECT_EQ(plat_sdl_take_events(take_quit_and_escape, nullptr), 2);
    std::vector<int32_t> left;
    PlatSdlInputEvent e;
    // Other kinds are skipped, as the window may add events of its own. A quit is kept as -1, so
    // one left behind would break the comparison.
    while (plat_sdl_poll_event(&e, nullptr))
        if (e.kind == PLAT_SDL_EVENT_KEY_DOWN || e.kind == PLAT_SDL_EVENT_QUIT)
            left.push_back(e.kind == PLAT_SDL_EVENT_QUIT ? -1 : e.keycode);
    EXPECT_EQ(left, (std::vector<int32_t>{ SDLK_F7, '4', 's' }));
    EXPECT_EQ(plat_sdl_take_events(take_quit_and_escape, nullptr), 0);
}

} // namespace
