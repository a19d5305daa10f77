// LAN lobby input from the network and from the shared room file: any bytes as a beacon, as
// the body of every join and update layout, and as a room file; each reader must stay inside
// the bytes and give values in their ranges. A parsed update is written back and read again; a
// guest request's closing number is read only from the one line after its id.
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_lan_wire.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    return 0;
}
