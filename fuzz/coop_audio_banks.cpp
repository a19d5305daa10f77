// Fuzzes the preparation of a hero's sound banks from a character archive (an exactly sized
// copy of the input after its first byte, which chooses the hero). Whatever the archive says,
// nothing is read outside it; a prepared hero's snapshot part walks to its full size.
#include <cstdlib>
#include <vector>

#include "game/coop/coop_audio.h"
#include "runtime/core/bus/psx_mod_arena.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<uint8_t> arc(data + 1, data + size);
    if (!psx_mod_memory_reset_session() || !velk_coop_audio_activate())
        std::abort();
    const uint32_t hero = data[0] & 1;
    if (!velk_coop_audio_prepare(hero, arc.data(), uint32_t(arc.size()), 0))
        return 0;
    if (!velk_coop_audio_prepare(hero ^ 1, arc.data(), uint32_t(arc.size()), 0))
        return 0;
    VelkSnapshotWalk walk;
    if (!velk_coop_audio_snapshot(&walk) || walk.position != 4 + 4 * 13)
        std::abort();
    return 0;
}
