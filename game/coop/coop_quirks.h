// The game's own addresses the co-op core touches: its player records and tables, the game
// state bytes, the pad words, the scratchpad resource words and the routines it hooks or
// calls. They belong to the executable "SLUS_990.01"; nothing else in game/coop spells them.
#pragma once

#include <cstdint>

// Player state ranges exchanged by the seat switch (guest address, length, body offset).
inline constexpr uint32_t VELK_PLAYER_RECORD = 0x801418C8u;
inline constexpr uint32_t VELK_PLAYER_RECORD_BYTES = 228;
inline constexpr uint32_t VELK_SHOT_TABLE = 0x801406F8u;
inline constexpr uint32_t VELK_SHOT_RECORD_BYTES = 156;
inline constexpr uint32_t VELK_SHOT_COUNT = 16;
inline constexpr uint32_t VELK_EFFECT_RECORDS = 0x80141AB0u;
inline constexpr uint32_t VELK_EFFECT_RECORD_BYTES = 96;
inline constexpr uint32_t VELK_WEAPON_RECORDS = 0x8013E470u;
inline constexpr uint32_t VELK_WEAPON_RECORD_BYTES = 80;
inline constexpr uint32_t VELK_SPECIAL_RECORD = 0x80175D58u;
inline constexpr uint32_t VELK_VEHICLE_RECORD = 0x80173A30u;
inline constexpr uint32_t VELK_VEHICLE_RECORD_BYTES = 176;

// Game state bytes.
inline constexpr uint32_t VELK_MODE_BYTE = 0x801721C0u;     // 6: stage play
inline constexpr uint32_t VELK_SUB_MODE_BYTE = 0x801721C1u; // 2: paused
inline constexpr uint32_t VELK_STAGE_BYTE = 0x801721CCu;
inline constexpr uint32_t VELK_SECTION_BYTE = 0x801721CDu;
inline constexpr uint32_t VELK_CHECKPOINT_BYTE = 0x801721DDu;
inline constexpr uint32_t VELK_GAME_STATE_BLOCK = 0x801721C0u;
inline constexpr uint32_t VELK_GAME_STATE_BLOCK_BYTES = 100;
inline constexpr uint32_t VELK_VARIANT_BYTE = 0x801721F7u;
inline constexpr uint32_t VELK_CAMPAIGN_BYTE = 0x80172203u;
inline constexpr uint32_t VELK_PALETTE_DIRTY_BYTE = 0x80166BB0u;
inline constexpr uint32_t VELK_PAUSE_MENU_STATE = 0x801754A5u;
inline constexpr uint32_t VELK_PAD_WORDS = 0x80166C08u; // held, previous, newly pressed (u16 each)
inline constexpr uint32_t VELK_PAD_BYTES = 6;

// Live player bytes read by aliveness and the drawing filter.
inline constexpr uint32_t VELK_PLAYER_STATE_BYTE = VELK_PLAYER_RECORD + 4;
inline constexpr uint32_t VELK_PLAYER_HEALTH_BYTE = VELK_PLAYER_RECORD + 92;
inline constexpr uint32_t VELK_PLAYER_RIDE_BYTE = VELK_PLAYER_RECORD + 197;
inline constexpr uint32_t VELK_VEHICLE_STATE_BYTE = VELK_VEHICLE_RECORD + 1;

// The game camera: three layers of 84 bytes from 0x801419B8.
inline constexpr uint32_t VELK_CAMERA_LAYERS = 0x801419B8u;
inline constexpr uint32_t VELK_CAMERA_LAYER_BYTES = 84;

// Scratchpad: the drawing packet pointer, the frame parity word and the nine resource words.
inline constexpr uint32_t VELK_PACKET_POINTER = 0x1F800100u;
inline constexpr uint32_t VELK_FRAME_PARITY_WORD = 0x1F800000u;
inline constexpr uint32_t k_velk_resource_words[9] = {0x1F800014u, 0x1F80001Cu, 0x1F800024u,
                                                      0x1F800028u, 0x1F800034u, 0x1F800038u,
                                                      0x1F80003Cu, 0x1F800044u, 0x1F800048u};
inline constexpr uint32_t VELK_PALETTE_TABLE_WORD = 0x1F800024u;
inline constexpr uint32_t VELK_ACTIVE_PALETTE_WORD = 0x1F800028u;

// Routines hooked by the core.
inline constexpr uint32_t VELK_RESET_PLAYER = 0x80035240u;
inline constexpr uint32_t VELK_PLAYER_UPDATE = 0x80021340u;
inline constexpr uint32_t VELK_PLAYER_DRAW = 0x800241E8u;
inline constexpr uint32_t VELK_CAMERA_UPDATE = 0x80027850u;
inline constexpr uint32_t VELK_CAMERA_TARGET_A = 0x80027A5Cu;
inline constexpr uint32_t VELK_CAMERA_TARGET_B = 0x80027AACu;
inline constexpr uint32_t VELK_DEVELOPMENT_FIXTURE = 0x8001FF50u;
inline constexpr uint32_t VELK_HUD_DRAW = 0x80024E70u;
inline constexpr uint32_t VELK_OWNED_EFFECT_DRAW = 0x80024334u;
inline constexpr uint32_t VELK_RETAINED_UPLOAD = 0x800EA4D0u;
inline constexpr uint32_t VELK_PRESENT_FRAME = 0x800EA80Cu;

// Routines the partner tick runs, in its order.
inline constexpr uint32_t VELK_TICK_INPUT = 0x80035EF0u;
inline constexpr uint32_t VELK_TICK_BOUNDS = 0x80021C14u;
inline constexpr uint32_t VELK_TICK_PREPARE = 0x800311EC;
inline constexpr uint32_t VELK_TICK_CONTACTS = 0x8002C614u;
inline constexpr uint32_t VELK_TICK_AFTER = 0x80021D84u;
inline constexpr uint32_t VELK_TICK_LAST = 0x80021CC8u;

// Character selection and the places the variant is enforced.
inline constexpr uint32_t VELK_SELECT_CHARACTER = 0x800297D8u;
inline constexpr uint32_t k_velk_variant_entries[6] = {0x80012EB8u, 0x80035240u, 0x800361F8u,
                                                       0x800C62DCu, 0x800C6EDCu, 0x800375B4u};
inline constexpr uint32_t k_velk_coop_variant_entries[3] = {0x80012EB8u, 0x800361F8u, 0x800375B4u};

// The damage subtraction and the two words before it the multiplier keeps patched.
inline constexpr uint32_t VELK_DAMAGE_SUBTRACT = 0x8002DF04u;
inline constexpr uint32_t VELK_DAMAGE_SUBTRACT_WORD = 0x00621823u; // subu v1,v1,v0
inline constexpr uint32_t VELK_DAMAGE_HEALTH_READ = 0x8002DEF8u;
inline constexpr uint32_t VELK_DAMAGE_HEALTH_READ_WORD = 0x9083005Cu; // lbu v1,92(a0)
inline constexpr uint32_t VELK_DAMAGE_CLAMP = 0x8002DF00u;
