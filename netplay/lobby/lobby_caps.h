// Match capabilities: what a room's players agree before a match (aspect, loading and BIOS
// options, input delay and prediction, relay choices, rollback, memory cards, language, the
// session BIOS and the mod plan), with their JSON object ("match_caps", version 1), its writer
// and reader, and the standalone encode and decode the match layer and mods use.
#pragma once

#include "netplay/lobby/lobby_pkgs.h"

#include <cstddef>
#include <cstdint>

// Bytes callers give the caps member.
inline constexpr size_t PSX_LOBBY_CAPS_MEMBER_SIZE = 9615;

// v 0: nothing agreed (not valid). A reset record (psx_lobby_caps_reset) is all zero except
// 4:3, input delay 6, prediction 10 and guest_memcard 1.
struct PsxLobbyMatchCaps {
    uint32_t v;
    uint32_t aspect_num, aspect_den;
    int32_t turbo_loads, bios_hle, fast_boot, auto_skip_fmv, input_delay, input_prediction, force_input_relay,
        relay_host, relay_via_ice, force_turn, rollback, multitap_analog, guest_memcard, guest_memcard_active;
    char language[16];
    char session_bios[16]; // "openbios", "scph1001" or empty
    uint32_t session_bios_crc;
    char mod_plan_fp[72];
    int32_t mod_count;
    PsxLobbyModPkg mods[12];
};

// The local preference that a host relay runs over ICE when host ICE is there (1 at start).
extern int g_relay_via_ice_pref;

void psx_lobby_caps_reset(PsxLobbyMatchCaps* caps);
// ",\"match_caps\":{...}" for valid caps into buf: its length, or 0 with buf emptied.
size_t append_match_caps_json(char* buf, size_t size, const PsxLobbyMatchCaps* caps);
// caps from the text of a match_caps object (nothing unless it begins with "{").
void parse_match_caps_object(const char* text, PsxLobbyMatchCaps* caps);
// The object that is the member key of text into out: 1, or 0 with out emptied.
int json_extract_object(const char* text, const char* key, char* out, size_t cap);
// "{\"v\":1,\"match_caps\":{...}}": 1, or 0 with buf emptied (len below 16 too).
int psx_lobby_encode_match_caps(char* buf, size_t len, const PsxLobbyMatchCaps* caps);
// The "match_caps" object of text into caps: 1 when valid (and, with packages, under a
// 64-digit plan fingerprint), else 0 with caps untouched.
int psx_lobby_decode_match_caps(const char* text, PsxLobbyMatchCaps* caps);
