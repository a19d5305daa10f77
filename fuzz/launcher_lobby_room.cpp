// Fuzz target for what the room page takes from the room's peers: member records (names
// without an end, any seat number), the room's and spectator seats' sizes, the lobby mods' rows
// with their feature lists, and a ';'-separated file key list. Input: a 16-byte header (room
// size, spectator flag, spectator capacity, first spectator seat, counts), then records copied
// raw from the bytes, the rest is the key list. The snapshot's seats must stay within their
// ranges and its lists end within their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_lobby.h"

namespace {

struct Room {
    int32_t size, allow, capacity, base;
    std::vector<SkiffLauncherCNetplayMember> members;
    std::vector<SkiffLauncherCNetplayLobbyMod> mods;
    std::vector<SkiffLauncherCModResource> requests;
};

Room* room(void* u) { return static_cast<Room*>(u); }

template <class T> bool take(const uint8_t*& p, size_t& n, T* out)
{
    if (n < sizeof *out)
        return false;
    std::memcpy(out, p, sizeof *out);
    p += sizeof *out;
    n -= sizeof *out;
    return true;
}

void check_text(const char* s, size_t size)
{
    if (!std::memchr(s, 0, size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    Room r;
    int8_t h[16];
    std::memcpy(h, data, 16);
    r.size = h[0];
    r.allow = h[1];
    r.capacity = h[2];
    r.base = h[3];
    const uint8_t* p = data + 16;
    size_t n = size - 16;
    for (int i = 0; i < (h[4] & 15); i++) {
        SkiffLauncherCNetplayMember m;
        if (!take(p, n, &m))
            break;
        r.members.push_back(m);
    }
    for (int i = 0; i < (h[5] & 3); i++) {
        SkiffLauncherCNetplayLobbyMod m;
        if (!take(p, n, &m))
            break;
        r.mods.push_back(m);
    }
    for (int i = 0; i < (h[6] & 3); i++) {
        SkiffLauncherCModResource q;
        if (!take(p, n, &q))
            break;
        r.requests.push_back(q);
    }
    const std::string keys(reinterpret_cast<const char*>(p), n);

    SkiffLauncherCNetplayCallbacks np{};
    np.user = &r;
    np.is_host = [](void*) -> int32_t { return 1; };
    np.member_count = [](void* u) -> int32_t { return int32_t(room(u)->members.size()); };
    np.member_get = [](void* u, int32_t i, SkiffLauncherCNetplayMember* out) -> int32_t {
        *out = room(u)->members[size_t(i)];
        return 1;
    };
    np.lobby_max_slots = [](void* u) -> int32_t { return room(u)->size; };
    np.lobby_allow_spectators = [](void* u) -> int32_t { return room(u)->allow; };
    np.lobby_max_spectators = [](void* u) -> int32_t { return room(u)->capacity; };
    np.spectator_slot = [](void* u, int32_t) -> int32_t { return room(u)->base; };
    np.lobby_mods_count = [](void* u) -> int32_t { return int32_t(room(u)->mods.size()); };
    np.lobby_mods_get = [](void* u, int32_t i, SkiffLauncherCNetplayLobbyMod* out) -> int32_t {
        *out = room(u)->mods[size_t(i)];
        return 1;
    };
    SkiffLauncherCModProvider mods{};
    mods.user = &r;
    mods.feature_resource_count = [](void* u, const char*, const char*) -> int32_t {
        return int32_t(room(u)->requests.size());
    };
    mods.feature_resource_get = [](void* u, const char*, const char*, int32_t i, SkiffLauncherCModResource* out)
        -> int32_t {
        *out = room(u)->requests[size_t(i)];
        return 1;
    };

    auto model = std::make_unique<LauncherModel>();
    model->room_seats = 2;
    model->mod_provider = &mods;
    LobbySnapshot s;
    np_lobby_snapshot(model.get(), &np, &s);
    if (s.seat_count < 2 || s.seat_count > 8 || s.spectator_capacity < 0 || s.spectator_capacity > 4 ||
        s.seated_count > s.seat_count || s.not_ready_count > s.seated_count)
        std::abort();
    for (int i = 0; i < 8; i++)
        if (s.player_present[i])
            check_text(s.players[i].display_name, sizeof s.players[i].display_name);
    check_text(s.not_ready_names, sizeof s.not_ready_names);
    check_text(s.local_missing_names, sizeof s.local_missing_names);
    const std::string labels = lobby_files_labels(model.get(), keys.c_str());
    if (keys.find('/') == std::string::npos && !labels.empty())
        std::abort();
    return 0;
}
