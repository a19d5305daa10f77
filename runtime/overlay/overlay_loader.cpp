// The module loader (see overlay_loader.h). Every refusal leaves the module's code to the
// interpreter with a last message and deletes nothing; a module refused after it was
// opened is released at once, one that registered candidates stays for the process.
#include "runtime/overlay/overlay_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "platform/plat_dynlib.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_callbacks.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_image_warm.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_lookup.h"
#include "runtime/overlay/overlay_publish.h"
#include "runtime/overlay/overlay_scan.h"
#include "runtime/overlay/overlay_trust.h"

namespace {

// Loads overlay modules, checks them against their manifests and registers their functions as
// native candidates. overlay_loader_init scans the cache, preloads the resident modules, starts
// the image warm-up and then marks the loader active. A load enters through load_one_dll, which
// handles the path limit and the warm-up slot; load_module then tests manifest, room, trust, ABI
// and exports before it registers anything. The result is the number of candidates registered, -1
// for a duplicate or 0 when nothing was taken. Loaded paths, module count, pair table and
// generation are plain file state with no locking of their own.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr int k_func_name_chars = 13; // "func_" and eight hex digits

typedef u32 (*AbiFn)(void);
typedef u64 (*PairIdFn)(void);
typedef void (*InitFn)(const OverlayRuntimeCallbacks*);
typedef void (*FlushFn)(void);

// Identity of a module that registered completely, kept to recognise a second copy of it. The
// table owns entries, a malloc'd copy that only overlay_loader_reset_for_tests frees.
struct LoadedPair {
    u64 pair_id;
    OverlayManifestEntry* entries;
    int count;
    int tier;
    int provenance;
};

bool s_active;
bool s_frozen;
// Duplicates are listed too although their library was closed, so a path found here does not prove
// an open module.
std::vector<std::string> s_loaded_paths;
FlushFn s_dll_flush[OVERLAY_MODULE_OWNERS];
// Doubles as the next module index, so it rises only when a load registers candidates.
int s_ndlls;
LoadedPair s_loaded_pairs[OVERLAY_LOADED_PAIRS];
int s_nloaded_pairs;
// A running total over all loads; the load message prints this total, not the figure of one
// module.
u32 s_no_manifest;
u32 s_pair_aliases;
u32 s_lazy_loader_gen = 1;
bool s_capacity_dropped;
u64 s_load_total_us, s_load_last_us, s_load_max_us;

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

int cache_index_of(const char* path)
{
    for (int i = 0; i < overlay_cache_index_count(); ++i)
        if (overlay_cache_same_path(overlay_cache_index_entry(i)->path, path))
            return i;
    return -1;
}

// 2 when a path component is "gcc", else 1 for "tcc", else 0 (case ignored).
int tier_of_path(const char* path)
{
    int tier = 0;
    const char* p = path;
    while (*p) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t n = size_t(end - p);
        if (n == 3 && lower(p[0]) == 'g' && lower(p[1]) == 'c' && lower(p[2]) == 'c')
            return OVERLAY_TIER_GCC;
        // The walk goes on after tcc because a later gcc still wins: tcc/gcc/a.dll gives
        // OVERLAY_TIER_GCC.
        if (n == 3 && lower(p[0]) == 't' && lower(p[1]) == 'c' && lower(p[2]) == 'c')
            tier = OVERLAY_TIER_TCC;
        p = *end ? end + 1 : end;
    }
    return tier;
}

// The folder segment of a module path (its holding folder's name).
u32 folder_segment_of(const char* path)
{
    std::string folder(path);
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    return overlay_cache_folder_segment(folder.c_str());
}

// Range starts are compared as physical addresses, so 0x80010000 equals 0x00010000, while the
// entry itself must match in every bit. Order counts: the same two ranges swapped make a different
// entry.
bool same_entry(const OverlayManifestEntry& a, const OverlayManifestEntry& b)
{
    if (a.entry != b.entry || a.crc != b.crc || a.present != b.present || a.range_count != b.range_count)
        return false;
    for (int r = 0; r < a.range_count && r < OVERLAY_MANIFEST_MAX_RANGES; ++r)
        if ((a.range_start[r] & k_phys_mask) != (b.range_start[r] & k_phys_mask) || a.range_len[r] != b.range_len[r])
            return false;
    return true;
}

