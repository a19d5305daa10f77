// The transport decision and the ICE hub seat map.
#include "netplay/lobby/lobby_transport.h"

// Decides how a match's datagrams travel and places the hub's agents in session slots, keeping no
// state between calls. The transport tests run in order of precedence: relaying over ICE, then
// host relay or LAN, then a forced relay or a room, which need a peer, and plain ICE last. Seat
// mapping checks that agents and guest slots pair up one to one.
int psx_transport_decide(int transport, int relay_via_ice, int host_relay, int force_input_relay, int in_lobby,
                         int has_peer, int ice_available)
{
    if (relay_via_ice)
        return transport == 2 || !ice_available ? -1 : 2;
    if (host_relay || transport == 2)
        return 0;
    if (force_input_relay || in_lobby)
        return has_peer ? 0 : -1;
    return transport == 1 && ice_available ? 1 : 0;
}

namespace {

int map_fail(int* out_error, int code)
{
    if (out_error)
        *out_error = code;
    return -1;
}

} // namespace

int psx_ice_hub_map_seats(const int* seat_table, int use_table, int slot_count, int shift, const int* lobby_seats,
                          int agent_count, int* out_slots, int* out_error)
{
    if (out_error)
        *out_error = PSX_ICE_HUB_MAP_OK;
    // 32 is the most slots the taken mask can hold, one bit each.
    if (slot_count < 2 || slot_count > 32 || agent_count < 1 || agent_count > 8 || !lobby_seats || !out_slots ||
        (use_table && !seat_table))
        return map_fail(out_error, PSX_ICE_HUB_MAP_BAD_ARGUMENTS);
    unsigned taken = 0; // bit per session slot
    for (int i = 0; i < agent_count; i++) {
        const int seat = lobby_seats[i];
        if (seat < 0)
            return map_fail(out_error, PSX_ICE_HUB_MAP_NO_SLOT);
        for (int k = 0; k < i; k++)
            if (lobby_seats[k] == seat)
                return map_fail(out_error, PSX_ICE_HUB_MAP_DUPLICATE);
        int slot = -1;
        if (use_table) {
            // The search starts at 1 because slot 0 is the host's.
            for (int j = 1; j < slot_count && slot < 0; j++)
                if (seat_table[j] == seat)
                    slot = j;
        } else {
            // With shift, seat 0 becomes slot 1. Without it seat 0 would land on the host's slot
            // and is refused.
            slot = shift ? seat + 1 : seat;
            if (slot < 1 || slot >= slot_count)
                slot = -1;
        }
        if (slot < 0)
            return map_fail(out_error, PSX_ICE_HUB_MAP_NO_SLOT);
        if (taken & (1u << slot))
            return map_fail(out_error, PSX_ICE_HUB_MAP_DUPLICATE);
        taken |= 1u << slot;
        out_slots[i] = slot;
    }
    // With four slots and agents in 1 and 3, taken is 2 + 8 = 10; bit 4 for slot 2 is clear, so
    // the map fails although out_slots is already written.
    for (int j = 1; j < slot_count; j++)
        if (!(taken & (1u << j)))
            return map_fail(out_error, PSX_ICE_HUB_MAP_MISSING);
    return 0;
}

const char* psx_ice_hub_map_error_text(int code)
{
    switch (code) {
    case PSX_ICE_HUB_MAP_OK:
        return "ok";
    case PSX_ICE_HUB_MAP_BAD_ARGUMENTS:
        return "bad arguments";
    case PSX_ICE_HUB_MAP_NO_SLOT:
        return "a connected seat holds no session slot";
    case PSX_ICE_HUB_MAP_DUPLICATE:
        return "two connections for one seat";
    case PSX_ICE_HUB_MAP_MISSING:
        return "a session slot has no connection";
    default:
        return "unknown";
    }
}
