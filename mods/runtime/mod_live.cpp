// The live mod state's life cycle outside netplay: start-up's initialisation (scan, state
// file, the messages about ignored manifests and inactive selections, texture-pack folders,
// the executable's hash), the commit (disc hash once per path, media preparation,
// resolution, installation) and the accessors.
#include "mods/runtime/mod_live.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "host/diag/host_launch_timing.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "platform/plat_dir.h"
#include "platform/plat_env.h"
#include "runtime/media/disc/disc_content.h"

namespace CorvaneV4 {

namespace fs = std::filesystem;
using namespace mod_live;

namespace {

// Set from outside through mod_runtime_set_session_plan_fp and emptied by initialisation. An empty
// value means there is no session plan to compare with, so mod_runtime_verify_session_plan_fp then
// succeeds.
std::string s_session_plan_fp;

// Turns the game id into a single safe folder name: a byte other than an ASCII letter, digit, '-'
// or '_' becomes '_', so "AB-1.2" gives "AB-1_2". Separators and dots cannot survive, which keeps
// the folder directly below "texture-packs".
std::string texture_pack_folder_name(const std::string& game_id)
{
    std::string name = game_id;
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!keep)
            c = '_';
    }
    return name.empty() ? "game" : name;
}

// A target of "*" matches whichever game is running; a package that lists no targets matches none.
bool targets_game(const ModPackage& package, const std::string& game_id)
{
    for (const ModTarget& t : package.targets)
        if (t.game_id == game_id || t.game_id == "*")
            return true;
    return false;
}

bool has_folder_pack(const ModPackage& package, const std::string& feature)
{
    for (const ModResource& r : package.resources)
        if (r.feature == feature && r.id == "pack" && (r.format == "folder" || r.format == "directory"))
            return true;
    return false;
}

// Each texture-replacement plugin of a selected package gets its pack folder under the mods
// folder when it has none yet (at start-up and at every commit).
void texture_pack_folders(RuntimeMods& m, const fs::path& mods_root)
{
    const std::string folder_name = texture_pack_folder_name(m.game_id);
    for (const auto& entry : m.manager.catalogue) {
        const ModPackage* package = m.manager.selected_package(entry.first);
        if (!package || !targets_game(*package, m.game_id))
            continue;
        for (const ModPlugin& plugin : package->plugins) {
            if (plugin.id != "psx.hd-textures")
                continue;
            // A path that is already set is left alone. This keeps a folder chosen earlier and
            // makes the repeated call at each commit harmless, since the first successful pass
            // sets the path.
            if (!m.manager.feature_resource_path(entry.first, plugin.feature, "pack").empty() ||
                !has_folder_pack(*package, plugin.feature))
                continue;
            // The filesystem calls throw on failure. Catching inside the loop turns an unwritable
            // mods folder into a message on stderr, and the remaining plugins still get their
            // turn.
            try {
                // Made absolute because the path is handed to the manager, and a relative one
                // would change meaning with the working directory.
                const fs::path folder = fs::absolute(mods_root / "texture-packs" / folder_name);
                fs::create_directories(folder / "replacements");
                fs::create_directories(folder / "dumps");
                std::string error;
                if (!m.manager.set_feature_resource_path(entry.first, plugin.feature, "pack", folder, &error))
                    std::fprintf(stderr, "corvane: texture pack folder: %s\n", error.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "corvane: texture pack folder: %s\n", e.what());
            }
        }
    }
}

// Where prepared media go: the user's own data folder, never a shared temporary one.
fs::path imports_root()
{
    // A relative or empty XDG_DATA_HOME is ignored, as is such a HOME. With neither usable, the
    // result is relative to the working directory: "./.local/share/corvane/imports".
    const char* xdg = plat_env_get("XDG_DATA_HOME");
    fs::path base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = plat_env_get("HOME");
        base = fs::path(home && *home == '/' ? home : ".") / ".local" / "share";
    }
    return base / "corvane" / "imports";
}

