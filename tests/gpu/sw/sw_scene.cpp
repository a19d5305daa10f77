// Fixture loading and the scene runner shared by the software-renderer tests.
#include "tests/gpu/sw/sw_scene.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/support/files.h"

// Reads the reference scenes from the fixture directory and plays them through the GPU core into
// the software renderer. A scene name leads to a .gp0 file of command words and a .vram file of
// expected pixels; the tests run the first and compare the resulting VRAM with the second.
std::string sw_fixture_path(const std::string& file) { return std::string(SW_FIXTURE_DIR) + "/" + file; }

std::vector<SwScene> sw_load_scenes(void)
{
    std::vector<SwScene> out;
    std::ifstream in(sw_fixture_path("scenes.txt"));
    std::string name;
    int exact;
    // Each entry is a name and a number; reading stops at the first pair that does not parse, and
    // a missing file gives an empty list.
    while (in >> name >> exact)
        out.push_back({name, exact != 0});
    return out;
}

std::vector<u32> sw_scene_words(const std::string& name)
{
    const std::vector<u8> b = read_file_bytes(sw_fixture_path(name + ".gp0"));
    std::vector<u32> w(b.size() / 4);
    // Bytes are little-endian; the top one is widened to u32 first, since shifting it as an int
    // could reach the sign bit.
    for (size_t k = 0; k < w.size(); k++)
        w[k] = b[4 * k] | b[4 * k + 1] << 8 | b[4 * k + 2] << 16 | (u32)b[4 * k + 3] << 24;
    return w;
}

std::vector<u16> sw_scene_expected(const std::string& name)
{
    const std::vector<u8> b = read_file_bytes(sw_fixture_path(name + ".vram"));
    std::vector<u16> v(b.size() / 2);
    for (size_t k = 0; k < v.size(); k++)
        v[k] = (u16)(b[2 * k] | b[2 * k + 1] << 8);
    return v;
}

void sw_run_scene(const std::string& name, int scale)
{
    // The renderer is chosen before power-on and the scale set after it, ahead of the first word.
    gr_set_backend(0);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    gr_set_scale(scale);
    for (u32 w : sw_scene_words(name))
        gpu_write_gp0(w);
}

std::string sw_vram_difference(const u16* got, const std::vector<u16>& want)
{
    // got must hold at least want.size() pixels. Index 2053 is reported as (5, 2).
    int count = 0, first = -1;
    for (size_t k = 0; k < want.size(); k++)
        if (got[k] != want[k]) {
            count++;
            first = first < 0 ? (int)k : first;
        }
    if (!count)
        return "";
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d pixels differ; first (%d, %d): got %04x, want %04x", count,
                  first % 1024, first / 1024, got[first], want[first]);
    return buf;
}
