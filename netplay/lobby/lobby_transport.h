// How a match's datagrams travel and where the waiting room's ICE hub agents sit: pure rules
// the lobby and the match layer share.
#pragma once

// -1 refused, 0 UDP socket (bind and dial the peer when given), 1 one ICE agent, 2 adopt the
// waiting room's ICE hub agents. transport: 0 automatic, 1 ICE, 2 LAN.
int psx_transport_decide(int transport, int relay_via_ice, int host_relay, int force_input_relay, int in_lobby,
                         int has_peer, int ice_available);

enum PsxIceHubMapError {
    PSX_ICE_HUB_MAP_OK = 0,
    PSX_ICE_HUB_MAP_BAD_ARGUMENTS = 1,
    PSX_ICE_HUB_MAP_NO_SLOT = 2,
    PSX_ICE_HUB_MAP_DUPLICATE = 3,
    PSX_ICE_HUB_MAP_MISSING = 4,
};

// Session slots (1..slot_count-1; 0 is the host) of agent_count adopted agents from their
// lobby seats: through seat_table (seat_table[j] is the lobby seat of slot j) when use_table,
// else seat + 1 with shift, else the seat. 0 when every agent got a slot and every guest slot
// an agent; -1 otherwise, with the PsxIceHubMapError in out_error when given.
int psx_ice_hub_map_seats(const int* seat_table, int use_table, int slot_count, int shift, const int* lobby_seats,
                          int agent_count, int* out_slots, int* out_error);
const char* psx_ice_hub_map_error_text(int code);
