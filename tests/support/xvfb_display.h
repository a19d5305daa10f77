// One Xvfb server per test process for the tests that open real windows (the on-screen
// display, the window icon; input and start-up later). Started on first use with -displayfd,
// so the server picks a free display number and parallel test processes never collide.
#pragma once

#include <string>

// Starts Xvfb (1920 x 1080, 24-bit, no TCP) on first use and points DISPLAY at it; the server
// stops when the process exits. Returns the display name (":N"), or empty with the reason in
// *error when it cannot start.
std::string xvfb_display(std::string* error);
