// Start-up's message boxes (see startup_message.h).
#include "host/startup/startup_message.h"

#include "host/host_settings.h"

#include <cstdio>

// Shows boxes behind one headless and hidden-window check; startup_message prints and flushes its
// line first, so the text is out before a box opens.
void startup_message_box(PlatSdlMessageKind kind, const char* title, const char* text)
{
    if (!g_headless && !g_hidden_window)
        plat_sdl_show_message(kind, title, text);
}

void startup_message(PlatSdlMessageKind kind, const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    startup_message_box(kind, title, text);
}