// Zero is skipped on wrap, so 0xFFFFFFFF is followed by 1 and no generation is ever 0.
void advance_generation()
{
    if (++s_lazy_loader_gen == 0)
        s_lazy_loader_gen = 1;
}

// What register_export needs and reports for one module. entries is borrowed from load_module;
// matched holds one flag per manifest entry and later decides whether the pair is recorded.
struct Exports {
    const OverlayManifestEntry* entries;
    int count;
    int module_index;
    int tier;
    int registered;
    int considered;
    std::vector<char> matched;
};

// Takes only names such as func_80010000 and looks the number up among the unmasked manifest
// entries. The first entry with that address decides; if it has no ranges, the export counts as
// having no manifest.
void register_export(void* user, const char* name, void* address)
{
    Exports& x = *static_cast<Exports*>(user);
    if (std::strncmp(name, "func_", 5) != 0 || std::strlen(name) != size_t(k_func_name_chars))
        return;
    u32 addr = 0;
    if (!parse_hex8(name + 5, &addr) || addr == 0)
        return;
    ++x.considered;
    for (int k = 0; k < x.count; ++k) {
        if (x.entries[k].entry != addr)
            continue;
        if (x.entries[k].range_count < 1)
            break;
        // Registered under the physical address, 0x80010000 as 0x00010000, although the match
        // above used the full one.
        const int ok = cand_register(addr & k_phys_mask, reinterpret_cast<OverlayNativeFn>(address), &x.entries[k],
                                     x.module_index, x.tier);
        x.registered += ok;
        x.matched[size_t(k)] = char(x.matched[size_t(k)] | ok);
        return;
    }
    ++s_no_manifest;
}

int collect_export(void* user, const char* name, void* address)
{
    if (std::strncmp(name, "func_", 5) == 0)
        static_cast<std::vector<std::pair<std::string, void*>>*>(user)->emplace_back(name, address);
    return 1;
}

// What load_one_dll finishes with: the module released unless it registered candidates.
int finish(void* lib, int result)
{
    // The -1 of a duplicate closes the library as well, because the candidates of the first copy
    // serve in its place.
    if (result <= 0)
        plat_dynlib_close(lib);
    return result;
}

} // namespace

// Returns the table index, or -1. A provenance of -1 never matches. The cheap fields are compared
// first, then the entries position by position, so the same entries in another order are not a
// duplicate.
int loaded_pair_find(int tier, int provenance, u64 pair_id, const OverlayManifestEntry* entries, int count)
{
    if (provenance == -1)
        return -1;
    for (int i = 0; i < s_nloaded_pairs; ++i) {
        const LoadedPair& p = s_loaded_pairs[i];
        if (p.tier != tier || p.provenance != provenance || p.pair_id != pair_id || p.count != count)
            continue;
        bool all = true;
        for (int k = 0; k < count && all; ++k)
            all = same_entry(p.entries[k], entries[k]);
        if (all)
            return i;
    }
    return -1;
}

// A full table or a failed malloc only loses the record: a later copy is then registered as a
// module of its own instead of becoming an alias.
void loaded_pair_commit(int tier, int provenance, u64 pair_id, const OverlayManifestEntry* entries, int count)
{
    if (provenance == -1 || !entries || count <= 0 || s_nloaded_pairs >= OVERLAY_LOADED_PAIRS ||
        loaded_pair_find(tier, provenance, pair_id, entries, count) >= 0)
        return;
    auto* copy = static_cast<OverlayManifestEntry*>(std::malloc(sizeof(OverlayManifestEntry) * size_t(count)));
    if (!copy)
        return;
    std::memcpy(copy, entries, sizeof(OverlayManifestEntry) * size_t(count));
    s_loaded_pairs[s_nloaded_pairs++] = {pair_id, copy, count, tier, provenance};
}

