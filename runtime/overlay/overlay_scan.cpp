// The cache tree scan (see overlay_scan.h). Every refusal leaves code to the interpreter
// with a last message; nothing here deletes a file.
#include "runtime/overlay/overlay_scan.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/plat_dir.h"
#include "platform/plat_dynlib.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_trust.h"

namespace {

const char k_module_suffix[] = ".so";

// These three values choose the tree. They must be configured before a scan, because the folder
// builders and the trust test read them directly.
char s_cache_dir[OVERLAY_CACHE_ROOT_CHARS + 1];
char s_game_id[OVERLAY_GAME_ID_CHARS + 1];
u32 s_config_hash;

// A null source becomes the empty text, and a long one is cut to cap - 1 characters with the
// terminator kept.
void keep_text(char* dst, size_t cap, const char* src)
{
    std::snprintf(dst, cap, "%s", src ? src : "");
}

bool ends_with(const char* s, const char* tail)
{
    const size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && std::memcmp(s + n - t, tail, t) == 0;
}

// "*_*.so" with the two- or three-field shape: the files the preflight loads.
bool has_module_shape(const char* name)
{
    // The lengths are 8+1+8 = 17 and 8+1+8+1+8 = 26, so with ".so" only names of 20 or 29
    // characters pass. The underscore positions are tested, the hex digits are not.
    const size_t n = std::strlen(name), tail = sizeof k_module_suffix - 1;
    if (!ends_with(name, k_module_suffix))
        return false;
    if (n == 17 + tail)
        return name[8] == '_';
    if (n == 26 + tail)
        return name[8] == '_' && name[17] == '_';
    return false;
}

// Looser than has_module_shape: "a_b.so" passes here and fails there. It serves only the mismatch
// message.
bool is_module_pattern(const char* name) { return std::strchr(name, '_') && ends_with(name, k_module_suffix); }

std::string join(const char* folder, const char* name) { return std::string(folder) + "/" + name; }

// The cache entry of path, or -1.
int index_of(const std::string& path)
{
    // Compares the exact text, so path must be spelled as the index holds it; a different spelling
    // of the same file gives -1.
    const int n = overlay_cache_index_count();
    for (int i = 0; i < n; ++i)
        if (path == overlay_cache_index_entry(i)->path)
            return i;
    return -1;
}

struct Preflight {
    const char* folder;
    int kept = 0;
    int rejected = 0;
};

using AbiFn = u32 (*)(void);

// 1 when the module loads and answers the runtime's ABI.
bool abi_current(const std::string& path)
{
    // The trust test has to come before the open, because opening a shared library already runs
    // its initializers.
    if (!overlay_module_trusted(path.c_str(), s_cache_dir))
        return false;
    void* lib = plat_dynlib_open(path.c_str(), nullptr);
    if (!lib)
        return false;
    const auto abi = reinterpret_cast<AbiFn>(plat_dynlib_symbol(lib, "overlay_abi"));
    // A module without the symbol is refused like one with another number. The call must happen
    // before the close, after which the function pointer is dead.
    const bool ok = abi && abi() == OVERLAY_MODULE_ABI;
    plat_dynlib_close(lib);
    return ok;
}

int preflight_one(void* user, const char* name)
{
    Preflight& run = *static_cast<Preflight*>(user);
    if (!has_module_shape(name))
        return 1;
    const std::string path = join(run.folder, name);
    if (abi_current(path)) {
        ++run.kept;
        return 1;
    }
    ++run.rejected;
    // The file may not be indexed, in which case only the rejected count changes.
    const int i = index_of(path);
    if (i >= 0)
        overlay_cache_index_remove(i);
    return 1;
}

struct OtherTags {
    const char* arch_dir;
    const char* tier;
    const char* own;
};

int holds_module(void* user, const char* name)
{
    if (!is_module_pattern(name))
        return 1;
    *static_cast<bool*>(user) = true;
    return 0;
}

int note_other_tag(void* user, const char* name)
{
    const OtherTags& t = *static_cast<const OtherTags*>(user);
    // Looks only into sibling folders whose name starts with "cg", leaving out the one this build
    // reads.
    if (std::strncmp(name, "cg", 2) != 0 || std::strcmp(name, t.own) == 0)
        return 1;
    // The flag is fresh for each folder, so two foreign folders with modules give two messages.
    bool found = false;
    plat_dir_each_file(join(t.arch_dir, name).c_str(), holds_module, &found);
    if (found)
        loader_log("*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                   "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL "
                   "overlays run INTERPRETED (slow). Fix overlay_autocompile_cmd's --recompiler/--runtime-include "
                   "to match THIS build's framework.",
                   t.tier, t.own, t.tier, name);
    return 1;
}

// The lazy index from every indexed module's manifest.
void build_lazy_index(void)
{
    // Lazy records refer to modules by their position in the cache index, so they are rebuilt from
    // nothing whenever that index may have changed.
    overlay_lazy_reset();
    const int n = overlay_cache_index_count();
    // Once the lazy index overflows no further manifest is parsed, but the loop still runs to the
    // end so that later modules get their counts cleared.
    bool full = false;
    for (int i = 0; i < n; ++i) {
        OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        e.manifest_count = 0;
        e.indexed_count = 0;
        e.manifest_ok = 0;
        // ".ranges" is four characters longer than ".so", so the eight extra bytes leave room for
        // the longest module path.
        char manifest[OVERLAY_CACHE_PATH_BYTES + 8];
        if (full || !overlay_module_sibling(e.path, ".ranges", manifest, sizeof manifest))
            continue;
        int count = 0;
        u32 segment = 0;
        OverlayManifestEntry* entries = parse_manifest(manifest, &count, nullptr, nullptr, nullptr, &segment);
        if (!entries)
            continue;
        // The segment written in the manifest must agree with the one the folder gave the entry;
        // otherwise none of its functions are indexed and manifest_ok stays 0.
        if (segment != e.segment) {
            loader_log("manifest %s names segment 0x%08X, its directory 0x%08X -- left to the interpreter", manifest,
                       segment, e.segment);
            std::free(entries);
            continue;
        }
        e.manifest_ok = 1;
        // Counts every parsed entry, while indexed_count counts those the lazy index took: five
        // entries with one lacking ranges and one refused give 5 and 3.
        e.manifest_count = count;
        for (int k = 0; k < count && !full; ++k) {
            if (entries[k].range_count < 1)
                continue;
            if (overlay_lazy_add(i, &entries[k]))
                ++e.indexed_count;
            full = overlay_lazy_overflow() != 0;
        }
        std::free(entries);
    }
}

void print_inventory(void)
{
    const int n = overlay_cache_index_count();
    std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", n, OVERLAY_ARCH_ABI);
    for (int i = 0; i < n; ++i) {
        const OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        const char* slash = std::strrchr(e.path, '/');
        std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : e.path, e.region,
                     e.indexed_count, e.bios_resident ? ", BIOS-resident" : "");
    }
    std::fflush(stderr);
}

} // namespace

