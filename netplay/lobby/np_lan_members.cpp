// A LAN room's members as the launcher shows them, the host's seat moves and kicks, and the
// memory-card offer and room updates the back end announces.
#include "netplay/lobby/np_lan.h"

#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_guest.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_mods.h"
#include "netplay/lobby/np_match.h"
#include "netplay/lobby/np_lan_state.h"
#include "platform/sdl/plat_sdl.h"

#include <cstdio>

namespace {

// Gives the launcher its view of a LAN room's members and carries out the host's moves and kicks.
// Each call reads the room afresh, so a seat number is good only until the next change. Offers
// come from the per-seat arrays, which hold eight entries, hence the cap used when members are
// listed. Changes made by the host are written to the room first and then sent to the guests,
// while a guest's card offer goes to the host.
int32_t seats_in(const AeLanLobbyState& room) { return room.seat_count < 8 ? room.seat_count : 8; }

} // namespace

int32_t ae_np_lan_member_count(void)
{
    AeLanLobbyState room;
    if (!ae_np_read_lan_state(room))
        return 1;
    const int32_t n = ae_np_lan_occupied_seats(room);
    return n > 1 ? n : 1;
}

int32_t ae_np_lan_member_get(int32_t index, SkiffLauncherCNetplayMember* out)
{
    AeLanLobbyState room;
    if (!out || index < 0 || !ae_np_read_lan_state(room))
        return 0;
    int32_t seat = -1;
    // The index counts occupied seats, not seat numbers: with players in seats 0, 2 and 5, index 1
    // gives seat 2.
    for (int32_t i = 0, k = 0; i < seats_in(room) && seat < 0; i++)
        if (!room.seat_names[i].empty() && k++ == index)
            seat = i;
    if (seat < 0)
        return 0;
    *out = SkiffLauncherCNetplayMember{};
    out->slot = seat;
    std::snprintf(out->display_name, sizeof out->display_name, "%s", room.seat_names[seat].c_str());
    out->ready = 1;
    out->is_host = seat == room.host_seat;
    out->latency_ms = -1;
    // A host's own seat is the host seat wherever a move took it.
    out->is_self = seat == (g_lnch_hosting_lan ? room.host_seat : g_lnch_lan_my_slot);
    // The local player's records are refreshed before they are read below, so its row shows the
    // current offers.
    if (out->is_self) {
        ae_np_lan_sync_local_slot_bios();
        ae_np_lan_sync_local_slot_memcard();
    }
    const AeLanSlotBios& b = g_lnch_lan_slot_bios[seat];
    out->bios_offer_present = b.valid;
    out->can_openbios = b.can_openbios;
    out->can_scph1001 = b.can_scph1001;
    out->prefer_openbios = b.prefer_openbios;
    const AeLanSlotMemcard& m = g_lnch_lan_slot_memcard[seat];
    out->memcard_offer_present = m.valid;
    out->has_card = m.has_card;
    out->share = m.share;
    if (out->is_self)
        ae_np_lan_sync_local_slot_mods();
    ae_np_member_mod_fields(g_lnch_lan_slot_mods[seat], out);
    return 1;
}

int32_t ae_np_lan_move_member(int32_t from_seat, int32_t to_seat)
{
    if (!g_lnch_hosting_lan)
        return -1;
    return ae_np_lan_swap_seats(from_seat, to_seat) ? 0 : -1;
}

int32_t ae_np_lan_kick_member(int32_t seat)
{
    AeLanLobbyState room;
    if (!g_lnch_hosting_lan || !ae_np_read_lan_state(room) || seat < 0 || seat >= room.seat_count ||
        seat == room.host_seat || room.seat_names[seat].empty())
        return -1;
    // The id is saved before ae_np_lan_free_seat clears it, because join needs it to turn away a
    // repeat that was already on its way.
    g_lnch_lan_kicked_id = room.seat_ids[seat];
    g_lnch_lan_kicked_ms = uint32_t(plat_sdl_ticks_ms());
    const std::string name = ae_np_lan_free_seat(room, seat);
    ae_np_lan_sync_legacy_names(room);
    if (!ae_np_write_lan_state(room))
        return -1;
    // The kick is sent while the address is still recorded. Clearing the flag afterwards keeps the
    // room update and the chat line from reaching the removed player.
    if (seat <= 7 && g_lnch_lan_peer_ok[seat]) {
        ae_np_lan_udp_sendto(g_lnch_lan_peers[seat], "VRAX1 KICK\n");
        g_lnch_lan_peer_ok[seat] = 0;
    }
    ae_np_lan_send_room_to_peers(room);
    ae_np_lan_chat_announce(name.c_str(), "was kicked.");
    return 0;
}

int32_t ae_np_lan_max_slots(void)
{
    AeLanLobbyState room;
    return ae_np_read_lan_state(room) && room.seat_count > 1 ? room.seat_count : 2;
}

void ae_np_lan_memcard_announce(const PsxLobbyMemcardOffer* offer)
{
    if (!offer)
        return;
    AeLanLobbyState room;
    const bool read = ae_np_read_lan_state(room);
    const int32_t seat = g_lnch_hosting_lan ? (read ? room.host_seat : -1) : g_lnch_lan_my_slot;
    // Stored before publishing, since ae_np_lan_send_room_to_peers formats the card records as
    // they stand. A guest without a seat stores nothing but still passes its offer to the host.
    if (seat >= 0 && seat <= 7)
        g_lnch_lan_slot_memcard[seat] = AeLanSlotMemcard{1, offer->has_card != 0, offer->share != 0};
    if (g_lnch_hosting_lan) {
        if (read)
            ae_np_lan_send_room_to_peers(room);
    } else {
        ae_np_lan_send_memcard_offer_to_host();
    }
}

void ae_np_lan_send_update_to_peers(void)
{
    AeLanLobbyState room;
    if (ae_np_read_lan_state(room))
        ae_np_lan_send_room_to_peers(room);
}
