// Shared set-up of the present tests: a real SDL window under the test process's Xvfb as
// the present path's window (sdl_window), released with everything the path made at the end;
// the window's pixels as ImageMagick's import reads them; Python references run as children.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/present/present.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

// Opens a w x h window (shown, so import can read it) as sdl_window; false with the reason.
bool present_window_open(int w, int h, std::string* error);
// Releases the present path and destroys the window.
void present_window_close(void);
// The window's pixels (0xFFRRGGBB) as import reads them; empty on failure.
std::vector<u32> present_window_capture(int w, int h, const std::filesystem::path& scratch);
// Python with the present model or another script of this folder's references.
ProcessRun run_present_model(const std::vector<std::string>& args);
// Writes u32 pixels as little-endian bytes.
void write_pixels(const std::filesystem::path& path, const std::vector<u32>& px);
