// The localisation layer's shared file-level state and its three plugins ("velk.japanese-
// media", "velk.translation", "velk.japanese-fmvs"): the executable table patches the
// features prepare at activation, published into guest RAM once the executable runs and
// again after every restore, each word checked first; the game's ARC archives read once per
// session, changed in place and mounted on the virtual disc. Emulation thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/features/velk_arc.h"
#include "mods/runtime/mod_donor_media.h"

#ifndef CORVANE_PSX_CPUSTATE_DECLARED
#define CORVANE_PSX_CPUSTATE_DECLARED
typedef struct CPUState CPUState;
#endif

namespace velk_localization {

struct Patch {
    uint32_t address;  // a word of the executable's data
    uint32_t expected; // what the US executable holds there
    uint32_t value;    // what is written
};

struct State {
    std::vector<Patch> patches; // insertion order
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> guest_blobs;
    std::map<uint32_t, std::vector<VelkLanguage::Member>> archives;
    std::map<uint32_t, std::vector<uint8_t>> archive_headers;
    bool applied = false;
    bool exe_entered = false;
    bool fan_movies_active = false;
};

State& state();

// Same address: only its value changes; a new address is appended and clears applied.
void upsert_patch(uint32_t address, uint32_t expected, uint32_t value);

// The plugins' callbacks.
void reset();
void entry(CPUState* cpu, uint32_t address);
void publish();
void restored();
// Halts with "Velk language mod: " and text.
[[noreturn]] void fail(const std::string& text);

// ARC archives of the disc's file table (errors thrown as std::runtime_error).
uint32_t file_index(const std::string& path);
// The cached member list itself: a feature changes a file by changing its members here.
std::vector<VelkLanguage::Member>& archive(uint32_t index);
// Packs, mounts in place of the file and records the three file-table patches; during a
// plugin activation only.
void mount_archive(uint32_t index);

// Translation: the catalogue resource a language reads ("catalog-pt-br" for exactly "pt-br").
const char* catalog_resource(const std::string& language);
// Rebuilds the dialogue banks and the font from a catalogue and mounts them; throws.
void translate(const std::string& language, const uint8_t* catalog, uint64_t size);
// The plugin's activation: translate with the option and resource, any failure a halt.
void translate_activate();

// Movies: the pack resource and credit line a "subtitles" value names ("en", "es"), else
// null (the Japanese disc's own movies for "none", refused otherwise).
struct FanPack {
    const char* resource;
    const char* credit;
};
const FanPack* fan_pack_for(const std::string& subtitles);
// Appends the pack's ten movies to the virtual disc and points table rows 1..10 at them;
// during an activation only; throws.
void fan_activate(const char* resource, const char* credit);

// Japanese media: donor streams and archives of the Japanese disc (the resource
// "japanese-disc", 2336-byte sector bodies).
struct Stream {
    const char* path;   // on the donor disc
    uint32_t row;       // the executable's 12-byte row {sector, size at 2336 a sector, subheader}
    uint32_t sector;    // what the US executable holds there
    uint32_t size;
    uint32_t subheader;
};
// Appends the donor file of the row as a disc extent and points the row at it; throws.
void stream(const CorvaneV4::ModMode2Disc& disc, const uint8_t* image, const Stream& row);
// The view over the resource; error text missing when the feature has none.
CorvaneV4::ModMode2Disc donor_disc(const char* missing);
// The donor disc's path of a US archive (its rewrites tried first), or "".
std::string donor_name(const std::string& us_path, const CorvaneV4::ModMode2Disc& disc);
// The plugin's activation: the title screen and the voices as the options ask, any failure
// a halt.
void media_activate();

// Movies: the "subtitles" option's pack, or with "none" the donor disc's eleven movies.
void movies_activate();

} // namespace velk_localization

extern "C" int velk_register_languages(void);
extern "C" int velk_register_translation(void);
extern "C" int velk_register_media(void);
extern "C" int velk_register_movies(void);
