// The mod runtime's one live record (the committed plan, its disc index, the effective
// disc's appended items and the identity of the running game) and the operations its files
// share. Created on first use, reset in place by initialisation, never freed before exit.
// For the mod runtime's own files and its tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mods/packages/mod_package_manager.h"
#include "mods/packages/mod_resolution.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/media/disc/iso_reader.h"

namespace CorvaneV4 {
namespace mod_live {

constexpr uint32_t k_body_bytes = 2336;         // a Mode 2 sector past its sync and header
constexpr uint32_t k_max_disc_sectors = 449850; // extents end here at most
constexpr uint32_t k_max_audio_end = 449849;
constexpr uint32_t k_max_audio_tracks = 98;
constexpr uint64_t k_max_file_bytes = 737280000;

using SectorIndex = std::map<uint32_t, std::vector<uint64_t>>;

struct RuntimeMods {
    struct DiscExtent {
        uint32_t lba = 0;
        uint32_t count = 0;
        const uint8_t* data = nullptr; // count bodies of 2,336 bytes, not owned
    };
    struct DerivedDiscPatch {
        uint64_t offset = 0; // in the user stream
        std::vector<uint8_t> bytes;
    };
    struct AudioTrack {
        uint32_t lba = 0;
        uint32_t count = 0;
        uint32_t source_lba = 0;
        const uint8_t* data = nullptr; // count sectors of 2,352 bytes, or null: read from the base image
    };

    std::vector<DiscExtent> disc_extents;
    std::vector<DerivedDiscPatch> replaced_files;
    std::vector<std::vector<uint8_t>> replaced_file_data;
    std::vector<AudioTrack> audio_tracks;
    uint32_t extent_base = 0;
    bool activating = false;
    ModPackageManager manager;
    ModResolution plan;
    ModResolution last_resolution;
    SectorIndex raw_write_sectors, user_write_sectors, raw_overlay_sectors, user_overlay_sectors;
    std::string game_id;
    std::string last_error;
    std::string exe_sha256;
    std::string disc_sha256;
    std::filesystem::path hashed_disc_path;
    std::filesystem::path effective_disc_path;
    uint32_t entry_address = 0;
    bool initialized = false;
    bool main_writes_decided = false;
    bool main_writes_rejected = false;
    bool disc_patches_enabled = false;
    bool disc_patches_rejected = false;
    bool own_view_plan = false;
    // The plugin whose callback runs and the guest context it runs on.
    const ModResolution::Plugin* current_plugin = nullptr;
    CPUState* current_cpu = nullptr;
    bool current_finish = false;
};

inline RuntimeMods& runtime_mods()
{
    static RuntimeMods mods;
    return mods;
}

// Empties what plugins appended to the effective disc (extents, replaced files, audio tracks).
inline void clear_disc_items(RuntimeMods& m)
{
    m.disc_extents.clear();
    m.replaced_files.clear();
    m.replaced_file_data.clear();
    m.audio_tracks.clear();
    m.extent_base = 0;
}

// The empty plan committed: no hooks, disc items, plan, shown plan, sector index or effective
// disc, the executable writes and disc patches undecided.
void clear_committed_plan(RuntimeMods& m);

// The catalogue and selections as they were before the first netplay plan of a run of
// matches changed them; empty outside netplay.
std::optional<ModPackageManager>& offline_manager_before_netplay();

// Fails with text: last_error and the caller's error text get it.
bool fail(std::string* error, const std::string& text);

// Makes the resolved plan the committed one once it is proved against the user's disc.
bool install_plan(ModResolution plan, bool persist, bool netplay, std::string* error);
// Builds the four sector maps of the committed plan.
void index_committed_plan(RuntimeMods& m);

// A disc path other than the one hashed last is hashed now, so that disc_sha256 always
// belongs to hashed_disc_path (an empty hash when the path is empty or cannot be read).
void hash_disc_if_new(RuntimeMods& m, const std::filesystem::path& disc);

// The image the effective disc is laid over: the derived disc, else the user's disc.
const std::filesystem::path& base_disc_path(const RuntimeMods& m);
// Lays the committed plan's patches over one sector of the raw (raw != 0) or user stream,
// whether or not the drive sees them yet.
void patch_committed_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
bool append_audio_track(uint32_t count, uint32_t source_lba, const uint8_t* data, uint32_t& start);

bool read_effective_user_sector(PS1::ISOReader& reader, uint32_t lba, uint8_t* out);
bool find_effective_file(PS1::ISOReader& reader, const std::string& path, uint32_t& lba, uint32_t& size,
                         bool& is_directory, uint64_t* record_offset = nullptr);

// The guest writes of one executable write (plain, or each field of a sparse one).
void apply_main_write(const ModResolution::Write& write);

} // namespace mod_live
} // namespace CorvaneV4
