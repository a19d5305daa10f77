// The LAN lobby's datagram texts, written and read without a socket: endpoints, the beacon and
// its room row, the join with its offer tail, and the room updates of every layout. Every
// reader takes the bytes after the header line (not terminated) and never reads past them.
#pragma once

#include "netplay/lobby/lobby_api.h"
#include "netplay/lobby/np_lan_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The lines of a datagram body: line() gives a line only when a newline ends it (a required
// line); last() also takes the unterminated rest (false, out empty, at the end); rest() is
// what is left.
struct AeLanLines {
    const char* p;
    const char* end;
    bool line(std::string& out);
    bool last(std::string& out);
    // The last line as a whole decimal number (sign allowed): false when it is missing or
    // holds anything else, so a message cut short is not read as 0.
    bool last_number(int32_t* out);
    std::string rest() const { return std::string(p, end); }
};
// Whether the datagram begins with header.
bool ae_np_lan_starts(const char* data, size_t size, const char* header);

// The receive limits of the room socket and of the browse socket.
constexpr size_t k_lan_datagram_max = 8447;
constexpr size_t k_lan_browse_datagram_max = 1023;

// The port of an endpoint: the decimal after its last ':', 7777 when there is none or it is
// outside 1..65535.
int32_t ae_np_lan_endpoint_port(const char* endpoint);
// An endpoint's address (the part before the last ':', 1 to 63 characters and a dotted IPv4
// address) as a host-order value and its port: false when the endpoint is unusable.
bool ae_np_lan_endpoint_split(const char* endpoint, uint32_t* ipv4_host_order, uint16_t* port);

// A discovered LAN room.
struct AeLanRoomRow {
    char address[64];
    char room_name[64];
    char game_name[64];
    int32_t players;
    int32_t seat_count;
    int32_t has_password;
    int32_t latency_ms;
    int32_t input_delay;
    int32_t input_prediction;
    int32_t rollback;
    uint32_t session;
    uint32_t last_seen_ms;
};

// The beacon of a room with the lobby's settings (header included).
std::string ae_np_lan_format_beacon(const AeLanLobbyState& room, int32_t input_delay, int32_t input_prediction,
                                    int32_t rollback);
// A whole received datagram read as a beacon from source (host order, port of the datagram
// unused): false unless it is one with its six required lines. latency_ms and last_seen_ms are
// the caller's.
bool ae_np_lan_parse_beacon(const char* data, size_t size, uint32_t source_ipv4, AeLanRoomRow* out);

// The joiner's "VRAX3 JOIN" with its offer tail (bios: null for none; card: null or not valid
// for none), cut to 447 bytes.
std::string ae_np_lan_format_join(const char* id, const char* name, const char* password,
                                  const PsxLobbyBiosOffer* bios, const PsxLobbyMemcardOffer* card);
struct AeLanJoin {
    std::string id;         // empty for "VRAX1 JOIN"
    std::string name;
    std::string password;
    AeLanSlotBios bios;      // the default unless the tail's BIOS lines parse
    AeLanSlotMemcard card;   // all 0 unless the tail's card lines parse
};
// The body of "VRAX3 JOIN" (tail = true) or "VRAX1 JOIN" (name and password only): false when
// a required line is missing.
bool ae_np_lan_parse_join(const char* body, size_t size, bool tail, AeLanJoin* out);

// The updates of a room ("VRAX3", "VRAX4", "VRAX5 UPDATE"), from the room and the seat tables.
std::string ae_np_lan_format_update(int version, const AeLanLobbyState& room, const AeLanSlotBios* bios,
                                    const AeLanSlotMemcard* cards, int32_t guest_memcard);
// Reads an update body into room (seats cleared and refilled; the other fields kept): true
// when it parsed whole. Layouts 4 and 5 reset all eight entries of bios (and cards for 5) and
// refill them as they are read, even when a later line is missing; memcard_allow gets layout
// 5's guest-card line. Layout 2 clears the ids and takes names only.
bool ae_np_lan_parse_update(int version, const char* body, size_t size, AeLanLobbyState& room,
                            AeLanSlotBios* bios, AeLanSlotMemcard* cards, int32_t* memcard_allow);
// "VRAX1 UPDATE": the two-player room, applied to room (host and guest names, the host at seat
// 1 when its line is exactly "1", started): false when a required line is missing.
bool ae_np_lan_parse_vrax1_update(const char* body, size_t size, AeLanLobbyState& room);

// Chat text as it is sent and kept: at most 255 bytes, "\n" and "\r" as spaces, other bytes
// below 0x20 dropped.
std::string ae_np_lan_clean_chat(const char* text);
