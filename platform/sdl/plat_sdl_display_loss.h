// The X display going away under a running program (the server ended or the connection
// broke): Xlib calls its I/O error handler from whatever call found the connection dead,
// often inside SDL's event pump, and would end the process there. This layer puts its own
// handler in SDL's place so a caller can save what would otherwise be lost first.
//
// The first thread to find the display gone writes one line on standard error, runs the
// hook once (it must not touch SDL, whose X state is broken), then calls exit() with
// PLAT_SDL_DISPLAY_LOST_STATUS, so exit handlers (memory cards, options) still run. The
// same thread finding the display gone again (from the hook or an exit handler) ends at
// once with that status; another thread waits up to 5 s for the first to end the process,
// then ends it itself.
#pragma once

enum { PLAT_SDL_DISPLAY_LOST_STATUS = 1 };

// The hook run once when the display is lost (null: none); it replaces the previous one.
void plat_sdl_on_display_loss(void (*hook)(void));
// Puts the handler in place on SDL's X connection; called by this layer once SDL's video
// starts (SDL may put in a handler of its own while it starts).
void plat_sdl_display_loss_arm(void);
