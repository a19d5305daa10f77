// Preparing the ROM patch before Play (verify the image, read, apply, check the host's
// expected digest, publish "<image sha1>-<patch sha1><ext>" in the cache folder) and writing
// the add-on audio copy. The cache file is published through "<name>.tmp" renamed over the
// old copy in one step, so a failure at any step leaves the previous cache file whole. See
// launcher_model_patches.h.
#include "launcher/core/launcher_model_patches.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/core/launcher_checksums.h"
#include "launcher/core/launcher_model_util.h"
#include "launcher/core/launcher_rom_patch.h"
#include "platform/plat_file.h"

namespace {

// The two buffers of one preparation, freed on every path.
struct Buffers {
    // Each pointer is either null or malloc memory, so the destructor may free all three even when
    // a read or the patch step failed early.
    uint8_t* image = nullptr;
    uint8_t* patch = nullptr;
    uint8_t* out = nullptr;
    size_t image_length = 0, patch_length = 0, out_length = 0;
    ~Buffers()
    {
        std::free(image);
        std::free(patch);
        std::free(out);
    }
};

// Returning 0 from here lets a caller leave with the reason stored by writing `return fail(...)`.
int fail(LauncherModel* m, const char* status)
{
    lm_copy_text(m->rom_patch_status, status);
    return 0;
}

std::string sha1_hex_of(const uint8_t* data, size_t length)
{
    // Twenty digest bytes become forty hex digits, and the 41st char is the terminator.
    uint8_t digest[20];
    char hex[41];
    skiffui_sha1_compute(data, length, digest);
    skiffui_sha1_hex(digest, hex);
    return hex;
}

// The digest text is needed as well as the verified state, because it becomes the first part of
// the cache file's name.
bool image_verified(const LauncherModel* m) { return launcher_model_rom_verified(m) && m->rom_sha1_hex[0]; }

} // namespace

// Choosing a path also switches the patch on, and storing an empty one switches it off.
void launcher_model_set_rom_patch(LauncherModel* m, const char* path)
{
    if (!m || !m->has_rom_patch)
        return;
    SkiffLauncherCSettings& s = m->settings;
    lm_copy_text(s.rom_patch_path, path, 511);
    s.rom_patch_enabled = s.rom_patch_path[0] != 0;
    // A copy prepared earlier belongs to the previous patch, so its path, digest and status are
    // dropped until the next preparation.
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    m->rom_patch_status[0] = 0;
}

