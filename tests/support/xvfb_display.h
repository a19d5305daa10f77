// One Xvfb server per test process for the tests that open real windows (the on-screen
// display, the window icon, input and hotkeys; start-up later), and xdotool to type, click and
// move into them. Started on first use with -displayfd, so the server picks a free display
// number and parallel test processes never collide.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Starts Xvfb (1920 x 1080, 24-bit, no TCP) on first use and points DISPLAY at it; the server
// stops when the process exits. Returns the display name (":N"), or empty with the reason in
// *error when it cannot start.
std::string xvfb_display(std::string* error);
// Starts another Xvfb of the same kind that the caller owns (its pid in *pid, for a test that
// kills it); DISPLAY is left alone. Returns the display name, or empty with the reason.
std::string xvfb_start(int* pid, std::string* error);

// The pixels of the X window id (w x h) as ImageMagick's import reads them from the server,
// as 0xFFRRGGBB, through the raw RGB file it writes; empty (and a test failure when import
// fails) when they cannot be had.
std::vector<uint32_t> xvfb_window_pixels(unsigned long id, int w, int h, const std::filesystem::path& file);

// Runs xdotool with args against that display (keys, buttons, motion, focus); a failure is
// the running test's, with xdotool's error text.
void xdotool(std::vector<std::string> args);
