// The co-op core: the plugin "velk.coop" that adds a partner (seat 1, pad slot 1) playing
// either hero. Words used across game/coop:
//   seat       0 the first player (the game's own), 1 the partner;
//   body       the host copy of one seat's player state, six guest ranges (VelkCoopBody);
//   projected  the partner's body is in the game's records (between enter and leave);
//   counterpart the hero the partner plays (0 or 1).
// Every co-op module and the game features reach the core through this header.
#pragma once

#include <cstdint>

#include "mods/runtime/psx_mod_host.h"

inline constexpr uint32_t VELK_COOP_BODY_BYTES = 3576;

// One seat's player state: the six ranges at their body offsets.
struct VelkCoopBody {
    uint8_t bytes[VELK_COOP_BODY_BYTES];
};
inline constexpr uint32_t VELK_BODY_PLAYER = 0;
inline constexpr uint32_t VELK_BODY_SHOTS = 228;
inline constexpr uint32_t VELK_BODY_EFFECTS = 2724;
inline constexpr uint32_t VELK_BODY_WEAPONS = 3012;
inline constexpr uint32_t VELK_BODY_SPECIAL = 3172;
inline constexpr uint32_t VELK_BODY_VEHICLE = 3400;

// A located member of a character archive.
struct VelkArchiveEntry {
    const uint8_t* data;
    uint32_t length;
    uint32_t kind;
};

// Per hero: the ten arena addresses (the first nine are the resource words the seat switch
// installs), the retained VRAM image, the archive read from disc and its sprite entry.
struct VelkCoopAssets {
    uint32_t arena[10];
    uint16_t* vram;
    uint8_t* archive;
    uint32_t archive_size;
    VelkArchiveEntry sprites;
    uint32_t prepared;
    uint32_t loaded;
};
inline constexpr uint32_t k_velk_arena_offsets[10] = {0,       0x34000, 0x40000, 0x41000, 0x42000,
                                                     0x43000, 0x44000, 0x45000, 0x46000, 0x50000};
inline constexpr uint32_t VELK_ARENA_BYTES = 0x60000;

// The first hero's final-armour archive.
struct VelkParagonArchive {
    uint8_t* data;
    uint32_t size;
    uint32_t prepared;
};

inline constexpr uint32_t VELK_COOP_DIAGNOSTIC_BYTES = 2144;
inline constexpr uint32_t VELK_COOP_ARENA_BYTES = 0x80000;
inline constexpr uint32_t VELK_COOP_HUD_ARENA_BYTES = 0x10000;
inline constexpr uint32_t VELK_COOP_DIAGNOSTIC_TAG = 0x564B434Fu;

// Registers every core hook under "velk.coop" (run once from a static initialiser; 1 when
// every registration was taken). Tests call it again after clearing the registry.
extern "C" int velk_register_coop(void);

// Queries.
int velk_coop_ready(void);
int velk_coop_projected(void);
int velk_coop_split_views(void);
int velk_coop_both_door_players(void);
int velk_coop_alive(int seat);
VelkCoopBody* velk_coop_first_body(void);
VelkCoopBody* velk_coop_second_body(void);
uint8_t* velk_coop_first_vehicle(void);
uint8_t* velk_coop_second_vehicle(void);
uint32_t velk_coop_counterpart_story_text(void);
void velk_coop_development_mask_pad(void);
// Enrolment's way in: `enrolled` (0 or 1).
void velk_coop_set_enrolled(uint32_t enrolled);
uint32_t velk_coop_failed(void);
uint32_t velk_coop_counterpart(void);

// Guest memory copies: bytes up to a word boundary, words, then bytes.
void velk_coop_capture(uint32_t address, void* host, uint32_t length);
void velk_coop_project(uint32_t address, const void* host, uint32_t length);
// The seat switch; enter only while not projected, leave only while projected.
void velk_coop_enter_second(void);
void velk_coop_leave_second(void);
// Runs a guest function with a0 and a1 on cpu; every general, hi/lo, pc and GTE register is
// put back. Returns its v0.
uint32_t velk_coop_call(CPUState* cpu, uint32_t function, uint32_t a0, uint32_t a1);
// v0 = value; 1 (a filter's "handled").
int velk_coop_finish(CPUState* cpu, uint32_t value);
// The seat's buttons: 0xFFFF0000 + the active-high word in the game's byte order.
uint32_t velk_coop_input(int seat);
void velk_coop_flip_second(void);
void velk_coop_clear_current_attacks(void);
int velk_coop_render_ambrel(CPUState* cpu, uint32_t function);
void render_native_rider_component(CPUState* cpu, uint32_t function);
// The disabled line (once per failure code) and the diagnostic record.
void velk_coop_diagnostics(void);

// The build text peers and the diagnostics compare: a label, a colon and the 40-digit
// source revision the build was configured from (coop_build.cpp, which needs nothing else).
const char* velk_coop_build_identity(void);

// The snapshot record "velk.coop" and the netplay digest.
uint32_t velk_coop_snapshot_bytes(void);
int velk_coop_snapshot_write(uint8_t* buffer, uint32_t capacity);
int velk_coop_snapshot_validate(const uint8_t* data, uint32_t size);
int velk_coop_snapshot_read(const uint8_t* data, uint32_t size);
int velk_coop_snapshot_ready(void);
void velk_coop_snapshot_resources_restored(void);
uint32_t velk_coop_state_digest(void);
// FNV-1a over n bytes, threaded through hash.
uint32_t velk_fnv1a(uint32_t hash, const void* bytes, uint32_t n);
uint32_t velk_fnv1a_u32(uint32_t hash, uint32_t value);
inline constexpr uint32_t VELK_FNV_BASIS = 0x811C9DC5u;
