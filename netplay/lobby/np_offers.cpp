// The BIOS and memory-card offers this player publishes with its ready message, and the
// room's guest-memory-card choice.
#include "netplay/lobby/np_match.h"

#include "host/startup/launcher_bridge.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/core/bios/psx_bios_registry.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The pump asks every frame; the files are looked at again only when what names them changed
// or a second passed, so a frame does not read BIOS images.
constexpr uint64_t k_bios_recheck_ms = 1000;

// The last offer built, together with the inputs it was built from. A difference in any of them,
// or its age, makes ae_np_refresh_bios_offer build it again.
struct BiosLook {
    bool held = false;
    std::string path;
    std::string argv0;
    u32 registered = 0;
    bool openbios_allowed = false;
    uint64_t at_ms = 0;
    PsxLobbyBiosOffer offer{};
};
BiosLook s_bios_look;

// The CRC-32 of a file that is a registered retail image (not the built-in one).
bool retail_crc(const fs::path& path, u32* crc)
{
    // With an error code, an unreadable path counts as no file instead of throwing.
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return false;
    const PsxBiosBackend* b = bios_backend_for_file(path, crc, nullptr);
    return b && b->image && !b->image->bundled && b != psx_bios_bundled();
}

PsxLobbyBiosOffer build_bios_offer(const char* bios_path)
{
    PsxLobbyBiosOffer offer{};
    offer.valid = 1;
    offer.can_openbios = psx_bios_bundled() && s_openbios_allowed;
    offer.prefer_openbios = 1;
    const bool given = bios_path && *bios_path;
    const fs::path configured = given ? resolve_bios_path(bios_path, g_lnch_argv0) : fs::path();
    const fs::path cached = read_cached_path(g_lnch_argv0, "bios.cfg");
    u32 crc = 0;
    // The first match wins and supplies the CRC: the configured path, then the one cached in
    // bios.cfg. The search near the program runs only when both fail.
    bool found = retail_crc(configured, &crc) || retail_crc(cached, &crc);
    if (!found)
        found = retail_crc(discover_retail_bios_near(g_lnch_argv0), &crc);
    const bool selectable = psx_bios_has_selectable() != 0;
    if (selectable && found) {
        // Set for whichever registered retail image was found, with retail_crc telling which one.
        offer.can_scph1001 = 1;
        offer.retail_crc = crc;
    }
    u32 ignored = 0;
    // Only the path in force decides the preference: the given one or, without one, the cached
    // one. If a given path is not a retail image but bios.cfg names one, the retail image is
    // offered while OpenBIOS stays preferred. Where OpenBIOS cannot be offered and a retail image
    // can, the preference goes to retail. The separate variable keeps the CRC found above.
    if (retail_crc(given ? configured : cached, &ignored) || (!offer.can_openbios && selectable && found))
        offer.prefer_openbios = 0;
    return offer;
}

} // namespace

void ae_np_refresh_bios_offer(const char* bios_path)
{
    const std::string path = bios_path ? bios_path : "";
    const uint64_t now = plat_sdl_ticks_ms();
    BiosLook& l = s_bios_look;
    if (!l.held || l.path != path || l.argv0 != (g_lnch_argv0 ? g_lnch_argv0 : "") || l.registered != psx_bios_registry_count ||
        l.openbios_allowed != s_openbios_allowed || now - l.at_ms >= k_bios_recheck_ms) {
        l.offer = build_bios_offer(bios_path);
        l.held = true;
        l.path = path;
        l.argv0 = g_lnch_argv0 ? g_lnch_argv0 : "";
        l.registered = psx_bios_registry_count;
        l.openbios_allowed = s_openbios_allowed;
        l.at_ms = now;
    }
    // Handed over on every call, also when the held offer was still fresh.
    psx_lobby_set_bios_offer(&l.offer);
}

void ae_np_memcard_offer_set(void*, int32_t has_card, int32_t share)
{
    // Copied before the global is overwritten, both for a negative share, which keeps the earlier
    // choice, and for the change test below.
    const PsxLobbyMemcardOffer before = g_lnch_memcard_offer;
    PsxLobbyMemcardOffer offer{1, has_card != 0, share < 0 ? before.share != 0 : share != 0};
    g_lnch_memcard_offer = offer;
    psx_lobby_set_memcard_offer(&offer);
    // An unchanged offer is not announced again; the very first one always is, since nothing valid
    // came before it.
    if (before.valid && before.has_card == offer.has_card && before.share == offer.share)
        return;
    if (ae_np_lan_mode())
        ae_np_lan_memcard_announce(&offer);
    else if (psx_lobby_in_lobby())
        psx_lobby_set_ready(1); // the ready message carries the offer
}

int32_t ae_np_guest_memcard_get(void*)
{
    // The order matters: a LAN guest sees its host's answer and a LAN host its own preference.
    // Online, the room's caps overrule the local preference once they carry a version.
    if (g_lnch_joined_lan && !g_lnch_hosting_lan)
        return g_lnch_lan_guest_memcard_allow != 0;
    if (g_lnch_hosting_lan)
        return g_lnch_guest_memcard != 0;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    if (caps && caps->v)
        return caps->guest_memcard != 0;
    return g_lnch_guest_memcard != 0;
}

int32_t ae_np_guest_memcard_set(void*, int32_t on)
{
    if (g_lnch_joined_lan && !g_lnch_hosting_lan)
        return -1;
    // An online guest may not change the room's choice. Outside a room the call passes and only
    // the preference matters.
    if (!ae_np_lan_mode() && psx_lobby_in_lobby() && !psx_lobby_is_host())
        return -1;
    // Stored before publishing, because the caps are built from the preferences. The result 0
    // means the choice was stored; the outcome of the publish is not passed on.
    g_lnch_guest_memcard = on != 0;
    if (g_lnch_hosting_lan)
        ae_np_lan_send_update_to_peers();
    else
        ae_np_push_match_caps(nullptr);
    return 0;
}
