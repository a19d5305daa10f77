// The memory cards of a match before its first frame: the guest card (the guest on the
// second controller port uploads its card 1, which the host plays as card 2 from a file of
// its own), then the host's two cards probed and, on a miss, sent to every guest, which
// imports them into its sandboxed card files.
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_state.h"
#include "runtime/ports/memcard.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Settles which memory cards the peers play with. Each np_cards_step starts at most one exchange,
// and only while nothing_pending finds no other transfer or probe under way: first the guest's
// upload, then the host's probe once guest_card_settled is set. The replies come in through
// np_cards_answer_probe and np_cards_take_blob, which work on the same g_np flags; sync_phase is
// non-zero while an exchange started here is open, and cards_synced ends the stepping.
bool nothing_pending(void)
{
    SkntSession* s = g_np.session;
    return g_np.sync_phase == 0 && !sknt_session_state_busy(s) &&
           !sknt_session_state_take_ready(s, nullptr, nullptr, nullptr, nullptr) &&
           !sknt_session_state_probe_pending(s, nullptr, nullptr, nullptr, nullptr);
}

// Something is sent even without a card: four bytes with a zero first byte tell the host to use
// its own, because the host's probe waits until the upload has been dealt with.
void guest_upload(void)
{
    std::vector<u8> blob(NP_GUEST_CARD_BLOB, 0);
    u32 size = 4;
    if (memcard_is_present(0)) {
        if (memcard_export_raw(0, blob.data() + 4) == 0) {
            blob[0] = 1;
            // Flag and full size are set only after the export worked, so a failed export looks to
            // the host like a missing card.
            size = NP_GUEST_CARD_BLOB;
        } else {
            std::fputs("corvane: netplay MEMCARD upload — local slot-1 export failed; telling host to use its own "
                       "cards\n",
                       stdout);
        }
    }
    // On a refusal card_upload_sent stays 0, so a later step tries again.
    if (sknt_session_state_begin(g_np.session, 5, u8(g_np.local_slot), blob.data(), size) != 0)
        return;
    g_np.card_upload_sent = 1;
    g_np.sync_phase = 1;
    std::printf("corvane: netplay MEMCARD upload — sending local slot-1 card to host (%u bytes)\n", size);
}

// Offers both cards by size and checksum first, so the contents need not travel when a guest
// already holds the same ones. If the blob cannot be built or the probe is refused, the card stage
// ends here.
void host_probe(void)
{
    std::vector<u8> blob(NP_MC_BLOB);
    g_np.card_probe_sent = 1;
    if (!np_mc_blob(blob.data()) ||
        sknt_session_state_probe(g_np.session, 2, 0, NP_MC_BLOB, sknt_checksum(blob.data(), blob.size())) != 0) {
        g_np.cards_synced = 1;
        return;
    }
    g_np.sync_phase = 2;
}

// Imports the present cards of a kind-2 blob: 1, or 0 when the blob is short or an import fails.
int apply_mc_blob(const u8* data, u32 size)
{
    if (size < NP_MC_BLOB)
        return 0;
    // Bytes 0 and 1 say which cards are present; card 0 starts at offset 4 and card 1 at 4 +
    // 131072 = 131076.
    for (u32 card = 0; card < 2; card++)
        if (data[card] && memcard_import_raw(card, data + 4 + card * 131072u) != 0)
            return 0;
    return 1;
}

void trim_root(char* root)
{
    size_t n = std::strlen(root);
    while (n > 0 && (root[n - 1] == '/' || root[n - 1] == '\\'))
        root[--n] = 0;
}

} // namespace

void np_sandbox_dir(char* out, size_t cap)
{
    char root[512];
    const char* r = savestate_root_dir();
    std::snprintf(root, sizeof root, "%s", r && *r ? r : savestate_dir());
    trim_root(root);
    // An empty root picks the format without %s; the surplus argument is then ignored, as printf
    // formatting allows.
    std::snprintf(out, cap, root[0] ? "%s/netplay" : "saves/netplay", root);
}

int np_mc_blob(u8* out)
{
    // Zeroing makes an absent card the same bytes on both sides; leftovers would make equal card
    // sets differ in checksum.
    std::memset(out, 0, NP_MC_BLOB);
    for (u32 card = 0; card < 2; card++)
        if (memcard_is_present(card)) {
            if (memcard_export_raw(card, out + 4 + card * 131072u) != 0)
                return 0;
            out[card] = 1;
        }
    return 1;
}

