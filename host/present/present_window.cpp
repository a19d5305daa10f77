// The window's fullscreen modes (see present.h): windowed, borderless desktop and exclusive,
// with the windowed geometry and flags saved on the way out and put back on the way in.
// Owns s_window_fullscreen.
#include "host/present/present.h"
#include "platform/sdl/plat_sdl_present.h"

namespace {

// The mode last reached, plus the window as it stood when it last left windowed mode.
// save_windowed fills every field but mode, and psx_window_fullscreen_set reads them back on later
// switches, including one from borderless to exclusive.
struct WindowFullscreen {
    int mode; // 0 windowed, 1 borderless desktop, 2 exclusive
    int x, y, w, h;
    u8 maximized, bordered, resizable, cursor_visible;
};
WindowFullscreen s_window_fullscreen = { 0, 0, 0, 0, 0, 0, 1, 1, 1 };

void save_windowed(SDL_Window* window)
{
    WindowFullscreen& s = s_window_fullscreen;
    const u32 state = plat_sdl_window_state(window);
    s.bordered = !(state & PLAT_SDL_WSTATE_BORDERLESS);
    s.maximized = (state & PLAT_SDL_WSTATE_MAXIMIZED) != 0;
    s.resizable = (state & PLAT_SDL_WSTATE_RESIZABLE) != 0;
    // The flags are read before this restore, which would clear the maximized one. The sync lets
    // the restore take effect, so the rectangle read next is the normal one and not the maximized
    // one.
    if (s.maximized) {
        plat_sdl_window_restore(window);
        plat_sdl_window_sync(window);
    }
    PlatRect r;
    plat_sdl_window_get_rect(window, &r);
    s.x = r.x;
    s.y = r.y;
    s.w = r.w;
    s.h = r.h;
    s.cursor_visible = u8(plat_sdl_cursor_visible());
}

} // namespace

int psx_window_fullscreen_mode(void) { return s_window_fullscreen.mode; }

void psx_window_fullscreen_reset(void) { s_window_fullscreen = { 0, 0, 0, 0, 0, 0, 1, 1, 1 }; }

int psx_window_fullscreen_set(SDL_Window* window, int mode)
{
    WindowFullscreen& s = s_window_fullscreen;
    if (mode < 0 || mode >= 3 || !window)
        return -1;
    if (mode == s.mode)
        return 0;
    // Only a windowed window is saved. Going from 1 to 2 would otherwise store the borderless
    // state and the display's bounds as the windowed geometry.
    if (s.mode == 0)
        save_windowed(window);

    // What the new mode needs from the display is fetched before fullscreen is left, so a failed
    // query returns -1 with s.mode unchanged.
    const int display = plat_sdl_window_display(window);
    PlatRect bounds {};
    PlatDisplayMode exclusive {};
    if (mode == 1 && !plat_sdl_display_bounds(display, &bounds))
        return -1;
    if (mode == 2) {
        PlatDisplayMode desktop;
        if (display < 0 || !plat_sdl_display_desktop_mode(display, &desktop)
            || !plat_sdl_display_closest_mode(display, &desktop, &exclusive))
            return -1;
    }
    // Each switch passes through plain windowed state first. The null mode drops an exclusive mode
    // set earlier.
    if (!plat_sdl_window_set_fullscreen(window, 0) || !plat_sdl_window_set_fullscreen_mode(window, mode == 2 ? &exclusive : nullptr))
        return -1;
    plat_sdl_window_restore(window);
    plat_sdl_window_sync(window);

    if (mode == 1) {
        plat_sdl_window_set_bordered(window, 0);
        plat_sdl_window_set_resizable(window, 0);
        plat_sdl_window_set_rect(window, &bounds);
        plat_sdl_window_sync(window);
        plat_sdl_cursor_show(0);
        s.mode = 1;
        return 0;
    }
    plat_sdl_window_set_bordered(window, s.bordered);
    plat_sdl_window_set_resizable(window, s.resizable);
    const PlatRect saved = { s.x, s.y, s.w, s.h };
    // An empty saved size is not applied; the window keeps its current rectangle.
    if (saved.w > 0 && saved.h > 0)
        plat_sdl_window_set_rect(window, &saved);
    if (mode == 2) {
        if (!plat_sdl_window_set_fullscreen(window, 1))
            return -1;
    } else if (s.maximized) {
        plat_sdl_window_maximize(window);
    }
    plat_sdl_window_sync(window);
    s.mode = mode;
    // The cursor returns only in windowed mode, and only if it was visible when the window was
    // saved.
    plat_sdl_cursor_show(mode == 0 && s.cursor_visible);
    return 0;
}
