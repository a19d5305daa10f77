// Settling a match's session BIOS from its players' offers: everyone boots OpenBIOS, or one
// common retail image (named by its CRC-32), or the start is refused with a text saying why.
// Pure rules and texts; the lobby start and the launcher's LAN lobby call them.
#pragma once

#include <cstddef>
#include <cstdint>

// One player's offer.
struct NetplayBiosOffer {
    int present;         // the player sent an offer
    int can_openbios;    // can boot OpenBIOS
    int can_scph1001;    // has a usable retail dump
    int prefer_openbios; // prefers OpenBIOS
    uint32_t retail_crc; // CRC-32 of that dump, 0 when none
    int is_host;         // the room host's offer
};

// kind: 0 OpenBIOS, 1 retail (crc), 2 refused. For a refusal first_index is the offer that
// first broke agreement (a CRC mismatch: the first retail offer) and mismatch_index the offer
// whose CRC differs; otherwise both -1.
struct NetplayBiosSettlement {
    int kind;
    uint32_t crc;
    int first_index;
    int mismatch_index;
};

void netplay_bios_settle(NetplayBiosSettlement* result, const NetplayBiosOffer* offers, int count);
// "openbios", "scph1001", or "" for a refusal (and anything else).
const char* netplay_bios_token(int kind);
// "%08x" for a non-zero crc, "" for 0; nothing for a null buffer or capacity 0.
void netplay_bios_format_crc(uint32_t crc, char* buffer, size_t capacity);
// Exactly eight hexadecimal digits between optional blanks (spaces and tabs before; spaces,
// tabs, CR and LF after): the value, else 0.
uint32_t netplay_bios_parse_crc(const char* text);
// The display name of a known retail image, else "BIOS %08x".
void netplay_bios_describe_crc(uint32_t crc, char* buffer, size_t capacity);
// The refusal text of result (the buffer is emptied first; nothing more unless refused).
void netplay_bios_describe_refusal(const NetplayBiosSettlement* result, const NetplayBiosOffer* offers, int count,
                                   char* buffer, size_t capacity);
