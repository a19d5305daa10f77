// Events made by the program itself, for the launcher's test driver: key, text and mouse
// events built into storage the caller keeps (SDL_Event stays opaque), pushed into SDL's queue
// or handed to the front end directly; the mouse warp the driver's clicks ask for; and the
// controller button of a drained event. UI thread.
#pragma once

#include <cstdint>

struct SDL_Window;
union SDL_Event;

// Room for one SDL_Event.
struct PlatSdlEventStore {
    alignas(8) unsigned char bytes[64];
};
union SDL_Event* plat_sdl_event_of(PlatSdlEventStore* store);

// A key press (down) or release of the keycode, with its scancode, for the window.
void plat_sdl_event_key(PlatSdlEventStore* out, SDL_Window* window, int32_t keycode, bool down);
// A text-input event for the window; SDL2 carries at most 31 bytes of text in one event.
void plat_sdl_event_text(PlatSdlEventStore* out, SDL_Window* window, const char* text);
// Mouse motion to (x, y), or a left-button press (one click) or release at (x, y).
void plat_sdl_event_mouse_motion(PlatSdlEventStore* out, SDL_Window* window, int x, int y);
void plat_sdl_event_mouse_left(PlatSdlEventStore* out, SDL_Window* window, int x, int y, bool down);
// Into SDL's event queue: 1, or 0 when SDL refused it.
int plat_sdl_event_push(PlatSdlEventStore* event);

void plat_sdl_warp_mouse(SDL_Window* window, int x, int y);

// The game controller button (SDL's gamepad numbering) of a button-down event, else -1.
int plat_sdl_event_pad_button(const union SDL_Event* event);
// SDL's numbers of the buttons the launcher's footer listens to.
constexpr int PLAT_SDL_PAD_BUTTON_EAST = 1;
constexpr int PLAT_SDL_PAD_BUTTON_START = 6;
