// Fuzz target for the blobs a peer sends in a match: the card, guest-card, save and load blobs
// as the host or a guest takes them (no session and no bound card files, so nothing is
// written, and the host card file counts as redirected). The first byte picks the side and the guest-card setting, the second the kind, the
// third the flags (the save slot), the fourth the sending seat; the rest is the blob.
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    g_np.is_host = data[0] & 1;
    g_np.guest_memcard = data[0] >> 1 & 1;
    g_np.local_slot = g_np.is_host ? 0 : 1;
    g_np.sync_phase = data[0] >> 2 & 15;
    g_np.host_card_sandbox = 1; // no guest card file is made
    const uint8_t kind = data[1] % 7, flags = data[2];
    const int from = data[3] % 3;
    const uint8_t* blob = data + 4;
    const uint32_t n = uint32_t(size - 4);
    if (!np_cards_take_blob(kind, from, blob, n))
        np_saves_take_blob(kind, flags, from == g_np.local_slot, blob, n);
    g_np.load_apply_failed = 0;
    return 0;
}
