// The back end's connection and identity: the lobby URL and player name (kept in
// settings.toml by load, change and save, never over a file that did not load), the
// connection with the identity published around it, the account sign-in bound once per URL,
// and the join record's error text.
#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_disc.h"
#include "netplay/lib/sknt_account.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"
#include "runtime/config/user_settings.h"

#include <cstring>
#include <string>

namespace {

char s_url[256];

const char* lobby_url(void) { return g_lnch_lobby_url.empty() ? psx_lobby_default_url() : g_lnch_lobby_url.c_str(); }

// Loads settings.toml, lets edit change the record and saves it; a file that does not load
// cleanly is neither changed nor saved.
template <class Edit>
void edit_user_settings(Edit edit)
{
    if (g_lnch_settings_path.empty())
        return;
    CorvaneV4::UserSettings u = CorvaneV4::load_user_settings(g_lnch_settings_path);
    if (u.parse_failed || u.read_failed)
        return;
    edit(u);
    CorvaneV4::save_user_settings(g_lnch_settings_path, u);
}

void publish_identity(void)
{
    psx_lobby_set_game_identity(g_lnch_netplay_game_name.c_str(), psx_lobby_game_version());
    psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
    psx_lobby_set_max_slots(g_lnch_game_players);
    ae_np_refresh_mod_offer();
}

} // namespace

const char* ae_np_default_url(void*) { return lobby_url(); }

void ae_np_set_lobby_url(void*, const char* url)
{
    g_lnch_lobby_url = url && *url ? url : psx_lobby_default_url();
    edit_user_settings([](CorvaneV4::UserSettings& u) {
        u.lobby_url = g_lnch_lobby_url;
        u.has_lobby_url = true;
    });
    ae_np_account_sync();
}

void ae_np_account_sync(void)
{
    const char* url = lobby_url();
    if (!url || !*url || std::strcmp(url, s_url) == 0)
        return;
    if (!s_url[0]) {
        // The sign-in record lives in the user's configuration folder, not beside the program.
        char path[512];
        if (sknt_account_user_record_path(path, sizeof path))
            sknt_account_set_secret_path(path);
    }
    std::strncpy(s_url, url, sizeof s_url - 1);
    s_url[sizeof s_url - 1] = 0;
    sknt_account_init(s_url);
}

int32_t ae_np_connect(void*)
{
    publish_identity();
    const int rc = psx_lobby_connect(lobby_url());
    publish_identity();
    return rc;
}

int32_t ae_np_connected(void*) { return psx_lobby_connected(); }
int32_t ae_np_connecting(void*) { return psx_lobby_connecting(); }

void ae_np_set_player_name(void*, const char* name)
{
    if (!name || !*name) {
        psx_lobby_set_display_name("Player");
        return;
    }
    psx_lobby_set_display_name(name);
    const std::string saved = name;
    edit_user_settings([&saved](CorvaneV4::UserSettings& u) {
        u.player_name = saved;
        u.has_player_name = true;
    });
}

const char* ae_np_player_name(void*) { return psx_lobby_display_name(); }

const char* ae_np_last_error(void*)
{
    const PsxLobbyJoinInfo* join = psx_lobby_join_info();
    return join && join->last_error[0] ? join->last_error : nullptr;
}

void ae_np_clear_last_error(void*) { psx_lobby_set_last_error(nullptr); }
