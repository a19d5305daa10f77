// The product icon, "corvane.png", found near the executable once per process and set on
// SDL windows. Start-up sets it on the game window; the launcher receives the same path.
// Main thread.
#pragma once

#include <string>

struct SDL_Window;

// The icon file's path, or empty when there is none. The first call searches, in the
// executable's folder D (else the folder of $APPIMAGE, of argv0, SDL's base path, "."):
// D/assets/corvane.png, D/corvane.png, D/../assets/corvane.png, taking the first regular
// file; every later call returns that result, whatever argv0 it passes.
std::string psx_window_icon_path(const char* argv0);
// Sets the window's icon from psx_window_icon_path(argv0). Does nothing for a null window,
// no icon, or a file that cannot be read or decoded; nothing is printed.
void psx_apply_window_icon(SDL_Window* window, const char* argv0);
// Sets the window's icon from the PNG file at path (decoded to RGBA). Returns 1 when set,
// 0 when the window is null or the file is empty, unreadable or no picture.
int host_window_icon_apply_file(SDL_Window* window, const std::string& path);