// Returns the record to its state before start-up. Because initialized ends up false, a scan that
// fails afterwards leaves the dispatch hook, the savestate hook and media preparation doing
// nothing.
void reset(RuntimeMods& m)
{
    m.manager.set_root({});
    clear_committed_plan(m);
    m.game_id.clear();
    m.exe_sha256.clear();
    m.disc_sha256.clear();
    m.hashed_disc_path.clear();
    m.entry_address = 0;
    m.initialized = false;
}

} // namespace

namespace mod_live {

// Hooks and disc items go before the plan: disc extents hold unowned pointers into resource bytes
// that came with it. The game's identity and the disc hash stay, so the next commit of the same
// disc need not hash it again.
void clear_committed_plan(RuntimeMods& m)
{
    clear_function_entry_hooks();
    clear_disc_items(m);
    m.plan = ModResolution();
    m.last_resolution = ModResolution();
    m.raw_write_sectors.clear();
    m.user_write_sectors.clear();
    m.raw_overlay_sectors.clear();
    m.user_overlay_sectors.clear();
    m.effective_disc_path.clear();
    m.last_error.clear();
    m.main_writes_decided = m.main_writes_rejected = false;
    m.disc_patches_enabled = m.disc_patches_rejected = false;
    m.own_view_plan = false;
}

std::optional<ModPackageManager>& offline_manager_before_netplay()
{
    static std::optional<ModPackageManager> backup;
    return backup;
}

// The result is false in every case, so that a caller can write "return fail(error, text)". The
// error pointer may be null; last_error is set regardless.
bool fail(std::string* error, const std::string& text)
{
    RuntimeMods& m = runtime_mods();
    m.last_error = text;
    if (error)
        *error = text;
    return false;
}

void hash_disc_if_new(RuntimeMods& m, const fs::path& disc)
{
    if (disc == m.hashed_disc_path)
        return;
    std::string digest;
    // An empty path or a failed read gives an empty digest. The path is still recorded below, so
    // the same unreadable disc is not tried again until another path comes in.
    if (disc.empty() || !disc_content_sha256(disc, digest, nullptr))
        digest.clear();
    m.hashed_disc_path = disc;
    m.disc_sha256 = digest;
}

// Returns a reference into the live record, not a copy: a later commit or reset can change what it
// refers to.
const fs::path& base_disc_path(const RuntimeMods& m)
{
    return m.effective_disc_path.empty() ? m.hashed_disc_path : m.effective_disc_path;
}

} // namespace mod_live

