// Fuzz target for the HDT1 tracking state: check and load agree; a refused state leaves the
// pack as it was; an accepted one saves back to the same bytes, and its index serves writes
// (a write over all of VRAM forgets every upload).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/textures/hd_texture_pack_internal.h"

namespace {

bool same_bytes(const void* a, size_t na, const void* b, size_t nb) { return na == nb && std::memcmp(a, b, na) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HdTexturePack pack;
    const u16 px[4] = {1, 2, 3, 4};
    hd_texture_pack_track_upload(&pack, 10, 10, 2, 2, px, 4, nullptr);
    void* before = nullptr;
    size_t before_len = 0;
    if (!hd_texture_pack_tracking_state_save(&pack, &before, &before_len))
        std::abort();
    const int checked = hd_texture_pack_tracking_state_check(data, size);
    const int loaded = hd_texture_pack_tracking_state_load(&pack, data, size);
    if (checked != loaded)
        std::abort();
    void* after = nullptr;
    size_t after_len = 0;
    if (!hd_texture_pack_tracking_state_save(&pack, &after, &after_len))
        std::abort();
    if (!same_bytes(after, after_len, loaded ? static_cast<const void*>(data) : before, loaded ? size : before_len))
        std::abort();
    std::free(before);
    std::free(after);
    if (loaded) {
        hd_texture_pack_invalidate(&pack, 0, 0, 1024, 512);
        if (hd_texture_pack_tracking_upload_count(&pack) != 0)
            std::abort();
    }
    return 0;
}
