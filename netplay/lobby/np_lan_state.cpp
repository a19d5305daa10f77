// The LAN room record, its file text and its two homes (file or remote copy).
#include "netplay/lobby/np_lan_state.h"

#include "host/startup/launcher_bridge.h"
#include "host/startup/runtime_paths.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_backend.h"
#include "platform/plat_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// Converts one LAN room record to and from a text with one value per line, and stores it in a file
// or in memory. Writing formats the record and publishes the text; reading loads the file and
// parses it. While g_lnch_remote_lan is set, both work on g_lnch_remote_lan_state instead and
// leave the file alone. The name sync runs on each of these paths, so the seat count, host seat
// and names agree whichever home is used. The per-seat BIOS and card tables are not part of the
// text.
AeLanSlotBios g_lnch_lan_slot_bios[8];
AeLanSlotMemcard g_lnch_lan_slot_memcard[8];
AeLanLobbyState g_lnch_remote_lan_state;
int32_t g_lnch_lan_my_slot = -1;
std::string g_lnch_lan_file_path;

namespace {

// Caps only the top, so a count above 8 cannot index past the seat arrays; zero or a negative
// count simply makes the loops run no times.
int32_t seats_in(const AeLanLobbyState& s) { return s.seat_count < 8 ? s.seat_count : 8; }

// Line-by-line reader: a missing line reads as empty, has() tells whether one was there.
struct Lines {
    const char* p;
    const char* end;
    bool next(std::string& out)
    {
        out.clear();
        if (p >= end)
            return false;
        const char* nl = p;
        while (nl < end && *nl != '\n')
            nl++;
        out.assign(p, nl);
        p = nl < end ? nl + 1 : end;
        return true;
    }
};

} // namespace

// The order matters: the count is settled first because the host seat is checked against it, and
// the host seat is settled before it indexes seat_names. A record with seat_count 1 and host_seat
// 3 becomes 2 and 0.
void ae_np_lan_sync_legacy_names(AeLanLobbyState& s)
{
    if (s.seat_count < 2)
        s.seat_count = 2;
    if (s.seat_count > 8)
        s.seat_count = 8;
    if (s.host_seat < 0 || s.host_seat >= s.seat_count)
        s.host_seat = 0;
    // A name in the host's seat wins over host_name; host_name fills the seat only when the seat
    // is empty. If both are empty, both stay so.
    if (!s.seat_names[s.host_seat].empty())
        s.host_name = s.seat_names[s.host_seat];
    else if (!s.host_name.empty())
        s.seat_names[s.host_seat] = s.host_name;
    s.guest_name.clear();
    for (int32_t i = 0; i < s.seat_count; i++)
        if (i != s.host_seat && !s.seat_names[i].empty()) {
            s.guest_name = s.seat_names[i];
            break;
        }
}

int32_t ae_np_lan_occupied_seats(const AeLanLobbyState& s)
{
    int32_t n = 0;
    for (int32_t i = 0; i < seats_in(s); i++)
        n += !s.seat_names[i].empty();
    return n;
}

std::string ae_np_lan_format_state(const AeLanLobbyState& state)
{
    AeLanLobbyState s = state;
    ae_np_lan_sync_legacy_names(s);
    std::string t;
    for (const std::string* f : {&s.room_name, &s.game_name, &s.host_endpoint, &s.host_name, &s.guest_name})
        t += *f + "\n";
    t += s.started ? "1\n" : "0\n";
    t += std::to_string(s.host_seat) + "\n" + s.password + "\n";
    t += std::to_string(s.session ? s.session : 1u) + "\n" + std::to_string(s.seat_count) + "\n";
    for (int32_t i = 0; i < seats_in(s); i++)
        t += s.seat_names[i] + "\n";
    for (int32_t i = 0; i < seats_in(s); i++)
        t += s.seat_ids[i] + "\n";
    if (!s.match_caps.empty())
        t += s.match_caps + "\n";
    return t;
}