// Unlike the setter and the toggle, this does not ask for has_rom_patch, so a stored choice can be
// cleared even when the host offers no patching.
void launcher_model_clear_rom_patch(LauncherModel* m)
{
    if (!m)
        return;
    SkiffLauncherCSettings& s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.patched_source_path[0] = s.patched_sha1[0] = s.patched_crc32[0] = 0;
    m->patched_rom_path[0] = m->patched_rom_sha1[0] = m->rom_patch_status[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel* m)
{
    if (!m || !m->has_rom_patch)
        return;
    SkiffLauncherCSettings& s = m->settings;
    // Without a path the switch is forced to off rather than flipped, so it cannot end up on with
    // nothing to apply.
    if (!s.rom_patch_path[0]) {
        s.rom_patch_enabled = 0;
        lm_copy_text(m->rom_patch_status, "Select a patch file first.");
        return;
    }
    s.rom_patch_enabled = s.rom_patch_enabled == 0;
    // Flipping in either direction discards the prepared copy, and
    // launcher_model_prepare_rom_patch has to run again to fill these fields.
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
}

int launcher_model_prepare_rom_patch(LauncherModel* m)
{
    if (!m)
        return 0;
    SkiffLauncherCSettings& s = m->settings;
    // No patch in use counts as success: the chosen image itself is recorded as the source, with
    // empty digests, and nothing is read or written.
    if (!m->has_rom_patch || !s.rom_patch_enabled) {
        m->patched_rom_path[0] = m->patched_rom_sha1[0] = 0;
        lm_copy_text(s.patched_source_path, m->rom_path);
        s.patched_sha1[0] = s.patched_crc32[0] = 0;
        return 1;
    }
    if (!image_verified(m))
        return fail(m, "The source ROM must verify before applying a patch.");
    if (!s.rom_patch_path[0] || lm_empty(m->rom_patch_cache_dir))
        return fail(m, "Patch file or cache directory is unavailable.");
    // Declared before the first read so that every return below releases whatever has been loaded
    // by then.
    Buffers b;
    if (!lm_read_whole_file(m->rom_path, &b.image, &b.image_length) ||
        !lm_read_whole_file(s.rom_patch_path, &b.patch, &b.patch_length))
        return fail(m, "Could not read the source ROM or patch file.");
    if (!rom_patch_apply(b.image, b.image_length, b.patch, b.patch_length, &b.out, &b.out_length))
        return fail(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    const std::string patch_sha1 = sha1_hex_of(b.patch, b.patch_length);
    const std::string patched_sha1 = sha1_hex_of(b.out, b.out_length);
    // The host's value is compared with the digest of the patched result, not of the patch file.
    // When the host gives none, any result that applied is accepted.
    if (!lm_empty(m->rom_patch_sha1) && !lm_same_ignoring_case(m->rom_patch_sha1, patched_sha1.c_str()))
        return fail(m, "This executable was built for a different patch release.");
    // Always eight digits with leading zeros: 0x1a2b is stored as "00001a2b".
    std::snprintf(s.patched_crc32, sizeof s.patched_crc32, "%08x", skiffui_crc32_compute(b.out, b.out_length));

    const std::string dir = m->rom_patch_cache_dir;
    // back() needs a non-empty string, which the cache folder test above ensures. "cache" gets a
    // slash added, while "cache/" is used as it is.
    const char* separator = dir.back() == '/' || dir.back() == '\\' ? "" : "/";
    // With both digests in the name, another image or another patch leads to another file. The
    // extension comes from the source image, so roms/Game.sfc gives a copy ending in ".sfc".
    const std::string path = dir + separator + m->rom_sha1_hex + "-" + patch_sha1 + lm_path_extension(m->rom_path);
    const std::string tmp = path + ".tmp";
    // The longest accepted path has 511 characters, leaving one for the terminator in 512. Its
    // temporary name then has 515, within the second limit.
    if (path.size() >= 512 || tmp.size() >= 520)
        return fail(m, "The patched-ROM cache path is too long.");
    switch (plat_file_publish_via(path.c_str(), tmp.c_str(), b.out, b.out_length)) {
    case PLAT_PUBLISHED:
        break;
    case PLAT_PUBLISH_RENAME_FAILED:
        // A failed publish may leave the temporary file behind, so it is removed in both failure
        // cases; only the message differs.
        std::remove(tmp.c_str());
        return fail(m, "Could not publish the patched-ROM cache.");
    default:
        std::remove(tmp.c_str());
        return fail(m, "Could not write the patched-ROM cache.");
    }
    // The model names the copy only after it was published, so a failed run never points these
    // fields at a file that was not written.
    lm_copy_text(m->patched_rom_path, path.c_str());
    lm_copy_text(m->patched_rom_sha1, patched_sha1.c_str());
    // Records which image the stored digests were made from.
    lm_copy_text(s.patched_source_path, m->rom_path);
    lm_copy_text(s.patched_sha1, patched_sha1.c_str());
    lm_copy_text(m->rom_patch_status, "Patch prepared and checksum-verified.");
    return 1;
}

void launcher_model_apply_msu1_patch(LauncherModel* m)
{
    if (!m || !m->msu1_patch_offered || !m->rom_loaded || lm_empty(m->msu1_patch_path))
        return;
    // Neither the digest check nor the cache folder is involved here: the image is read as it
    // stands and the result goes beside it.
    Buffers b;
    if (!lm_read_whole_file(m->rom_path, &b.image, &b.image_length) ||
        !lm_read_whole_file(m->msu1_patch_path, &b.patch, &b.patch_length))
        return;
    // On failure msu1_patch_done stays as it was and the chosen image does not change.
    if (!ips_apply(b.image, b.image_length, b.patch, b.patch_length, &b.out, &b.out_length)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return;
    }
    // Must hold 600 chars, the size lm_msu1_target_path passes to snprintf.
    char target[600];
    lm_msu1_target_path(m->rom_path, target);
    const std::string tmp = std::string(target) + ".tmp";
    const PlatPublishResult r = plat_file_publish_via(target, tmp.c_str(), b.out, b.out_length);
    if (r != PLAT_PUBLISHED) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, r == PLAT_PUBLISH_WRITE_FAILED ? "launcher: short write to %s\n" : "launcher: cannot write %s\n",
                     target);
        return;
    }
    std::fprintf(stderr, "launcher: wrote the add-on audio patched ROM: %s\n", target);
    m->msu1_patch_done = true;
    // The new copy goes through the normal image selection, so it replaces the original as the
    // chosen image.
    launcher_model_set_rom(m, target);
}

void launcher_model_skip_msu1_patch(LauncherModel* m)
{
    if (!m || !m->msu1_patch_offered)
        return;
    // Withdrawing the offer makes a later launcher_model_apply_msu1_patch return at its first
    // test.
    m->msu1_patch_offered = false;
    m->msu1_patch_done = true;
}

int lm_read_whole_file(const char* path, uint8_t** out, size_t* out_length)
{
    if (lm_empty(path) || !out || !out_length)
        return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    // Stays -1 when seeking to the end fails, which the size test below treats as a failed read.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    uint8_t* data = nullptr;
    // The steps run left to right and stop at the first failure. An empty file still allocates one
    // byte, since malloc(0) may return null and would look like a failure.
    bool ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0 &&
              (data = (uint8_t*)std::malloc(size > 0 ? (size_t)size : 1)) != nullptr &&
              std::fread(data, 1, (size_t)size, f) == (size_t)size;
    std::fclose(f);
    if (!ok) {
        // data is still null if a step before malloc failed, and free accepts that. The outputs
        // are left untouched on failure.
        std::free(data);
        return 0;
    }
    *out = data;
    *out_length = (size_t)size;
    return 1;
}

const char* lm_path_extension(const char* path)
{
    // Searching only the last component keeps a dot in a folder name from counting: "a.b/game"
    // yields ".rom". The length limit includes the dot.
    const char* dot = std::strrchr(lm_last_component(path), '.');
    return dot && std::strlen(dot) < 13 ? dot : ".rom";
}

void lm_msu1_target_path(const char* image_path, char out[600])
{
    const char* path = image_path ? image_path : "";
    const char* name = lm_last_component(path);
    const char* dot = std::strrchr(name, '.');
    // For roms/Game.sfc the folder length is 5 and the stem length 4, giving "roms/" + "Game" +
    // ".msu1" + ".sfc". A name without a dot just gains ".msu1" at its end.
    const int folder = (int)(name - path);
    const int stem = dot ? (int)(dot - name) : (int)std::strlen(name);
    std::snprintf(out, 600, "%.*s%.*s.msu1%s", folder, path, stem, name, dot ? dot : "");
}
