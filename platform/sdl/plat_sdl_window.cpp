// The launcher's window calls on SDL2 (see plat_sdl.h).
#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_display_loss.h"

#include <SDL2/SDL.h>

// Starts SDL for the launcher and wraps its window, mouse and event calls so that callers get
// plain values and PLAT_SDL_EC_ codes. plat_sdl_init_launcher comes first; after it,
// plat_sdl_wait_event returns the class of the next event and a pointer to the raw one, which can
// be passed on to plat_sdl_event_scale_mouse.
int plat_sdl_init_launcher(void)
{
    SDL_SetMainReady();
    // Hints for the joystick drivers have to be set before SDL_Init brings them up.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0)
        return 0;
    plat_sdl_display_loss_arm();
    return 1;
}

bool plat_sdl_video_running(void) { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void plat_sdl_linked_version(int* major, int* minor, int* micro, const char** revision)
{
    SDL_version v;
    SDL_GetVersion(&v);
    *major = v.major;
    *minor = v.minor;
    *micro = v.patch;
    *revision = SDL_GetRevision();
}

void plat_sdl_window_set_position(SDL_Window* window, int x, int y) { SDL_SetWindowPosition(window, x, y); }

void plat_sdl_window_centre(SDL_Window* window)
{
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

int plat_sdl_window_borders(SDL_Window* window, int* top, int* left, int* bottom, int* right)
{
    *top = *left = *bottom = *right = 0;
    return SDL_GetWindowBordersSize(window, top, left, bottom, right) == 0;
}

bool plat_sdl_window_minimised(SDL_Window* window)
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

void plat_sdl_global_mouse(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

const char* plat_sdl_video_driver(void)
{
    const char* d = SDL_GetCurrentVideoDriver();
    // SDL gives null while no video driver is running; callers can compare the string without a
    // check.
    return d ? d : "";
}

int plat_sdl_wait_event(int timeout_ms, SDL_Event** raw)
{
    // *raw points at this event, so its contents hold only until the next call on the same thread.
    static thread_local SDL_Event e;
    // A timeout of zero or below polls without waiting.
    const int got = timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e);
    if (got != 1)
        return -1;
    *raw = &e;
    switch (e.type) {
    case SDL_QUIT:
        return PLAT_SDL_EC_QUIT;
    case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_CLOSE ? PLAT_SDL_EC_WINDOW_CLOSE : PLAT_SDL_EC_OTHER;
    // A pad that SDL treats as a game controller can send both events for one press.
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
        return PLAT_SDL_EC_PAD_BUTTON_DOWN;
    default:
        return PLAT_SDL_EC_OTHER;
    }
}

void plat_sdl_event_scale_mouse(SDL_Event* e, float scale)
{
    if (!e || scale <= 0.0f)
        return;
    switch (e->type) {
    case SDL_MOUSEMOTION:
        // The cast truncates toward zero: at scale 2, x 301 becomes 150 and a relative step of 1
        // becomes 0. The event is changed in place, so it must be scaled only once.
        e->motion.x = int(e->motion.x / scale);
        e->motion.y = int(e->motion.y / scale);
        e->motion.xrel = int(e->motion.xrel / scale);
        e->motion.yrel = int(e->motion.yrel / scale);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e->button.x = int(e->button.x / scale);
        e->button.y = int(e->button.y / scale);
        break;
    case SDL_MOUSEWHEEL:
        // SDL2 2.26 carries the mouse position on wheel events.
        e->wheel.mouseX = int(e->wheel.mouseX / scale);
        e->wheel.mouseY = int(e->wheel.mouseY / scale);
        break;
    default:
        break;
    }
}