// Returns 1 when the entry is or already was suppressed, 0 when its need fits. With need 20 and 12
// slots free it suppresses the entry and adds 20 to the overflow count; a second call returns 1
// before counting or logging again.
int cache_entry_suppress_for_shortfall(int i, int need)
{
    OverlayCacheEntry* e = overlay_cache_index_entry(i);
    if (need < 1 || !e)
        return 0;
    if (e->suppressed)
        return 1;
    const int free_slots = overlay_cand_free();
    if (free_slots >= need)
        return 0;
    // The sweep over all slots runs once, as the flag then stays set. Other shortfalls give up
    // only the warm-up of their own module.
    if (free_slots == 0 && !s_capacity_dropped) {
        // The table will take no module any more: no warm-up is worth holding.
        for (int k = 0; k < CACHE_IDX_CAP; ++k) {
            overlay_image_warm_cancel(k);
            overlay_image_warm_release(k);
        }
        s_capacity_dropped = true;
    } else {
        overlay_image_warm_cancel(i);
        overlay_image_warm_release(i);
    }
    e->suppressed = 1;
    overlay_cand_add_overflow(u64(need));
    loader_log("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); native "
               "coverage is falling back to the interpreter",
               int(CAND_CAP), e->path, need, free_slots);
    return 1;
}