void overlay_scan_configure(const char* root, const char* game_id, u32 config_hash)
{
    keep_text(s_cache_dir, sizeof s_cache_dir, root);
    keep_text(s_game_id, sizeof s_game_id, game_id);
    s_config_hash = config_hash;
}

const char* overlay_scan_root(void) { return s_cache_dir; }
const char* overlay_scan_game_id(void) { return s_game_id; }
u32 overlay_scan_config_hash(void) { return s_config_hash; }

void abi_preflight_sweep(const char* folder)
{
    if (!folder)
        return;
    char marker[OVERLAY_CACHE_PATH_BYTES];
    // The marker name carries the ABI number in hex, so 30 gives ".abi_0000001e.ok". After a
    // change of the number the old marker no longer matches and the folder is swept again. A name
    // that does not fit ends the sweep before any module is loaded.
    const int m = std::snprintf(marker, sizeof marker, "%s/.abi_%08x.ok", folder, unsigned(OVERLAY_MODULE_ABI));
    if (m < 0 || size_t(m) >= sizeof marker || plat_file_info(marker, nullptr, nullptr))
        return;
    Preflight run{folder};
    if (!plat_dir_each_file(folder, preflight_one, &run))
        return; // no such folder: nothing to vouch for
    // Without a marker the next sweep loads and tests the folder's modules again.
    if (run.rejected > 0) {
        loader_log("abi preflight: rejected %d stale DLL(s), kept %d in %s", run.rejected, run.kept, folder);
        return;
    }
    // Only the file's existence matters, so it stays empty. A folder without modules gets one too,
    // and a failed create merely repeats the sweep next time.
    if (std::FILE* f = std::fopen(marker, "wb"))
        std::fclose(f);
}

void scan_tier_cache_dirs(const char* tier, int rank)
{
    char dir[OVERLAY_CACHE_PATH_BYTES];
    if (!overlay_cache_version_dir(dir, sizeof dir, s_cache_dir, s_game_id, tier, s_config_hash))
        return;
    // The empty suffix is the version folder itself.
    for (const char* sub : {"", "/seg-kuseg", "/seg-kseg1"}) {
        const std::string folder = std::string(dir) + sub;
        // Indexing comes first because the preflight removes rejected modules from the index; in
        // the other order they would be added after their rejection.
        scan_one_cache_dir(folder.c_str(), rank);
        abi_preflight_sweep(folder.c_str());
    }
}

void warn_on_cgtag_mismatch(const char* tier)
{
    char dir[OVERLAY_CACHE_PATH_BYTES];
    if (!tier || !overlay_cache_version_dir(dir, sizeof dir, s_cache_dir, s_game_id, tier, s_config_hash))
        return;
    // Cuts the path in two in place: "a/b/cg1" leaves "a/b" in dir and "cg1" in own, so the parent
    // can be listed and this build's folder skipped.
    char* own = std::strrchr(dir, '/');
    *own++ = '\0';
    OtherTags tags{dir, tier, own};
    plat_dir_each_subdir(dir, note_other_tag, &tags);
}

int scan_cache_dir(void)
{
    scan_tier_cache_dirs("gcc", OVERLAY_TIER_GCC);
    scan_tier_cache_dirs("tcc", OVERLAY_TIER_TCC);
    const int n = overlay_cache_index_count();
    // Runs after both tiers, when the preflights have made their removals and the entries'
    // positions are settled; the lazy index below depends on those positions.
    for (int i = 0; i < n; ++i) {
        OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        e.bios_resident = cache_path_is_bios_resident(e.path);
    }
    build_lazy_index();
    // Any indexed module, from either tier, keeps the mismatch search from running.
    if (overlay_cache_index_count() == 0) {
        warn_on_cgtag_mismatch("gcc");
        warn_on_cgtag_mismatch("tcc");
    }
    if (psx_switch_on("PSX_OVERLAY_CACHE_INVENTORY"))
        print_inventory();
    return 0;
}
