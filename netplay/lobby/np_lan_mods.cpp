// The mod standing of a LAN room's members: each seat's record on the host, the guest's
// "VRAX5 MODNEED" telling the host its own, and the host's "VRAX5 MODROOM" giving every guest
// all seats' records after each room update. A guest sends its standing again when it changed
// or when the host's copy of its seat differs (a lost datagram), so the room settles.
#include "netplay/lobby/np_lan_mods.h"

#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_wire.h"
#include "netplay/lobby/np_match.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

PsxLobbyModStatus g_lnch_lan_slot_mods[8];

namespace {

PsxLobbyModStatus s_sent; // the standing this guest last told its host

int count_value(const std::string& text)
{
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v < 0 ? 0 : v > 99 ? 99 : int(v);
}

// A peer's key list with only the characters ids are made of (and the ';' after each key),
// whole keys only.
void take_keys(const std::string& text, char (&out)[256])
{
    char kept[sizeof out];
    size_t n = 0;
    for (char c : text) {
        const bool id_char = std::isalnum(static_cast<unsigned char>(c)) || (c && std::strchr("-._:/;+=~,", c));
        if (id_char && n + 1 < sizeof kept)
            kept[n++] = c;
    }
    kept[n] = 0;
    psx_lobby_cut_keys(kept, out, sizeof out);
}

int32_t own_seat(void)
{
    AeLanLobbyState room;
    if (g_lnch_hosting_lan)
        return ae_np_read_lan_state(room) ? room.host_seat : -1;
    return g_lnch_lan_my_slot;
}

bool same(const PsxLobbyModStatus& a, const PsxLobbyModStatus& b)
{
    return a.valid == b.valid && a.missing_mods == b.missing_mods && a.missing_files == b.missing_files &&
           std::strcmp(a.file_keys, b.file_keys) == 0;
}

} // namespace

std::string ae_np_lan_format_mod_need(const char* id, const PsxLobbyModStatus& st)
{
    char keys[sizeof st.file_keys];
    psx_lobby_cut_keys(st.file_keys, keys, sizeof keys);
    return std::string("VRAX5 MODNEED\n") + (id ? id : "") + "\n" + std::to_string(st.missing_mods) + "\n" +
           std::to_string(st.missing_files) + "\n" + keys + "\n";
}

std::string ae_np_lan_format_mod_room(uint32_t session, const PsxLobbyModStatus (&seats)[8])
{
    std::string t = "VRAX5 MODROOM\n" + std::to_string(session) + "\n";
    for (const PsxLobbyModStatus& s : seats) {
        char keys[sizeof s.file_keys];
        psx_lobby_cut_keys(s.valid ? s.file_keys : "", keys, sizeof keys);
        t += std::to_string(s.valid ? 1 : 0) + "\n" + std::to_string(s.valid ? s.missing_mods : 0) + "\n" +
             std::to_string(s.valid ? s.missing_files : 0) + "\n" + keys + "\n";
    }
    return t;
}

bool ae_np_lan_parse_mod_need(const char* data, size_t size, std::string* id, PsxLobbyModStatus* out)
{
    static const char head[] = "VRAX5 MODNEED\n";
    if (!ae_np_lan_starts(data, size, head))
        return false;
    AeLanLines in{data + sizeof head - 1, data + size};
    std::string mods, files, keys;
    // No member id holds a NUL byte, and one that did would be written back cut.
    if (!in.line(*id) || id->empty() || id->find('\0') != std::string::npos || !in.line(mods) || !in.line(files))
        return false;
    in.line(keys);
    *out = PsxLobbyModStatus{1, count_value(mods), count_value(files), {}};
    take_keys(keys, out->file_keys);
    return true;
}

bool ae_np_lan_parse_mod_room(const char* data, size_t size, PsxLobbyModStatus (&seats)[8])
{
    static const char head[] = "VRAX5 MODROOM\n";
    if (!ae_np_lan_starts(data, size, head))
        return false;
    AeLanLines in{data + sizeof head - 1, data + size};
    std::string session;
    if (!in.line(session))
        return false;
    PsxLobbyModStatus got[8]{};
    for (PsxLobbyModStatus& s : got) {
        std::string valid, mods, files, keys;
        if (!in.line(valid) || !in.line(mods) || !in.line(files) || !in.line(keys))
            return false;
        if (std::strtol(valid.c_str(), nullptr, 10) == 0)
            continue;
        s = PsxLobbyModStatus{1, count_value(mods), count_value(files), {}};
        take_keys(keys, s.file_keys);
    }
    std::memcpy(seats, got, sizeof got);
    return true;
}

void ae_np_lan_host_mod_need(const AeLanLobbyState& room, int32_t seat, const PsxLobbyModStatus& st)
{
    if (seat < 0 || seat > 7 || seat == room.host_seat)
        return;
    if (same(g_lnch_lan_slot_mods[seat], st))
        return;
    g_lnch_lan_slot_mods[seat] = st;
    ae_np_lan_send_room_to_peers(room);
}

void ae_np_lan_sync_local_slot_mods(void)
{
    const int32_t seat = own_seat();
    if (seat >= 0 && seat <= 7 && g_lnch_mod_status.valid)
        g_lnch_lan_slot_mods[seat] = g_lnch_mod_status;
}

void ae_np_lan_guest_mod_room(const char* data, size_t size)
{
    if (!ae_np_lan_parse_mod_room(data, size, g_lnch_lan_slot_mods))
        return;
    const int32_t seat = g_lnch_lan_my_slot;
    if (seat >= 0 && seat <= 7 && g_lnch_mod_status.valid && !same(g_lnch_lan_slot_mods[seat], g_lnch_mod_status))
        s_sent = PsxLobbyModStatus{}; // the host has it wrong: told again at the next pump
}

void ae_np_lan_mod_status_pump(void)
{
    const bool changed = ae_np_refresh_mod_status();
    ae_np_lan_sync_local_slot_mods();
    if (g_lnch_hosting_lan) {
        if (changed)
            ae_np_lan_send_update_to_peers();
    } else if (g_lnch_joined_lan && g_lnch_remote_lan && !same(s_sent, g_lnch_mod_status)) {
        if (ae_np_lan_send_to_host(ae_np_lan_format_mod_need(ae_np_lan_local_player_id(), g_lnch_mod_status)))
            s_sent = g_lnch_mod_status;
    }
}

void ae_np_lan_reset_slot_mods(void)
{
    for (PsxLobbyModStatus& s : g_lnch_lan_slot_mods)
        s = PsxLobbyModStatus{};
    s_sent = PsxLobbyModStatus{};
}