// With a valid port map, the lowest slot mapped to port 1 wins: ports 0, 0, 1 give slot 2, while
// 0, 0, 0 fall back to slot 1.
int np_guest_card_slot(void)
{
    if (g_np_port_map_valid) {
        if (g_np_port_of_slot[0] == 1)
            return 0;
        if (g_np_port_of_slot[1] == 1 || g_np_port_of_slot[2] != 1)
            return 1;
        return 2;
    }
    return g_np_host_spectates ? 2 : 1;
}

void np_enter_host_card_sandbox(void)
{
    if (g_np.host_card_sandbox)
        return;
    char path[512] = {};
    memcard_debug_info(1, path, sizeof path, nullptr, nullptr, nullptr);
    g_np.card1_had_path = path[0] != 0;
    std::snprintf(g_np.saved_card_path[1], sizeof g_np.saved_card_path[1], "%s", path);
    char dir[512], file[600];
    np_sandbox_dir(dir, sizeof dir);
    memcard_ensure_dir(dir);
    std::snprintf(file, sizeof file, "%s/%s", dir, "guest_card2.mcd");
    // Flushed before the rebind, so pending writes of the old card go to its own file and not to
    // the guest's.
    memcard_flush(1);
    memcard_rebind_path(1, file);
    g_np.host_card_sandbox = 1;
    std::printf("corvane: netplay host slot-2 -> guest card (%s)\n", file);
}

// The reply is sent on a match and on a miss; after a miss cards_synced stays unset until the
// host's blob has been imported.
int np_cards_answer_probe(u32 size, u32 checksum)
{
    std::vector<u8> blob(NP_MC_BLOB);
    const int same = np_mc_blob(blob.data()) && size == NP_MC_BLOB &&
                     sknt_checksum(blob.data(), blob.size()) == checksum;
    sknt_session_state_probe_reply(g_np.session, same);
    if (same)
        g_np.cards_synced = 1;
    return 1;
}

// Returns 1 when the blob was dealt with here, even if it was ignored or failed, and 0 when its
// kind does not belong to this side.
int np_cards_take_blob(u8 kind, int from, const u8* data, u32 size)
{
    if (kind == 5 && g_np.is_host) {
        // An upload from another seat is finished but does not set guest_card_settled, so the host
        // goes on waiting for the right one.
        if (!g_np.guest_memcard || from != np_guest_card_slot()) {
            std::printf("corvane: netplay ignoring MEMCARD upload from seat %u (guest_memcard=%d)\n", unsigned(from),
                        g_np.guest_memcard);
        } else {
            if (size >= NP_GUEST_CARD_BLOB && data[0]) {
                // The sandbox comes before the import, so the guest's data lands in
                // guest_card2.mcd and not in the host's own card file.
                np_enter_host_card_sandbox();
                if (memcard_import_raw(1, data + 4) == 0)
                    std::printf("corvane: netplay MEMCARD upload — seat 1 card installed as slot 2 (%u bytes)\n", size);
                else
                    std::fputs("corvane: netplay MEMCARD upload — slot-2 import failed; using host cards\n", stdout);
            } else {
                std::fputs("corvane: netplay MEMCARD upload — seat 1 has no card; using host cards\n", stdout);
            }
            // Set for an installed card, a failed import and a missing card alike; otherwise
            // host_probe would never run.
            g_np.guest_card_settled = 1;
        }
        sknt_session_state_finish_from(g_np.session, from, 0);
        g_np.sync_phase = 0;
        g_np.admitted = 0;
        return 1;
    }
    if (kind == 2 && !g_np.is_host) {
        const bool ok = apply_mc_blob(data, size);
        sknt_session_state_finish_from(g_np.session, from, 0);
        g_np.sync_phase = 0;
        if (ok) {
            g_np.cards_synced = 1;
            g_np.admitted = 0;
            std::printf("corvane: netplay MEMCARD sync — host cards imported (%u bytes)\n", size);
        } else {
            // The match cannot start with other cards than the host's: end it.
            char line[160];
            std::snprintf(line, sizeof line,
                          "corvane: netplay MEMCARD sync — host card import failed (%u bytes); ending the match\n",
                          size);
            np_sync_fail(line);
        }
        return 1;
    }
    return 0;
}

void np_cards_step(void)
{
    if (g_np.cards_synced || !nothing_pending())
        return;
    if (!g_np.is_host) {
        if (g_np.guest_memcard && !g_np.card_upload_sent && g_np.local_slot == np_guest_card_slot())
            guest_upload();
        return;
    }
    // Probing earlier would take the checksum over the host's own second card, before the guest's
    // had replaced it.
    if (g_np.guest_card_settled && !g_np.card_probe_sent)
        host_probe();
}
