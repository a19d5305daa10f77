// The mods a room requires: the server's list of those missing here with their transfer from
// the host (run by the lobby client), and the room caps' mods each checked against the local
// packages of the mod provider (not installed, another version only, or not for this game
// image). A running transfer cannot be cancelled.
#include "mods/runtime/mod_launcher_provider.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The room's caps when valid, else null.
const PsxLobbyMatchCaps* room_caps(void)
{
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    return caps && caps->v ? caps : nullptr;
}

int32_t caps_mod_count(const PsxLobbyMatchCaps& caps)
{
    const int32_t n = caps.mod_count < 0 ? 0 : caps.mod_count;
    return n < 12 ? n : 12;
}

bool has_version(const SkiffLauncherCModProvider* p, const char* id, const char* version)
{
    if (!p->version_count || !p->version_get)
        return false;
    const int n = p->version_count(p->user, id);
    for (int i = 0; i < n; i++) {
        SkiffLauncherCModVersion v{};
        if (p->version_get(p->user, id, i, &v) && std::strcmp(v.version, version) == 0)
            return true;
    }
    return false;
}

// Why the local packages do not hold the room's package; empty when they do.
std::string not_installed_reason(const PsxLobbyModPkg& pkg)
{
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();
    SkiffLauncherCModPackage local{};
    if (!ae_np_find_mod_package(p, pkg.id, &local))
        return "not installed";
    if (pkg.ver[0] && std::strcmp(pkg.ver, local.version) != 0 && !has_version(p, pkg.id, pkg.ver))
        return "version mismatch";
    if (local.has_list_error) {
        const std::string own(local.list_error, strnlen(local.list_error, sizeof local.list_error));
        return own.empty() ? "does not match your game image" : own;
    }
    return "";
}

// The package's id, version, name, built-in flag and size into a launcher record of either kind.
template <class Row>
void copy_pkg(Row* out, const PsxLobbyModPkg& pkg)
{
    std::memset(out, 0, sizeof *out);
    ae_np_copy_field(out->id, pkg.id);
    ae_np_copy_field(out->version, pkg.ver);
    ae_np_copy_field(out->name, pkg.name);
    out->builtin = int32_t(pkg.builtin);
    out->size = pkg.size;
}

} // namespace

int32_t ae_mod_pkg_installed(const PsxLobbyModPkg* pkg, char* reason, size_t size)
{
    if (reason && size)
        reason[0] = 0;
    if (!pkg || !pkg->id[0])
        return 0;
    const std::string why = not_installed_reason(*pkg);
    if (why.empty())
        return 1;
    if (reason && size)
        std::snprintf(reason, size, "%s", why.c_str());
    return 0;
}

int32_t ae_np_need_mods_count(void*) { return psx_lobby_need_mods_count(); }

int32_t ae_np_need_mods_get(void*, int32_t index, SkiffLauncherCNetplayNeedMod* out)
{
    PsxLobbyModPkg pkg{};
    if (!out || !psx_lobby_need_mods_get(index, &pkg))
        return 0;
    copy_pkg(out, pkg);
    return 1;
}

int32_t ae_np_need_mods_can_transfer(void*) { return psx_lobby_need_mods_can_transfer(); }
int32_t ae_np_mod_xfer_start(void*) { return psx_lobby_mod_xfer_start(); }
void ae_np_mod_xfer_cancel(void*) {}
int32_t ae_np_mod_xfer_progress(void*) { return psx_lobby_mod_xfer_progress(); }
int32_t ae_np_mod_xfer_failed(void*, char* buffer, size_t size) { return psx_lobby_mod_xfer_failed(buffer, size); }
int32_t ae_np_lobby_mods_download(void*) { return psx_lobby_mod_xfer_start(); }
int32_t ae_np_lobby_mods_can_download(void*) { return psx_lobby_need_mods_can_transfer(); }

int32_t ae_np_lobby_mods_count(void*)
{
    const PsxLobbyMatchCaps* caps = room_caps();
    return caps ? caps_mod_count(*caps) : 0;
}

int32_t ae_np_lobby_mods_get(void*, int32_t index, SkiffLauncherCNetplayLobbyMod* out)
{
    const PsxLobbyMatchCaps* caps = room_caps();
    if (!out || !caps || index < 0 || index >= caps_mod_count(*caps))
        return 0;
    const PsxLobbyModPkg& pkg = caps->mods[index];
    copy_pkg(out, pkg);
    std::snprintf(out->features, sizeof out->features, "%.191s", pkg.feats);
    char reason[96];
    out->installed = ae_mod_pkg_installed(&pkg, reason, sizeof reason);
    ae_np_copy_field(out->local_note, reason);
    return 1;
}

int32_t ae_np_lobby_mods_missing(void*)
{
    const PsxLobbyMatchCaps* caps = room_caps();
    int32_t missing = 0;
    for (int32_t i = 0; caps && i < caps_mod_count(*caps); i++)
        missing += ae_mod_pkg_installed(&caps->mods[i], nullptr, 0) ? 0 : 1;
    return missing;
}
