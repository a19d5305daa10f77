// Start-up's messages to the user: every box is also printed to standard error as
// "title: text", and headless or hidden-window runs only print it. Callers: the settings,
// BIOS and disc checks of start-up.
#pragma once

#include "platform/sdl/plat_sdl.h"

void startup_message(PlatSdlMessageKind kind, const char* title, const char* text);
// The box alone, under the same rule, for a caller that printed its own line.
void startup_message_box(PlatSdlMessageKind kind, const char* title, const char* text);
