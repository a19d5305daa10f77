// LAN lobby input from the network and from the shared room file: any bytes as a beacon, as
// the body of every join and update layout and of the mod-standing datagrams, and as a room
// file; each reader must stay inside the bytes and give values in their ranges. A parsed
// update or standing is written back and read again; a guest request's closing number is read
// only from the one line after its id.
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check_standing(const PsxLobbyModStatus& st)
{
    const size_t n = strnlen(st.file_keys, sizeof st.file_keys);
    if (st.missing_mods < 0 || st.missing_mods > 99 || st.missing_files < 0 || st.missing_files > 99 ||
        n >= sizeof st.file_keys || std::strpbrk(st.file_keys, "\n\r \"\\"))
        __builtin_trap();
}

// The mod-standing datagrams with the bytes as their body; what they read is written back and
// read again to the same records.
void standing_datagrams(const char* p, size_t size)
{
    std::string need = "VRAX5 MODNEED\n" + std::string(p, size), room = "VRAX5 MODROOM\n" + std::string(p, size);
    std::string id;
    PsxLobbyModStatus st{};
    if (ae_np_lan_parse_mod_need(need.data(), need.size(), &id, &st)) {
        check_standing(st);
        if (id.find('\n') == std::string::npos) {
            const std::string again = ae_np_lan_format_mod_need(id.c_str(), st);
            std::string id2;
            PsxLobbyModStatus back{};
            if (!ae_np_lan_parse_mod_need(again.data(), again.size(), &id2, &back) || id2 != id ||
                std::memcmp(&back, &st, sizeof st) != 0)
                __builtin_trap();
        }
    }
    PsxLobbyModStatus seats[8]{};
    if (ae_np_lan_parse_mod_room(room.data(), room.size(), seats)) {
        for (const PsxLobbyModStatus& s : seats)
            check_standing(s);
        const std::string again = ae_np_lan_format_mod_room(1, seats);
        PsxLobbyModStatus back[8]{};
        if (!ae_np_lan_parse_mod_room(again.data(), again.size(), back) || std::memcmp(back, seats, sizeof seats) != 0)
            __builtin_trap();
    }
}

void check_room(const AeLanLobbyState& r)
{
    if (r.seat_count < 2 || r.seat_count > 8 || r.host_seat < 0 || r.host_seat >= r.seat_count || r.session == 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > k_lan_datagram_max)
        size = k_lan_datagram_max;
    // An exact-size copy so ASan sees any read past the datagram.
    std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    const char* p = bytes.data();

    AeLanRoomRow row;
    if (ae_np_lan_parse_beacon(p, size < k_lan_browse_datagram_max ? size : k_lan_browse_datagram_max, 0x0A000001u, &row)) {
        if (row.seat_count < 2 || row.seat_count > 8 || row.input_delay < 2 || row.input_delay > 20 ||
            row.input_prediction < 2 || row.input_prediction > 16 || row.session == 0 ||
            std::strlen(row.room_name) > 63 || std::strlen(row.address) > 63)
            __builtin_trap();
    }
    AeLanJoin join;
    for (bool tail : {false, true})
        if (ae_np_lan_parse_join(p, size, tail, &join) && join.bios.valid && !join.bios.can_openbios &&
            !join.bios.can_scph1001)
            __builtin_trap();
    for (int v : {2, 3, 4, 5}) {
        AeLanLobbyState room;
        AeLanSlotBios bios[8];
        AeLanSlotMemcard cards[8];
        int32_t allow = 0;
        if (!ae_np_lan_parse_update(v, p, size, room, bios, cards, &allow))
            continue;
        check_room(room);
        if (v == 2)
            continue;
        const std::string again = ae_np_lan_format_update(v, room, bios, cards, allow);
        AeLanLobbyState back;
        const std::string body = again.substr(again.find('\n') + 1);
        if (again.size() < 1400 && !ae_np_lan_parse_update(v, body.data(), body.size(), back, bios, cards, &allow))
            __builtin_trap();
    }
    AeLanLobbyState two;
    ae_np_lan_parse_vrax1_update(p, size, two);
    AeLanLobbyState file;
    ae_np_lan_parse_state(p, size, file);
    check_room(file);
    const std::string endpoint(p, size < 96 ? size : 96);
    uint32_t addr;
    uint16_t port;
    ae_np_lan_endpoint_split(endpoint.c_str(), &addr, &port);
    const int32_t port_only = ae_np_lan_endpoint_port(endpoint.c_str());
    if (port_only < 1 || port_only > 65535)
        __builtin_trap();
    if (ae_np_lan_clean_chat(endpoint.c_str()).size() > 255)
        __builtin_trap();
    // A guest request's lines (an id, then a number closing the request): the number comes from
    // the one line after the id, never empty, and the reader stops at its end.
    AeLanLines lines{p, p + size};
    std::string id;
    int32_t number = 0;
    if (lines.line(id) && lines.last_number(&number)) {
        const char* next = static_cast<const char*>(std::memchr(p, '\n', size)) + 1;
        const char* nl = static_cast<const char*>(std::memchr(next, '\n', size_t(p + size - next)));
        if ((nl ? nl : p + size) == next || lines.p != (nl ? nl + 1 : p + size))
            __builtin_trap();
    }
    standing_datagrams(p, size);
    return 0;
}
