// The display-loss handler (see plat_sdl_display_loss.h) on libX11, which SDL's X11 driver
// loads as the same shared library, so the handler set here is the one its connection uses.
#include "platform/sdl/plat_sdl_display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<void (*)(void)> s_hook{nullptr};
std::atomic<bool> s_lost{false};
thread_local bool t_handling = false;

int display_lost(Display*)
{
    if (t_handling)
        _exit(PLAT_SDL_DISPLAY_LOST_STATUS); // lost again from the hook or an exit handler: no second pass
    t_handling = true;
    if (s_lost.exchange(true)) {
        // Another thread is saving and ending the process; returning would let Xlib call
        // exit() beside it.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        _exit(PLAT_SDL_DISPLAY_LOST_STATUS);
    }
    static const char k_line[] = "corvane: the display was lost (the X server closed the connection); exiting\n";
    (void)!write(2, k_line, sizeof k_line - 1);
    if (void (*hook)(void) = s_hook.exchange(nullptr))
        hook();
    std::exit(PLAT_SDL_DISPLAY_LOST_STATUS);
}

} // namespace

void plat_sdl_on_display_loss(void (*hook)(void)) { s_hook.store(hook); }

void plat_sdl_display_loss_arm(void) { XSetIOErrorHandler(display_lost); }
