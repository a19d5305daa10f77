// The committed mod plan of the running game: start-up's initialisation over the mods
// folder, the commit (disc hash, media preparation, resolution, installation), the
// accessors the rest of the program reads, the guarded executable writes at the game's
// entry address and after a state restore, the plan fingerprints, the plugins' resource
// calls and the named counters plugins and start-up keep. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/core/cpu/cpu_state.h"

// Per-dispatch notification: the first dispatch of the entry address decides the plan's
// executable writes (all applied, or none when a guard differs).
void mod_runtime_on_dispatch(u32 pc);
// After a state was loaded: the executable writes again, then the plugins' savestate calls.
void mod_runtime_on_savestate_loaded(void);

// The committed resource of the plugin whose callback runs: 1 with its verified bytes
// (valid while the plan is committed), else 0 with both outputs zero.
int psx_mod_current_resource_bytes(const char* resource_id, const uint8_t** data, uint64_t* size);
// During activation only: count 2,336-byte Mode 2 sector bodies of a resource, from a byte
// offset, appended after the disc's own sectors (or the last extent); 1 with their first LBA.
int psx_mod_append_disc_extent(const char* resource_id, uint32_t offset, uint32_t count, uint32_t* first_lba);
// 1 when the package takes part in the committed plan.
int mod_runtime_snapshot_package_active(const char* package_id);

// Named counters for the process's life (names must outlive it: literals). 128 names, the
// rest added to an overflow total.
void psx_mod_counter_add(const char* name, uint32_t delta);
// Copies min(count, capacity) counters in creation order; returns the count.
uint32_t psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* stamps, uint32_t capacity,
                                   uint64_t* overflow);
// Guest vblanks the mod runtime saw; stamps the counters.
extern uint64_t g_mod_vblanks;

namespace CorvaneV4 {

class ModPackageManager;
struct ModPackage;

// Resets the live state and scans the mods folder for the game; false with error set when
// mods cannot be used (the game then runs without them).
bool mod_runtime_initialize(const std::filesystem::path& mods_dir, const std::string& game_id, u32 entry_pc,
                            const std::string& exe_path, std::string& error);
// Hashes the disc, prepares media, resolves and installs the selected plan; persist saves
// the selections. On false the committed plan, its index and the effective disc stay.
bool mod_runtime_commit(const std::filesystem::path& disc, std::string* error, bool persist);
bool mod_runtime_prepare_for_launcher(const std::filesystem::path& disc, std::string* error);
bool mod_runtime_try_prepare_cached(const std::filesystem::path& disc);
bool mod_runtime_prepare_resources(const std::filesystem::path& disc, std::string* error);
// Each boot, once the drive holds its disc: the plan's disc items take effect.
void mod_runtime_enable_disc_patches(void);
std::string mod_runtime_fingerprint(void);
ModPackageManager& mod_runtime_root(void);
// The derived disc image to mount while a derived-disc plan is committed, else empty.
std::filesystem::path mod_runtime_effective_disc_path(void);
bool package_has_enabled_feature(const ModPackage& package);

void mod_runtime_set_session_plan_fp(const std::string& fingerprint);
const std::string& mod_runtime_session_plan_fp(void);
// The fingerprint the selections resolve to without the disc's hash, when every resource
// of that plan is verified media; else empty.
std::string mod_runtime_plan_fingerprint_portable(void);
bool mod_runtime_verify_session_plan_fp(std::string* error);

} // namespace CorvaneV4