bool mod_runtime_initialize(const fs::path& mods_dir, const std::string& game_id, u32 entry_pc,
                            const std::string& exe_path, std::string& error)
{
    RuntimeMods& m = runtime_mods();
    // Drops the netplay backup and the session fingerprint before the reset, so nothing from an
    // earlier initialisation can be restored over the new catalogue.
    offline_manager_before_netplay().reset();
    s_session_plan_fp.clear();
    reset(m);
    m.manager.set_root(mods_dir);
    m.game_id = game_id;
    // Keeps the low 29 address bits, dropping the MIPS segment: 0x80010000 and 0xA0010000 both
    // become 0x00010000. mod_runtime_on_dispatch masks the pc the same way, and the two masks must
    // stay equal.
    m.entry_address = entry_pc & 0x1FFFFFFFu;
    // The scan runs first, and a failed scan skips the state file. Either failure leaves
    // initialized false, and a later commit then succeeds without installing a plan.
    if (!m.manager.scan(&m.last_error) || !m.manager.load_state(&m.last_error)) {
        error = m.last_error;
        return false;
    }
    for (const std::string& warning : m.manager.scan_warnings)
        std::fprintf(stderr, "corvane: mod manifest ignored: %s\n", warning.c_str());
    for (const std::string& id : m.manager.dormant_selections())
        std::printf("corvane: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());
    texture_pack_folders(m, mods_dir);
    std::string digest;
    // An executable that cannot be hashed does not fail start-up; exe_sha256 stays empty and goes
    // to the resolver like that.
    if (!exe_path.empty() && disc_content_sha256(exe_path, digest, nullptr))
        m.exe_sha256 = digest;
    m.initialized = true;
    return true;
}

bool mod_runtime_prepare_resources(const fs::path& disc, std::string* error)
{
    RuntimeMods& m = runtime_mods();
    // Without usable mods there is nothing to prepare, which counts as success so that the game
    // can still start.
    if (!m.initialized)
        return true;
    HostLaunchTimingScope stage(HOST_LAUNCH_PREPARE_RESOURCES, nullptr, nullptr);
    const fs::path imports = imports_root();
    plat_mkdirs_private(imports.c_str()); // a failure shows when a preparer writes there
    if (!m.manager.prepare_resources(m.game_id, disc, imports, &m.last_error, false)) {
        if (error)
            *error = m.last_error;
        return false;
    }
    stage.ok = 1;
    return true;
}

bool mod_runtime_commit(const fs::path& disc, std::string* error, bool persist)
{
    HostLaunchTimingScope stage(HOST_LAUNCH_COMMIT, nullptr, nullptr);
    RuntimeMods& m = runtime_mods();
    std::string reason;
    // Tested ahead of the initialized check, so the disc requirement also holds when mods are
    // unavailable.
    if (!required_disc_content_matches(disc, required_disc_sha256(), &reason, required_disc_fps()))
        return fail(error, reason);
    m.own_view_plan = false;
    if (!m.initialized) {
        stage.ok = 1;
        return true;
    }
    // A texture mod installed in the launcher since start-up gets its pack folder now, so the
    // first PLAY after the install already has replacements on.
    texture_pack_folders(m, m.manager.mods_root);
    // Hashing must come before resolution, which takes disc_sha256 as an input. Only the path is
    // compared, so committing the same disc repeatedly reads it once.
    if (disc != m.hashed_disc_path) {
        HostLaunchTimingScope hash(HOST_LAUNCH_DISC_HASH, nullptr, nullptr);
        std::string digest;
        if (!disc.empty()) {
            psx_mod_counter_add("startup.disc_hash", 1);
            if (!disc_content_sha256(disc, digest, nullptr))
                digest.clear();
        }
        m.hashed_disc_path = disc;
        m.disc_sha256 = digest;
        hash.ok = 1;
    }
    if (!mod_runtime_prepare_resources(disc, error))
        return false;
    // Resolved into a local, so the committed plan is not touched while resolving. A plan whose ok
    // is false is not stopped here: that flag only marks the timing stage, and install_plan
    // receives the plan either way.
    ModResolution plan;
    {
        HostLaunchTimingScope resolve(HOST_LAUNCH_RESOLVE, nullptr, nullptr);
        plan = m.manager.resolve(m.game_id, m.exe_sha256, m.disc_sha256, false);
        resolve.ok = plan.ok ? 1 : 0;
    }
    // The third argument is the netplay flag: a commit that does not save the selections is
    // installed as a netplay one.
    if (!install_plan(std::move(plan), persist, !persist, error))
        return false;
    stage.ok = 1;
    return true;
}

bool mod_runtime_prepare_for_launcher(const fs::path& disc, std::string* error)
{
    return mod_runtime_commit(disc, error, true);
}

bool mod_runtime_try_prepare_cached(const fs::path&) { return false; }

// Holds only until clear_committed_plan runs, which switches the patches off again.
void mod_runtime_enable_disc_patches(void) { runtime_mods().disc_patches_enabled = true; }

std::string mod_runtime_fingerprint(void) { return runtime_mods().plan.fingerprint; }

ModPackageManager& mod_runtime_root(void) { return runtime_mods().manager; }

fs::path mod_runtime_effective_disc_path(void) { return runtime_mods().effective_disc_path; }

// Asks the manager's current selections, not the committed plan, so an edit shows here before the
// next commit.
bool package_has_enabled_feature(const ModPackage& package)
{
    const RuntimeMods& m = runtime_mods();
    for (const ModFeature& f : package.features)
        if (m.manager.feature_enabled(package.id, f.id))
            return true;
    return false;
}

void mod_runtime_set_session_plan_fp(const std::string& fingerprint) { s_session_plan_fp = fingerprint; }

const std::string& mod_runtime_session_plan_fp(void) { return s_session_plan_fp; }

} // namespace CorvaneV4
