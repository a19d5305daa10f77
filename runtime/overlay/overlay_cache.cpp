// The module cache tree's names and the cache index (see overlay_cache.h). The index is a
// plain array whose count is raised only after an entry is complete, so the publication
// check may read it from another thread while a scan appends.
#include "runtime/overlay/overlay_cache.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/plat_dir.h"
#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_manifest.h"

namespace {

constexpr u32 k_seg_kuseg = 0x00000000u;
constexpr u32 k_seg_kseg0 = 0x80000000u;
constexpr u32 k_seg_kseg1 = 0xA0000000u;
const char k_module_suffix[] = ".so";
const char k_resident_suffix[] = ".resident";
const char k_resident_text[] = "corvane bios resident shard v1";

OverlayCacheEntry s_cache_idx[CACHE_IDX_CAP];
int s_cache_idx_count;

bool ends_with(const char* s, const char* tail)
{
    const size_t n = std::strlen(s), t = std::strlen(tail);
    return n >= t && std::memcmp(s + n - t, tail, t) == 0;
}

bool same_ci(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct FolderScan {
    const char* folder;
    int tier;
    u32 segment;
};

int index_one_file(void* user, const char* name)
{
    const FolderScan& scan = *static_cast<const FolderScan*>(user);
    if (!std::strchr(name, '_') || !ends_with(name, k_module_suffix))
        return 1;
    u32 region = 0, key = 0;
    if (!psx_overlay_cache_name_parse(name, &region, &key))
        return 1;
    char path[OVERLAY_CACHE_PATH_BYTES];
    const int n = std::snprintf(path, sizeof path, "%s/%s", scan.folder, name);
    if (n < 0 || size_t(n) >= sizeof path)
        return 1;
    for (int i = 0; i < s_cache_idx_count; ++i)
        if (overlay_cache_same_path(s_cache_idx[i].path, path))
            return 1;
    if (s_cache_idx_count >= CACHE_IDX_CAP) {
        loader_log("*** CACHE INDEX FULL (%d): further DLLs in %s are being IGNORED — their regions will run "
                   "interpreted. Raise CACHE_IDX_CAP.",
                   int(CACHE_IDX_CAP), scan.folder);
        return 0;
    }
    OverlayCacheEntry& e = s_cache_idx[s_cache_idx_count];
    std::memset(&e, 0, sizeof e);
    e.region = region;
    e.name_key = key;
    e.segment = scan.segment;
    int64_t mtime = 0;
    if (plat_file_info(path, nullptr, &mtime))
        e.file_time = u64(mtime);
    e.tier = u8(scan.tier);
    e.loaded_list_stamp = -1;
    std::memcpy(e.path, path, size_t(n) + 1);
    e.bios_resident = cache_path_is_bios_resident(path);
    ++s_cache_idx_count;
    return 1;
}

} // namespace

int overlay_cache_version_dir(char* out, size_t cap, const char* root, const char* game_id, const char* tier,
                              u32 config_hash)
{
    if (!out || cap == 0)
        return 0;
    const int n = std::snprintf(out, cap, "%s/%s/%s/%s/cg%d_%08x_gc%08x_f%u", root, game_id, tier, OVERLAY_ARCH_ABI,
                                int(OVERLAY_CODEGEN_VERSION), PSX_BIOS_MODULE_CODEGEN_HASH, config_hash,
                                unsigned(OVERLAY_CODEGEN_FLAVOUR));
    if (n < 0 || size_t(n) >= cap) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

u32 overlay_cache_folder_segment(const char* folder)
{
    if (!folder)
        return k_seg_kseg0;
    size_t end = std::strlen(folder);
    while (end > 0 && (folder[end - 1] == '/' || folder[end - 1] == '\\'))
        --end;
    size_t start = end;
    while (start > 0 && folder[start - 1] != '/' && folder[start - 1] != '\\')
        --start;
    const char* name = folder + start;
    if (end - start != 9)
        return k_seg_kseg0;
    if (same_ci(name, "seg-kuseg", 9))
        return k_seg_kuseg;
    if (same_ci(name, "seg-kseg", 8))
        return name[8] == '1' ? k_seg_kseg1 : k_seg_kseg0;
    return k_seg_kseg0;
}

void scan_one_cache_dir(const char* folder, int tier)
{
    if (!folder)
        return;
    FolderScan scan{folder, tier, overlay_cache_folder_segment(folder)};
    plat_dir_each_file(folder, index_one_file, &scan);
}

int cache_path_is_bios_resident(const char* module_path)
{
    char marker[OVERLAY_CACHE_PATH_BYTES + sizeof k_resident_suffix];
    if (!overlay_module_sibling(module_path, k_resident_suffix, marker, sizeof marker))
        return 0;
    std::FILE* f = std::fopen(marker, "rb");
    if (!f)
        return 0;
    char text[256];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The marker is text; a NUL ends what is compared.
    return std::strstr(text, k_resident_text) ? 1 : 0;
}

int overlay_cache_same_path(const char* a, const char* b)
{
    const size_t n = std::strlen(a);
    if (std::strlen(b) != n)
        return 0;
    // From the end: paths of one folder differ in their names, so most compares stop at once.
    for (size_t i = n; i-- > 0;) {
        char x = char(std::tolower(static_cast<unsigned char>(a[i])));
        char y = char(std::tolower(static_cast<unsigned char>(b[i])));
        if (x == '\\')
            x = '/';
        if (y == '\\')
            y = '/';
        if (x != y)
            return 0;
    }
    return 1;
}

int overlay_cache_index_count(void) { return s_cache_idx_count; }

OverlayCacheEntry* overlay_cache_index_entry(int i)
{
    return i >= 0 && i < s_cache_idx_count ? &s_cache_idx[i] : nullptr;
}

void overlay_cache_index_remove(int i)
{
    if (i < 0 || i >= s_cache_idx_count)
        return;
    if (i != s_cache_idx_count - 1)
        s_cache_idx[i] = s_cache_idx[s_cache_idx_count - 1];
    --s_cache_idx_count;
}

void overlay_cache_index_clear(void) { s_cache_idx_count = 0; }
