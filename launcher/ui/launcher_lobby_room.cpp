// The room's one-frame copy, the files its mods still want from this player and their labels,
// and the room's game-image picker (see launcher_lobby.h).
#include "launcher/ui/launcher_lobby.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_picker.h"

namespace {

// Set by "Later" in the ROM dialog and reset by that dialog as soon as the image is no longer
// needed. It is not stored anywhere, so it lasts at most as long as the process.
bool s_lobby_rom_dismissed;

// Appends "<sep><text>" while the whole entry fits: a name is never cut in the middle.
template <size_t N> void append_entry(char (&list)[N], const char* entry)
{
    // The separator counts only when something is already in the list. Adding "Bob" to "Anna"
    // needs 4 + 2 + 3 characters and the terminator, 10 bytes. An entry that does not fit is
    // skipped whole, while a shorter one after it may still go in.
    const size_t used = std::strlen(list), sep = used ? 2 : 0, len = std::strlen(entry);
    if (used + sep + len + 1 > N)
        return;
    std::memcpy(list + used, ", ", sep);
    // Copies the entry's terminator too, which replaces the old one that the separator has just
    // overwritten.
    std::memcpy(list + used + sep, entry, len + 1);
}

// each_request calls both callbacks without testing them, so its callers check this first.
bool has_resources(const SkiffLauncherCModProvider* p)
{
    return p && p->feature_resource_count && p->feature_resource_get;
}

// The requests the provider lists for one feature (each fetched into a zeroed record).
template <class F> void each_request(const SkiffLauncherCModProvider* p, const std::string& pkg, const std::string& feat, F f)
{
    const int n = p->feature_resource_count(p->user, pkg.c_str(), feat.c_str());
    for (int i = 0; i < n; i++) {
        SkiffLauncherCModResource r{};
        if (p->feature_resource_get(p->user, pkg.c_str(), feat.c_str(), i, &r))
            f(r);
    }
}

// Empty pieces are dropped: "a,,b" gives a and b, and an empty string gives an empty list.
std::vector<std::string> split(const std::string& s, char at)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        // When no separator is left, find returns npos and the minimum turns that into the end of
        // the string. The next start then lies past the end and stops the loop.
        const size_t end = std::min(s.find(at, start), s.size());
        if (end > start)
            out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// An answer above 1 from the back end wins and is remembered in the model. If a later call gives
// nothing useful, the last known size is used, and before there is one, the model's own maximum
// for this kind of room.
int room_size(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    if (np->lobby_max_slots) {
        const int n = np->lobby_max_slots(np->user);
        if (n > 1) {
            m->room_seats = n;
            return n;
        }
    }
    return m->room_seats >= 1 ? m->room_seats : launcher_model_netplay_room_max_players(m, m->in_lan_room);
}

} // namespace

// Fills the snapshot from scratch: seats first, then the counts and name lists derived from them,
// then what the local player lacks. It is cleared before the other pointers are checked, so a
// missing model or back end leaves an empty room and not the previous frame's.
void np_lobby_snapshot(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, LobbySnapshot* s)
{
    if (!s)
        return;
    *s = LobbySnapshot{};
    if (!m || !np)
        return;
    void* u = np->user;
    s->is_host = np->is_host && np->is_host(u) != 0;
    const int members = np->member_count ? np->member_count(u) : 0;
    const int size = room_size(m, np);
    // The seat tables hold eight players, so the count is limited here; the unclamped size is
    // still needed for the link test at the end.
    s->seat_count = std::clamp(size, 2, 8);
    if (np->lobby_allow_spectators && np->lobby_allow_spectators(u)) {
        s->spectator_capacity = np->lobby_max_spectators ? std::clamp(np->lobby_max_spectators(u), 0, 4) : 0;
        s->spectator_base = np->spectator_slot ? np->spectator_slot(u, 0) : 0;
        // Spectator seats are numbered from this base, and player seats start at 0, so without a
        // base of at least 1 the two could not be told apart and the spectator table is dropped.
        if (s->spectator_base < 1)
            s->spectator_capacity = 0;
    }
    for (int i = 0; np->member_get && i < members; i++) {
        SkiffLauncherCNetplayMember r{};
        if (!np->member_get(u, i, &r))
            continue;
        // Peer texts: each ends within its field whatever the record held.
        r.display_name[sizeof r.display_name - 1] = r.account[sizeof r.account - 1] =
            r.country[sizeof r.country - 1] = r.missing_file_keys[sizeof r.missing_file_keys - 1] = 0;
        if (r.is_spectator) {
            // Turns the seat number into a table row: with a base of 8, slot 9 is row 1. A slot
            // outside the table is ignored, which keeps the index in bounds.
            const int at = r.slot - s->spectator_base;
            if (at >= 0 && at < s->spectator_capacity) {
                s->spectators[at] = r;
                s->spectator_present[at] = r.display_name[0] != 0;
            }
        } else if (r.slot >= 0 && r.slot < 8) {
            s->players[r.slot] = r;
            // A record without a name is stored but does not count as somebody sitting there.
            s->player_present[r.slot] = r.display_name[0] != 0;
        }
    }
    // Only seats inside the room are counted. The host adds to seated_count but is never listed as
    // lacking files or as not ready.
    for (int i = 0; i < s->seat_count; i++) {
        if (!s->player_present[i])
            continue;
        s->seated_count++;
        const SkiffLauncherCNetplayMember& r = s->players[i];
        if (r.is_host)
            continue;
        // Missing mods come first: such a player is listed as not ready below, not as lacking
        // files. The local player is left out because the local_missing fields cover them.
        // Somebody who lacks files and is not ready appears in both lists.
        if (r.mods_known && !r.is_self && r.missing_mods == 0 && r.missing_files > 0) {
            s->needs_files_count++;
            const std::string entry = std::string(r.display_name) + " (" + lobby_files_labels(m, r.missing_file_keys) + ")";
            append_entry(s->needs_files_text, entry.c_str());
        }
        if (!r.ready || (r.mods_known && r.missing_mods > 0)) {
            s->not_ready_count++;
            append_entry(s->not_ready_names, r.display_name);
        }
    }
    const std::vector<LobbyMissingFile> missing = lobby_local_missing_files(m, np);
    s->local_missing_count = (int)missing.size();
    for (const LobbyMissingFile& f : missing) {
        // One byte longer than the field, so a label that fills it without a terminator still fits
        // whole.
        char label[sizeof f.request.label + 1];
        std::snprintf(label, sizeof label, "%.*s", int(strnlen(f.request.label, sizeof f.request.label)),
                      f.request.label);
        append_entry(s->local_missing_names, label);
    }
    s->needs_game_image = !launcher_model_can_launch(m);
    if (size > 3) {
        // The room's actual kind decides when the back end can report it; availability is only the
        // substitute. Rooms of three or fewer are never treated as linked.
        if (np->lobby_kind_get)
            s->link_lobby = np->lobby_kind_get(u) == 1;
        else if (np->lobby_kind_available)
            s->link_lobby = np->lobby_kind_available(u) != 0;
    }
}

