// Runs a reference scene (GP0 words made by scenes.py) through the GPU core's port into the
// software renderer at a chosen internal scale, and loads the expected VRAM image.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

struct SwScene {
    std::string name;
    bool scale_exact; // every span end is an integer at any scale
};

inline void PrintTo(const SwScene& s, std::ostream* os) { *os << s.name; }

std::vector<SwScene> sw_load_scenes(void);
std::vector<u32> sw_scene_words(const std::string& name);
std::vector<u16> sw_scene_expected(const std::string& name);
std::string sw_fixture_path(const std::string& file);
// "" when the VRAM equals `want`, else how many pixels differ and the first of them.
std::string sw_vram_difference(const u16* got, const std::vector<u16>& want);
// Powers the GPU on with the software renderer at `scale` and feeds the scene's words to GP0.
void sw_run_scene(const std::string& name, int scale);
