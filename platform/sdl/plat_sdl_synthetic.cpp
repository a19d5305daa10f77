// Synthetic events and the driver's window calls on SDL2 (see plat_sdl_synthetic.h).
#include "platform/sdl/plat_sdl_synthetic.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

// Builds SDL2 keyboard, text and mouse events by hand in storage the caller owns, so that callers
// need not know SDL_Event's layout. Each builder zeroes the store through clear and then fills in
// type, time, window and payload; plat_sdl_event_push hands the result to SDL's queue. The store
// is reinterpreted as an SDL_Event, so it must be at least as large, which is checked at compile
// time.
static_assert(sizeof(SDL_Event) <= sizeof(PlatSdlEventStore::bytes), "an SDL_Event fits the store");

namespace {

SDL_Event* clear(PlatSdlEventStore* s)
{
    // Fields the builders leave alone, such as key repeat, modifiers and relative motion, read 0
    // even when a store is reused.
    std::memset(s->bytes, 0, sizeof s->bytes);
    return reinterpret_cast<SDL_Event*>(s->bytes);
}

uint32_t window_id(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

} // namespace

SDL_Event* plat_sdl_event_of(PlatSdlEventStore* store) { return reinterpret_cast<SDL_Event*>(store->bytes); }

void plat_sdl_event_key(PlatSdlEventStore* out, SDL_Window* window, int32_t keycode, bool down)
{
    SDL_Event* e = clear(out);
    e->type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e->key.timestamp = SDL_GetTicks();
    e->key.windowID = window_id(window);
    e->key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e->key.keysym.sym = keycode;
    e->key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
}

void plat_sdl_event_text(PlatSdlEventStore* out, SDL_Window* window, const char* text)
{
    SDL_Event* e = clear(out);
    e->type = SDL_TEXTINPUT;
    e->text.timestamp = SDL_GetTicks();
    e->text.windowID = window_id(window);
    std::snprintf(e->text.text, sizeof e->text.text, "%s", text ? text : "");
}

void plat_sdl_event_mouse_motion(PlatSdlEventStore* out, SDL_Window* window, int x, int y)
{
    SDL_Event* e = clear(out);
    e->type = SDL_MOUSEMOTION;
    e->motion.timestamp = SDL_GetTicks();
    e->motion.windowID = window_id(window);
    e->motion.x = x;
    e->motion.y = y;
}

void plat_sdl_event_mouse_left(PlatSdlEventStore* out, SDL_Window* window, int x, int y, bool down)
{
    SDL_Event* e = clear(out);
    e->type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e->button.timestamp = SDL_GetTicks();
    e->button.windowID = window_id(window);
    e->button.button = SDL_BUTTON_LEFT;
    e->button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e->button.clicks = 1;
    e->button.x = x;
    e->button.y = y;
}

// SDL_PushEvent copies the event, so the store can be reused at once; a filtered event (0) and an
// error (negative) both come back as 0.
int plat_sdl_event_push(PlatSdlEventStore* event) { return SDL_PushEvent(plat_sdl_event_of(event)) == 1 ? 1 : 0; }

void plat_sdl_warp_mouse(SDL_Window* window, int x, int y)
{
    // SDL takes a null window as the one with mouse focus, so null is stopped here.
    if (window)
        SDL_WarpMouseInWindow(window, x, y);
}

int plat_sdl_event_pad_button(const SDL_Event* event)
{
    // -1 stands for no button because 0 is a real one (A).
    return event && event->type == SDL_CONTROLLERBUTTONDOWN ? int(event->cbutton.button) : -1;
}