// Goes through the room's installed mods, each mod's comma-separated features and each feature's
// file requests, and collects the required ones that are not present here.
std::vector<LobbyMissingFile> lobby_local_missing_files(const LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    std::vector<LobbyMissingFile> out;
    const SkiffLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    if (!has_resources(p) || !np || !np->lobby_mods_count || !np->lobby_mods_get)
        return out;
    const int n = np->lobby_mods_count(np->user);
    for (int i = 0; i < n; i++) {
        SkiffLauncherCNetplayLobbyMod row{};
        if (!np->lobby_mods_get(np->user, i, &row) || !row.installed)
            continue;
        // The three fields are read as C strings below, so each must end within its array.
        row.id[sizeof row.id - 1] = row.name[sizeof row.name - 1] = row.features[sizeof row.features - 1] = 0;
        for (const std::string& feat : split(row.features, ','))
            each_request(p, row.id, feat, [&](const SkiffLauncherCModResource& r) {
                if (!r.required || r.present)
                    return;
                // Files are matched by label: when two features ask for the same one it is listed
                // once, under the feature that came first. The return leaves only this request,
                // not the whole scan.
                for (const LobbyMissingFile& seen : out)
                    if (std::strncmp(seen.request.label, r.label, sizeof r.label) == 0)
                        return;
                out.push_back({row.id, feat, row.name, r});
            });
    }
    return out;
}

// Turns a peer's keys into readable names using the local provider. In "a/b;a/c" the packages are
// both "a" and the features "b" and "c"; a key without a slash is skipped. Whether a file is
// present here is not considered, since the keys describe somebody else's machine.
std::string lobby_files_labels(const LauncherModel* m, const char* keys)
{
    std::vector<std::string> labels;
    const SkiffLauncherCModProvider* p = m ? m->mod_provider : nullptr;
    for (const std::string& key : split(keys ? keys : "", ';')) {
        const size_t slash = key.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string pkg = key.substr(0, slash), feat = key.substr(slash + 1);
        std::vector<std::string> found;
        if (has_resources(p))
            each_request(p, pkg, feat, [&](const SkiffLauncherCModResource& r) {
                if (r.required)
                    found.emplace_back(r.label, strnlen(r.label, sizeof r.label));
            });
        // Without a provider, or when it lists no required file for the feature, the feature's own
        // name stands in.
        if (found.empty())
            found.push_back(feat);
        for (const std::string& l : found)
            if (std::find(labels.begin(), labels.end(), l) == labels.end())
                labels.push_back(l);
    }
    std::string joined;
    for (const std::string& l : labels)
        joined += (joined.empty() ? "" : ", ") + l;
    return joined;
}

bool lobby_rom_dismissed(void) { return s_lobby_rom_dismissed; }
void lobby_forget_rom_dismissal(void) { s_lobby_rom_dismissed = false; }
void lobby_dismiss_rom(void) { s_lobby_rom_dismissed = true; }

void lobby_pick_game_rom(LauncherModel* m)
{
    if (!m)
        return;
    char title[64];
    std::snprintf(title, sizeof title, "Select %s", m->media_noun && *m->media_noun ? m->media_noun : "ROM");
    const char* const* list = nullptr;
    int count = 0;
    const char* label = nullptr;
    // The model's own filters take precedence over those of the system profile. With neither, the
    // picker is asked for with a null list and a count of zero.
    if (m->media_filter_count > 0 && m->media_filters) {
        list = m->media_filters;
        count = m->media_filter_count;
        label = m->media_filter_name;
    } else if (m->system_profile && m->system_profile->media_pattern_count > 0) {
        list = m->system_profile->media_patterns;
        count = m->system_profile->media_pattern_count;
        label = m->system_profile->media_picker_text;
    }
    request_rom_picker(m, title, list, count, label, false);
}