namespace {

// load_one_dll past the table-full test; ci is the module's cache index (-1: not indexed).
int load_module(const char* path, void* lib, int ci)
{
    OverlayCacheEntry* ce = overlay_cache_index_entry(ci);
    // The index already knows the tier; a module outside it has the tier read from its path.
    const int tier = ce ? ce->tier : tier_of_path(path);
    const u64 t0 = plat_mono_ns() / 1000;

    char manifest[OVERLAY_CACHE_PATH_BYTES + 8];
    int count = 0, has_pair = 0, provenance = 0;
    u64 pair_id = 0;
    u32 segment = 0;
    OverlayManifestEntry* entries = nullptr;
    if (overlay_module_sibling(path, ".ranges", manifest, sizeof manifest))
        entries = parse_manifest(manifest, &count, &pair_id, &has_pair, &provenance, &segment);
    else
        std::snprintf(manifest, sizeof manifest, "%s", path);
    if (!entries || count <= 0) {
        std::free(entries);
        loader_log("no/empty manifest %s — DLL left to interpreter", manifest);
        return finish(lib, 0);
    }
    const u32 folder_segment = folder_segment_of(path);
    // The manifest must name the segment of the folder that holds the module, so one placed under
    // another segment's folder is refused before load_module opens it.
    if (segment != folder_segment) {
        std::free(entries);
        loader_log("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter", manifest,
                   segment, folder_segment);
        return finish(lib, 0);
    }
    // Looked up before the room test, because a duplicate takes no new slots and must not be
    // suppressed for lack of them. A module without a pair id is never treated as a duplicate.
    const int duplicate = has_pair ? loaded_pair_find(tier, provenance, pair_id, entries, count) : -1;
    if (ce && duplicate < 0) {
        int need = count;
        if (overlay_cand_free() == 0) {
            if (ce->suppressed) {
                std::free(entries);
                return finish(lib, 0);
            }
            // With no slot left, the loss is counted from the entries the index holds. The floor
            // of 1 matters, since a need below 1 suppresses nothing.
            need = ce->indexed_count > 0 ? ce->indexed_count : std::max(1, ce->manifest_count);
        }
        if (cache_entry_suppress_for_shortfall(ci, need)) {
            std::free(entries);
            return finish(lib, 0);
        }
    }

    int result = 0;
    // Every return from here on goes through done, which frees entries, so neither entries nor x
    // may be used afterwards. The capture is by reference, so a library opened further down is the
    // one finish closes. Refusals above this point are not timed.
    auto done = [&](int r) {
        const u64 us = plat_mono_ns() / 1000 - t0;
        s_load_total_us += us;
        s_load_last_us = us;
        s_load_max_us = std::max(s_load_max_us, us);
        std::free(entries);
        // A duplicate, r = -1, records its path and moves the generation but takes no module
        // index; r = 0 changes none of the three.
        if (r != 0) {
            advance_generation();
            s_loaded_paths.emplace_back(path);
            if (r > 0)
                ++s_ndlls;
        }
        return finish(lib, r);
    };
    if (!lib) {
        // Trust has to be settled here, because the checks that follow need the library open and
        // by then its constructors have run.
        if (!overlay_module_trusted(path, overlay_scan_root()))
            return done(0);
        std::string error;
        lib = plat_dynlib_open(path, &error);
        if (!lib) {
            loader_log("LoadLibrary(%s) failed: %s", path, error.c_str());
            return done(0);
        }
    }
    const auto abi = reinterpret_cast<AbiFn>(plat_dynlib_symbol(lib, "overlay_abi"));
    // A module without overlay_abi is given 0, which then goes through the same comparison.
    const u32 module_abi = abi ? abi() : 0;
    if (module_abi != OVERLAY_MODULE_ABI) {
        loader_log("ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X — rejecting without pathname deletion", path,
                   module_abi, unsigned(OVERLAY_MODULE_ABI));
        return done(0);
    }
    const auto pair_fn = reinterpret_cast<PairIdFn>(plat_dynlib_symbol(lib, "overlay_pair_id"));
    // Module and manifest must first agree on whether there is a pair id at all, then on its
    // value. An id on one side only is refused just like two different ids.
    if (bool(pair_fn) != bool(has_pair) || (pair_fn && pair_fn() != pair_id)) {
        loader_log("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)",
                   path);
        return done(0);
    }
    const auto init = reinterpret_cast<InitFn>(plat_dynlib_symbol(lib, "overlay_init"));
    if (!init) {
        loader_log("no overlay_init in %s", path);
        return done(0);
    }
    // Each manifest entry must be exported under its full address, 0x80010000 as func_80010000.
    // This runs before init and registration, so one missing name refuses the module with nothing
    // to undo.
    for (int k = 0; k < count; ++k) {
        char name[24];
        std::snprintf(name, sizeof name, "func_%08X", entries[k].entry);
        if (!plat_dynlib_symbol(lib, name)) {
            loader_log("manifest/export mismatch in %s: missing %s -- rejecting whole DLL", path, name);
            return done(0);
        }
    }
    const auto flush = reinterpret_cast<FlushFn>(plat_dynlib_symbol(lib, "overlay_flush_cycles"));
    if (!flush) {
        loader_log("no ABI-v11 cycle flush export in %s", path);
        return done(0);
    }
    // A duplicate gets here only after passing the same ABI, pair and export checks as a first
    // copy. done(-1) then closes it.
    if (duplicate >= 0) {
        ++s_pair_aliases;
        loader_log("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
        return done(-1);
    }
    // Not claimed yet: s_ndlls rises in done, and only if something was registered.
    const int module_index = s_ndlls;
    if (module_index >= OVERLAY_MODULE_OWNERS) {
        loader_log("overlay DLL owner table full for %s", path);
        return done(0);
    }
    // Matters for modules outside the cache index, which skipped the earlier room test because
    // they have no entry to suppress.
    if (count > overlay_cand_free()) {
        overlay_cand_add_overflow(u64(count));
        loader_log("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); native "
                   "coverage is falling back to the interpreter",
                   int(CAND_CAP), path, count);
        return done(0);
    }
    // The exports come from the dynamic symbol table; a module without one exports nothing.
    std::vector<std::pair<std::string, void*>> exported;
    // Collected before init is called, so a module whose exports cannot be listed is refused
    // without its init having run.
    if (!plat_dynlib_each_export(lib, collect_export, &exported)) {
        loader_log("no export dir in %s", path);
        return done(0);
    }
    Exports x{entries, count, module_index, tier, 0, 0, std::vector<char>(size_t(count), 0)};
    const u64 overflow_before = overlay_cand_overflow();
    // The callbacks go in before the first candidate points into the module, so no registered
    // function can be reached ahead of init.
    init(overlay_loader_callbacks());
    s_dll_flush[module_index] = flush;
    for (const auto& [name, address] : exported)
        register_export(&x, name.c_str(), address);
    // Only a pair with every entry registered becomes the one that later copies fold onto. Had 9
    // of 10 registered, a later copy turned into an alias would leave the tenth without native
    // code.
    if (has_pair && std::all_of(x.matched.begin(), x.matched.end(), [](char m) { return m != 0; }))
        loaded_pair_commit(tier, provenance, pair_id, entries, count);
    const u64 dropped = overlay_cand_overflow() - overflow_before;
    if (dropped == 0)
        loader_log("loaded %s -> %d candidates (%u no-manifest)", path, x.registered, s_no_manifest);
    else
        loader_log("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is "
                   "falling back to the interpreter. Raise CAND_CAP.",
                   int(CAND_CAP), path, x.registered, static_cast<unsigned long long>(dropped));
    // done(0) is about to close the library, so the flush pointer into it must go first. The
    // module index was not claimed and the next load uses it again.
    if (x.registered == 0)
        s_dll_flush[module_index] = nullptr;
    result = x.registered;
    return done(result);
}

} // namespace

// Takes over lib: it is closed on every result but a positive one, also when the path is null or
// the path table is full. With lib null, load_module opens the path itself.
int load_one_dll(const char* path, void* lib)
{
    if (!path)
        return finish(lib, 0);
    if (s_loaded_paths.size() >= MAX_LOADED_DLLS) {
        loader_log("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
                   int(MAX_LOADED_DLLS), path);
        return finish(lib, 0);
    }
    // This load goes ahead of the warm-up; a warm image is let go once the load holds its own.
    const int ci = cache_index_of(path);
    // For a path outside the index ci is -1 and both warm-up calls do nothing. Releasing only
    // after the load keeps a held image mapped while load_module opens it again.
    overlay_image_warm_cancel(ci);
    const int result = load_module(path, lib, ci);
    overlay_image_warm_release(ci);
    return result;
}

void load_bios_resident_shards(void)
{
    int modules = 0, candidates = 0;
    for (int i = 0; i < overlay_cache_index_count(); ++i) {
        const OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        // A manifest that was only partly indexed, say 5 of 6 entries, is passed over, as are
        // suppressed and already loaded modules.
        if (!e.bios_resident || e.manifest_count < 1 || e.manifest_count != e.indexed_count || e.suppressed ||
            overlay_loader_is_loaded_path(e.path))
            continue;
        const std::string path = e.path; // a load may rescan nothing, but keep our own copy
        const int n = load_one_dll(path.c_str(), nullptr);
        // A duplicate returns -1 and counts towards neither total.
        if (n > 0) {
            ++modules;
            candidates += n;
        }
    }
    if (modules > 0)
        loader_log("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", modules, candidates);
}

// The order matters. The scan uses the configured root, and the preload walks the index the scan
// built. The warm-up starts after the preload, which may set s_capacity_dropped and so call it
// off. s_active comes last: until then overlay_loader_rescan returns at once and
// overlay_loader_is_candidate answers 0.
void overlay_loader_init(const char* cache_root, const char* game_id, u32 config_hash)
{
    overlay_scan_configure(cache_root, game_id, config_hash);
    overlay_publish_forget_root();
    ds_init(overlay_scan_root(), overlay_scan_game_id());
    overlay_loader_callbacks();
    scan_cache_dir();
    overlay_cand_mark_exact_entries();
    load_bios_resident_shards();
    overlay_image_warm_start(s_capacity_dropped);
    overlay_loader_apply_switches();
    s_active = true;
}

int overlay_loader_active(void) { return s_active; }

void overlay_loader_rescan(void)
{
    if (!s_active || s_frozen || psx_netplay_is_resimulating())
        return;
    scan_cache_dir();
    // The scan rebuilds the lazy index, which clears the exact-entry bitmap, so marking has to
    // follow it; bits set earlier would be lost.
    overlay_cand_mark_exact_entries();
    load_bios_resident_shards();
    // Modules found by the scan may serve addresses that had none before, so earlier lookup
    // results are dropped, with the same two steps as overlay_loader_clear_lazy_miss.
    overlay_lookup_forget_regions();
    advance_generation();
}

void overlay_loader_resync_validation_after_restore(void) { overlay_cand_resync_after_restore(); }

// Within this file the freeze stops only overlay_loader_rescan. load_one_dll does not test it, so
// code that loads modules has to ask overlay_loader_load_frozen first.
int overlay_loader_set_load_freeze(int on)
{
    s_frozen = on != 0;
    return s_frozen;
}

int overlay_loader_load_frozen(void) { return s_frozen; }

void overlay_loader_clear_lazy_miss(void)
{
    overlay_lookup_forget_regions();
    advance_generation();
}

int overlay_loader_registered_count(void) { return overlay_cand_valid_count(); }
int overlay_loader_module_count(void) { return s_ndlls; }

int overlay_loader_is_loaded_path(const char* path)
{
    for (const std::string& p : s_loaded_paths)
        if (overlay_cache_same_path(p.c_str(), path))
            return 1;
    return 0;
}

u32 overlay_loader_no_manifest_count(void) { return s_no_manifest; }
u32 overlay_loader_lazy_gen(void) { return s_lazy_loader_gen; }
int overlay_loader_loaded_path_count(void) { return int(s_loaded_paths.size()); }

// Null for an index out of range and for a slot whose module registered nothing, so test the
// result before calling it.
void (*overlay_loader_module_flush(int module_index))(void)
{
    return module_index >= 0 && module_index < OVERLAY_MODULE_OWNERS ? s_dll_flush[module_index] : nullptr;
}

// Times are in microseconds. Mind the order: the longest load comes before the last one. A null
// pointer skips that value.
void overlay_loader_get_load_timing(u64* total_us, u64* longest_us, u64* last_us)
{
    if (total_us)
        *total_us = s_load_total_us;
    if (longest_us)
        *longest_us = s_load_max_us;
    if (last_us)
        *last_us = s_load_last_us;
}

int overlay_loader_has_cached_crc(u32 region, u32 name_key)
{
    for (int i = 0; i < overlay_cache_index_count(); ++i) {
        const OverlayCacheEntry& e = *overlay_cache_index_entry(i);
        // Requiring all entries to be indexed, and at least one, keeps the walk below honest: an
        // empty chain would leave all true and report a match with nothing compared, and a partial
        // one would vouch for entries it never saw.
        if (e.region != region || e.name_key != name_key || !e.manifest_ok || e.load_failed ||
            e.manifest_count < 1 || e.indexed_count != e.manifest_count)
            continue;
        bool all = true;
        for (int li = overlay_lazy_first_of_module(i); li >= 0 && all;) {
            const OverlayLazyEntry& le = *overlay_lazy_entry(li);
            // Compares with RAM as it is now, so the answer can change from call to call; nothing
            // is loaded here.
            all = overlay_entry_matches_ram(&le.man);
            li = le.next_same_module;
        }
        if (all)
            return 1;
    }
    return 0;
}

void overlay_loader_check_cache(u32, u32, const u8*) {}
u32 overlay_loader_pair_aliases(void) { return s_pair_aliases; }

// Expects a physical address; one with segment bits set lies outside the bitmap's window and gives
// 0.
int overlay_loader_is_candidate(u32 phys) { return s_active && overlay_exact_entry_test(phys); }

// Clears only this file's records. Open libraries stay open, registered candidates are not
// touched, and the generation keeps its value instead of going back to 1.
void overlay_loader_reset_for_tests(void)
{
    s_active = false;
    s_loaded_paths.clear();
    for (int i = 0; i < s_nloaded_pairs; ++i)
        std::free(s_loaded_pairs[i].entries);
    s_nloaded_pairs = 0;
    std::fill(std::begin(s_dll_flush), std::end(s_dll_flush), nullptr);
    s_ndlls = 0;
    s_no_manifest = 0;
    s_pair_aliases = 0;
    s_capacity_dropped = false;
    s_frozen = false;
    s_load_total_us = s_load_last_us = s_load_max_us = 0;
}
