// The LAN room record and where it lives: a host (and a guest of a room hosted on the same
// machine) keeps it in the room file "netplay_lan_lobby.txt" and reads it afresh for every
// operation; a guest that joined over the network keeps it in memory (remote mode). Beside the
// record, the per-seat BIOS and memory-card offers that travel in the room updates (never in the
// file). Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct AeLanLobbyState {
    std::string room_name;
    std::string game_name;
    std::string host_endpoint; // address:port; a state without it is no room
    std::string host_name;
    std::string guest_name;
    std::string password;
    bool started = false;
    int32_t host_seat = 0;
    int32_t seat_count = 2;
    uint32_t session = 1;
    std::string seat_names[8];
    std::string seat_ids[8];
    std::string match_caps;
};

struct AeLanSlotBios {
    int32_t valid = 0;
    int32_t prefer_openbios = 1;
    int32_t can_openbios = 1;
    int32_t can_scph1001 = 0;
    uint32_t retail_crc = 0;
};

struct AeLanSlotMemcard {
    int32_t valid = 0;
    int32_t has_card = 0;
    int32_t share = 0;
};

extern AeLanSlotBios g_lnch_lan_slot_bios[8];
extern AeLanSlotMemcard g_lnch_lan_slot_memcard[8];
extern AeLanLobbyState g_lnch_remote_lan_state;
extern int32_t g_lnch_lan_my_slot;
// The room file's path once chosen (ae_np_lan_file); a test may set it first.
extern std::string g_lnch_lan_file_path;

// seat_count clamped to 2..8, host_seat 0 when not below it, host_name and the host seat's
// name kept in step, guest_name the first named seat other than the host's.
void ae_np_lan_sync_legacy_names(AeLanLobbyState& state);
// Occupied seats: named seats among the first seat_count (at most 8).
int32_t ae_np_lan_occupied_seats(const AeLanLobbyState& state);

// The room file's text for a state (after the name sync on a copy), and the text read back
// into out (which the caller passes in its default state). The reader mends what is out of
// range and never fails; a text without an endpoint line is no room.
std::string ae_np_lan_format_state(const AeLanLobbyState& state);
void ae_np_lan_parse_state(const char* text, size_t size, AeLanLobbyState& out);

// The room file's path: in the writable-state folder of the program (beside the executable,
// or the user's data folder when that cannot be written).
std::string ae_np_lan_file(void);
// The current room: the remote copy in remote mode, else the file. true when there is a room.
bool ae_np_read_lan_state(AeLanLobbyState& out);
// The room file read even while this player is a network guest (a room of this machine).
bool ae_np_read_lan_file(AeLanLobbyState& out);
// Stores the room: in remote mode the remote copy; else the file is published whole (a reader
// sees the old room or the new one, never a part) with mode 0600, as it holds the password.
bool ae_np_write_lan_state(const AeLanLobbyState& state);
// Whether a BIOS offer record is read as "can OpenBIOS" when it offers neither image.
void ae_np_lan_bios_either(AeLanSlotBios& bios);
// Every seat's BIOS and memory-card record back to the defaults.
void ae_np_lan_reset_slot_tables(void);