// Reads by position, in the order the formatter writes, so a new value can only be added at the
// end of both. Missing lines read as empty and fall to the defaults set here.
void ae_np_lan_parse_state(const char* text, size_t size, AeLanLobbyState& s)
{
    Lines in{text, text + size};
    std::string started, host_seat, session, count;
    in.next(s.room_name);
    in.next(s.game_name);
    in.next(s.host_endpoint);
    in.next(s.host_name);
    in.next(s.guest_name);
    in.next(started);
    in.next(host_seat);
    in.next(s.password);
    in.next(session);
    s.started = started == "1";
    s.host_seat = std::atoi(host_seat.c_str());
    // Unreadable or negative text becomes seat 0; the upper bound waits for the sync below, which
    // knows the seat count.
    if (s.host_seat < 1)
        s.host_seat = 0;
    s.session = 1;
    if (!session.empty()) {
        const uint32_t v = uint32_t(std::strtoul(session.c_str(), nullptr, 10));
        if (v)
            s.session = v;
    }
    s.seat_count = 2;
    for (int i = 0; i < 8; i++) {
        s.seat_names[i].clear();
        s.seat_ids[i].clear();
    }
    if (!in.next(count)) {
        // Two-player layout: host and guest names only.
        const int host = s.host_seat == 1 ? 1 : 0;
        s.seat_names[host] = s.host_name;
        s.seat_names[1 - host] = s.guest_name;
    } else {
        const int v = std::atoi(count.c_str());
        // A count outside 2 to 8 leaves 2, and that value also decides how many name and id lines
        // are consumed before match_caps.
        if (v >= 2 && v <= 8)
            s.seat_count = v;
        for (int i = 0; i < s.seat_count; i++)
            in.next(s.seat_names[i]);
        for (int i = 0; i < s.seat_count; i++)
            in.next(s.seat_ids[i]);
    }
    ae_np_lan_sync_legacy_names(s);
    in.next(s.match_caps);
}

namespace {

// True only for a regular file with exactly owner read and write permission and the same bytes.
// The cheap checks come first, and an error at any step counts as a difference, so the caller
// writes the file.
bool file_holds(const std::string& path, const std::string& text)
{
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    constexpr auto owner_rw = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if (ec || !std::filesystem::is_regular_file(st) || st.permissions() != owner_rw ||
        std::filesystem::file_size(path, ec) != text.size() || ec)
        return false;
    std::ifstream f(path, std::ios::binary);
    std::string held(text.size(), '\0');
    return f.read(held.data(), std::streamsize(held.size())) && f.peek() == EOF && held == text;
}

} // namespace

std::string ae_np_lan_file(void)
{
    // Chosen once and then kept, so later calls use the same path even if the folder choice would
    // differ by then. With no writable folder it falls back to the current directory.
    if (g_lnch_lan_file_path.empty()) {
        std::filesystem::path dir = default_writable_state_dir(exe_dir_from_argv(g_lnch_argv0));
        g_lnch_lan_file_path = (dir.empty() ? std::filesystem::path(".") : dir) / "netplay_lan_lobby.txt";
    }
    return g_lnch_lan_file_path;
}

// When the file cannot be opened, out is left untouched; when it opens but has no endpoint, out is
// filled and the result is still false.
bool ae_np_read_lan_state(AeLanLobbyState& out)
{
    if (g_lnch_remote_lan) {
        out = g_lnch_remote_lan_state;
        ae_np_lan_sync_legacy_names(out);
        return !out.host_endpoint.empty();
    }
    std::ifstream f(ae_np_lan_file(), std::ios::binary);
    if (!f)
        return false;
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ae_np_lan_parse_state(text.data(), text.size(), out);
    return !out.host_endpoint.empty();
}

bool ae_np_read_lan_file(AeLanLobbyState& out)
{
    // Clears the remote flag just for the nested read, then puts the old value back, so the shared
    // reader takes its file branch.
    const uint8_t remote = g_lnch_remote_lan;
    g_lnch_remote_lan = 0;
    const bool ok = ae_np_read_lan_state(out);
    g_lnch_remote_lan = remote;
    return ok;
}

bool ae_np_write_lan_state(const AeLanLobbyState& state)
{
    // The sync runs on the stored copy, since the caller's record is const; this path cannot
    // report failure.
    if (g_lnch_remote_lan) {
        g_lnch_remote_lan_state = state;
        ae_np_lan_sync_legacy_names(g_lnch_remote_lan_state);
        return true;
    }
    const std::string text = ae_np_lan_format_state(state);
    const std::string path = ae_np_lan_file();
    // A guest's join repeats 2.5 times a second and mostly changes nothing: a file that already
    // holds this room with mode 0600 is not published again (each publish syncs the file and
    // its folder). Another launcher writing after the look would have replaced ours all the same.
    if (file_holds(path, text))
        return true;
    return plat_file_write_atomic_mode(path.c_str(), text.data(), text.size(), 0600) == 1;
}

// An offer with neither image becomes an OpenBIOS offer; one that names either image is unchanged.
void ae_np_lan_bios_either(AeLanSlotBios& b)
{
    if (!b.can_openbios && !b.can_scph1001)
        b.can_openbios = 1;
}

void ae_np_lan_reset_slot_tables(void)
{
    for (int i = 0; i < 8; i++) {
        g_lnch_lan_slot_bios[i] = AeLanSlotBios{};
        g_lnch_lan_slot_memcard[i] = AeLanSlotMemcard{};
    }
    ae_np_lan_reset_slot_mods();
}
