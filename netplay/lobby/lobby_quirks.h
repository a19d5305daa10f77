// What the lobby client knows of retail images: the BIOS dumps it names by CRC-32 when a
// room's players disagree on their BIOS.
#pragma once

#include <cstdint>

struct LobbyRetailBios {
    const char* short_id;
    const char* display_name;
    uint32_t crc;
    uint32_t size;
};

inline constexpr uint32_t k_lobby_retail_bios_size = 524288;
inline constexpr uint32_t k_lobby_bios_crc_scph1001 = 0x37157331;

inline constexpr LobbyRetailBios k_lobby_retail_bios[] = {
    {"SCPH1001", "SCPH-1001", k_lobby_bios_crc_scph1001, k_lobby_retail_bios_size},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8C, k_lobby_retail_bios_size},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4, k_lobby_retail_bios_size},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9, k_lobby_retail_bios_size},
};
