// Fuzz target for the texture residency blob a save slot keeps: a session on a one-image
// Hashes.ini pack over a fixed VRAM image loads the input; a refused blob leaves the tracking
// as it was, an accepted one is the tracking afterwards (its state saved back is the input's
// state, and saving the residency gives the input back).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>

#include "render/textures/gpu_hd_textures_internal.h"
#include "fuzz/support/fuzz_files.h"

namespace {

u16 s_vram[1024 * 512];

bool set_up()
{
    std::string dir = fuzz_folder("gpu_hd_residency");
    dir.pop_back(); // without its trailing "/"
    const std::string image = dir + "/1-0.png";
    FILE* f = std::fopen(image.c_str(), "wb");
    if (!f)
        std::abort();
    std::fputs("not decoded here", f);
    std::fclose(f);
    gpu_hd_textures_set_vram(s_vram);
    char error[256];
    if (!gpu_hd_textures_configure(dir.c_str(), 1, 0, error, sizeof error) || !g_hd.session->hd_pack)
        std::abort();
    return true;
}

std::vector<u8> state_of(HdTexturePack* pack)
{
    void* data = nullptr;
    size_t n = 0;
    if (!hd_texture_pack_tracking_state_save(pack, &data, &n))
        std::abort();
    std::vector<u8> out(static_cast<u8*>(data), static_cast<u8*>(data) + n);
    std::free(data);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = set_up();
    (void)ready;
    HdTexturePack* pack = g_hd.session->hd_pack;
    hd_texture_pack_reset_tracking(pack);
    const u16 px[4] = {1, 2, 3, 4};
    hd_texture_pack_track_upload(pack, 10, 10, 2, 2, px, 4, nullptr);
    const std::vector<u8> before = state_of(pack);
    const int loaded = gpu_hd_textures_residency_load(data, size);
    const std::vector<u8> after = state_of(pack);
    if (!loaded) {
        if (after != before)
            std::abort();
        return 0;
    }
    if (size < 16 || after != std::vector<u8>(data + 16, data + size))
        std::abort();
    void* blob = nullptr;
    size_t n = 0;
    if (!gpu_hd_textures_residency_save(&blob, &n) || n != size || std::memcmp(blob, data, n) != 0)
        std::abort();
    std::free(blob);
    return 0;
}
