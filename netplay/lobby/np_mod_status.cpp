// This player's standing against the room's mod plan, as every member publishes it: the room's
// mods not installed here, and for the installed ones the game files their features need that
// no file has been chosen for yet (one per label, as the launcher lists them), with the
// "package/feature" keys that ask for them.
#include "mods/runtime/mod_launcher_provider.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Works out what the local player still lacks for the room's mods and keeps the last result here.
// ae_np_local_mod_status computes a standing from the room's caps and the mod provider,
// ae_np_refresh_mod_status stores it and tells the caller whether it changed, and
// ae_np_member_mod_fields copies a standing into a launcher member row.
PsxLobbyModStatus g_lnch_mod_status;

namespace {

bool has_resources(const SkiffLauncherCModProvider* p)
{
    return p && p->feature_resource_count && p->feature_resource_get;
}

void add_key(PsxLobbyModStatus& st, const std::string& key)
{
    const std::string entry = key + ";";
    const std::string have(st.file_keys);
    // A key counts as present only as a whole entry, at the start or after a semicolon: "a/b;" is
    // not found inside "xa/b;".
    if (have.find(entry) == 0 || have.find(";" + entry) != std::string::npos)
        return;
    // The strict comparison leaves room for the terminator. A key that does not fit is dropped
    // whole, so the file count can cover more than the keys show.
    if (have.size() + entry.size() < sizeof st.file_keys)
        std::memcpy(st.file_keys + have.size(), entry.c_str(), entry.size() + 1);
}

} // namespace

PsxLobbyModStatus ae_np_local_mod_status(void)
{
    // Must start zeroed: add_key only appends, and the refresh compares whole records, including
    // the bytes after the text.
    PsxLobbyModStatus st{};
    st.valid = 1;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    if (!caps || !caps->v)
        return st;
    st.missing_mods = ae_np_lobby_mods_missing(nullptr);
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();
    if (!has_resources(p))
        return st;
    std::vector<std::string> labels;
    // The count comes from the room's caps and serves as an index, so it is forced into 0..12: -1
    // becomes 0 and 20 becomes 12.
    const int count = caps->mod_count < 0 ? 0 : caps->mod_count < 12 ? caps->mod_count : 12;
    for (int i = 0; i < count; i++) {
        const PsxLobbyModPkg& pkg = caps->mods[i];
        if (!ae_mod_pkg_installed(&pkg, nullptr, 0))
            continue;
        const std::string feats(pkg.feats, strnlen(pkg.feats, sizeof pkg.feats));
        for (size_t at = 0; at <= feats.size();) {
            // A missing comma is clamped to the end of the text. For "a,b" the pieces start at 0
            // and 2, then at becomes 4 and the loop stops.
            const size_t end = std::min(feats.find(',', at), feats.size());
            const std::string feat = feats.substr(at, end - at);
            at = end + 1;
            if (feat.empty())
                continue;
            const int n = p->feature_resource_count(p->user, pkg.id, feat.c_str());
            for (int k = 0; k < n; k++) {
                SkiffLauncherCModResource r{};
                if (!p->feature_resource_get(p->user, pkg.id, feat.c_str(), k, &r) || !r.required || r.present)
                    continue;
                const std::string label(r.label, strnlen(r.label, sizeof r.label));
                // Added before the label check: two features asking for the same label count as
                // one missing file but leave two keys.
                add_key(st, std::string(pkg.id) + "/" + feat);
                bool seen = false;
                for (const std::string& l : labels)
                    seen = seen || l == label;
                if (!seen) {
                    labels.push_back(label);
                    st.missing_files++;
                }
            }
        }
    }
    return st;
}

bool ae_np_refresh_mod_status(void)
{
    const PsxLobbyModStatus now = ae_np_local_mod_status();
    if (std::memcmp(&now, &g_lnch_mod_status, sizeof now) == 0)
        return false;
    g_lnch_mod_status = now;
    return true;
}

void ae_np_member_mod_fields(const PsxLobbyModStatus& st, SkiffLauncherCNetplayMember* out)
{
    // Counts and keys are cleared even for an unknown standing, so a reused row shows nothing old.
    out->mods_known = st.valid != 0;
    out->missing_mods = out->missing_files = 0;
    out->missing_file_keys[0] = 0;
    if (!st.valid)
        return;
    out->missing_mods = st.missing_mods;
    out->missing_files = st.missing_files;
    ae_np_copy_field(out->missing_file_keys, st.file_keys);
}
