// The back end's per-frame pump: the account sign-in, the lobby client and the LAN lobby with
// this player's mod standing in a LAN room, and in an online room the ready message that
// carries this player's offers and mod standing, sent again at once when an offer or the
// standing changed and at most once per second while the server shows this player not ready.
// The offers last sent are remembered across rooms.
#include "host/host_settings.h"
#include "netplay/lib/sknt_account.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_match.h"
#include "platform/sdl/plat_sdl.h"

#include <cstring>

namespace {

constexpr uint32_t k_ready_repeat_ms = 1000;

PsxLobbyBiosOffer s_last_offer;
PsxLobbyMemcardOffer s_last_mc;
PsxLobbyModOffer s_last_mod_offer;
uint32_t s_ready_sent_ms;

uint32_t now_ms(void) { return uint32_t(plat_sdl_ticks_ms()); }

bool bios_or_card_changed(const PsxLobbyBiosOffer* b, const PsxLobbyMemcardOffer* m)
{
    if (!b || !s_last_offer.valid || b->can_openbios != s_last_offer.can_openbios
        || b->can_scph1001 != s_last_offer.can_scph1001 || b->prefer_openbios != s_last_offer.prefer_openbios)
        return true;
    return m && m->valid
           && (!s_last_mc.valid || m->has_card != s_last_mc.has_card || m->share != s_last_mc.share);
}

bool mod_offer_changed(const PsxLobbyModOffer* o)
{
    static const PsxLobbyModOffer none{};
    // An offer never published (not valid) is not a change: it would re-send every frame.
    if (!g_netplay_content_negotiation || !o || !o->valid)
        return false;
    return std::memcmp(&s_last_mod_offer, &none, sizeof none) == 0
           || std::memcmp(&s_last_mod_offer, o, sizeof *o) != 0;
}

void send_ready(const PsxLobbyBiosOffer* b)
{
    s_ready_sent_ms = now_ms();
    psx_lobby_set_ready(1);
    if (b)
        s_last_offer = *b;
}

void remember(const PsxLobbyMemcardOffer* m, const PsxLobbyModOffer* o)
{
    if (m)
        s_last_mc = *m;
    if (o)
        s_last_mod_offer = *o;
}

} // namespace

int32_t ae_np_pump(void*)
{
    ae_np_account_sync();
    sknt_account_pump();
    if (sknt_account_state() == 2) {
        const char* handle = sknt_account_handle();
        const char* shown = psx_lobby_display_name();
        if (handle && *handle && (!shown || std::strcmp(handle, shown) != 0))
            psx_lobby_set_display_name(handle);
    }
    psx_lobby_pump();
    ae_np_lan_browse_pump();
    ae_np_lan_udp_pump();
    if (ae_np_lan_mode()) {
        ae_np_lan_mod_status_pump();
        return 0;
    }
    if (!psx_lobby_in_lobby())
        return 0;

    ae_np_refresh_bios_offer(nullptr);
    ae_np_refresh_mod_offer();
    const bool standing_changed = ae_np_refresh_mod_status();
    psx_lobby_set_mods_status(&g_lnch_mod_status);
    const PsxLobbyBiosOffer* b = psx_lobby_bios_offer();
    const PsxLobbyMemcardOffer* m = psx_lobby_memcard_offer();
    const PsxLobbyModOffer* o = psx_lobby_mod_offer();
    if (bios_or_card_changed(b, m)) {
        send_ready(b);
    } else if (mod_offer_changed(o) || standing_changed
               || (!psx_lobby_local_ready() && now_ms() - s_ready_sent_ms >= k_ready_repeat_ms)) {
        send_ready(b);
    } else {
        return 0;
    }
    remember(m, o);
    return 0;
}
