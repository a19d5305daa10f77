// The files of a save-state slot: the ".pst" snapshot, its 128 x 96 thumbnail and the
// texture-residency blob beside it. Every file is published whole (temporary file, flush,
// rename), so a failed or interrupted write leaves the slot as it was; readers take whole
// files within their size bounds. The netplay session stores received saves here too.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "netplay/session/netplay.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_internal.h"
#include "runtime/snapshot/snapshot.h"

// Reads and writes the files that belong to one slot, with names from ss_slot_file and whole-file
// reads through ss_read_file, which hands back a malloc'd buffer the caller frees, or null and 0
// on failure. The size limit is tested before memory is taken, and an empty, shortened or growing
// file is refused. The three kinds of file fail separately: a missing thumbnail or residency file
// does not affect the snapshot. After a good save, poll_save captures the thumbnail and writes the
// residency; poll_load reads the residency back only after restoring from a slot file.
int ss_read_file(const char* path, size_t max, u8** out_data, size_t* out_len)
{
    *out_data = nullptr;
    *out_len = 0;
    u64 size = 0;
    if (!plat_file_info(path, &size, nullptr) || size == 0 || size > max)
        return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    u8* data = static_cast<u8*>(std::malloc(size_t(size)));
    const size_t got = data ? std::fread(data, 1, size_t(size), f) : 0;
    const int more = std::fgetc(f) != EOF; // grew while read: not a whole file of that size
    std::fclose(f);
    if (!data || got != size || more) {
        std::free(data);
        return 0;
    }
    *out_data = data;
    *out_len = size_t(size);
    return 1;
}

int savestate_slot_exists(int slot)
{
    char path[SAVESTATE_PATH_CAP];
    u64 size = 0;
    // An empty file counts as no save, the same rule as in savestate_slot_mtime and ss_read_file.
    return savestate_slot_path(slot, path, sizeof path) && plat_file_info(path, &size, nullptr) && size > 0;
}

int savestate_slot_mtime(int slot, std::time_t* out_time)
{
    char path[SAVESTATE_PATH_CAP];
    u64 size = 0;
    int64_t mtime = 0;
    // On failure *out_time keeps whatever the caller put there.
    if (!savestate_slot_path(slot, path, sizeof path) || !plat_file_info(path, &size, &mtime) || size == 0)
        return 0;
    if (out_time)
        *out_time = std::time_t(mtime);
    return 1;
}

int savestate_read_slot(int slot, u8** out_data, size_t* out_len)
{
    char path[SAVESTATE_PATH_CAP];
    if (!out_data || !out_len)
        return 0;
    *out_data = nullptr;
    *out_len = 0;
    return savestate_slot_path(slot, path, sizeof path) && ss_read_file(path, SAVESTATE_PST_MAX, out_data, out_len);
}

int savestate_write_slot(int slot, const u8* data, size_t len)
{
    if (!data || len == 0)
        return 0;
    char path[SAVESTATE_PATH_CAP];
    if (!savestate_slot_path(slot, path, sizeof path)) {
        std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n",
                     slot, g_ss_cfg.dir, g_ss_cfg.configured);
        return 0;
    }
    // Only a snapshot this machine would load, whole and with nothing after it, may replace
    // the user's slot.
    char why[160] = "";
    // Size comes first, so an oversized buffer is never parsed and why stays empty for it; the log
    // then prints "too large" instead.
    if (len > SAVESTATE_PST_MAX
        || !boot_state_check_snapshot(data, len, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, why, sizeof why)) {
        std::fprintf(stderr, "savestate: write_slot=%d refused (%zu bytes: %s)\n", slot, len,
                     len > SAVESTATE_PST_MAX ? "too large" : why);
        return 0;
    }
    // Only the host's synced save, received by this side as the guest of a running match,
    // may replace the user's slot.
    if (!psx_netplay_active() || !psx_netplay_is_guest()) {
        std::fprintf(stderr, "savestate: write_slot=%d refused (no match in which this side is the guest)\n", slot);
        return 0;
    }
    ensure_dir(g_ss_cfg.dir);
    if (!plat_file_write_atomic(path, data, len)) {
        // Saved at once, because the fprintf calls below may change errno before strerror uses it.
        const int e = errno;
        if (e == ENOSPC || e == EFBIG || e == EIO)
            std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", path, size_t(0), len,
                         std::strerror(e));
        else
            std::fprintf(stderr, "savestate: write_slot fopen('%s') failed: %s\n", path, std::strerror(e));
        return 0;
    }
    return 1;
}

int savestate_slot_compatible(int slot, char* why, size_t cap)
{
    // Lets a caller pass no buffer for the reason. On success the text is empty; otherwise it is
    // "not_configured", "missing" or the checker's own words.
    auto say = [&](const char* text) {
        if (why && cap)
            std::snprintf(why, cap, "%s", text);
    };
    if (!g_ss_cfg.configured) {
        say("not_configured");
        return 0;
    }
    u8* data = nullptr;
    size_t len = 0;
    if (!savestate_read_slot(slot, &data, &len)) {
        say("missing");
        return 0;
    }
    char reasons[256] = "";
    const int ok = boot_state_check_buffer(data, len, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, reasons, sizeof reasons);
    std::free(data);
    say(ok ? "" : reasons);
    return ok;
}

void savestate_sample_thumb(u32* out, u32 off)
{
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    // A size of 0 or less falls back to 320 x 240, so the scaling below still has a picture area
    // to map.
    const u32 w = info.width > 0 ? u32(info.width) : 320;
    const u32 h = info.height > 0 ? u32(info.height) : 240;
    // Nearest-neighbour picking with whole-number division: at 320 x 240, x = 127 takes column 317
    // and y = 95 takes row 237, so samples stay inside the picture. With the display disabled, the
    // colour in off is written exactly as passed, without forced alpha.
    for (u32 y = 0; y < SAVESTATE_THUMB_H; y++)
        for (u32 x = 0; x < SAVESTATE_THUMB_W; x++)
            out[y * SAVESTATE_THUMB_W + x] =
                info.disabled ? off : (gpu_display_pixel_argb(&info, x * w / SAVESTATE_THUMB_W, y * h / SAVESTATE_THUMB_H) | 0xFF000000u);
}

int savestate_capture_thumb(int slot)
{
    char path[SAVESTATE_PATH_CAP];
    if (!ss_slot_file(slot, ".thumb", path, sizeof path))
        return 0;
    // Three header words and 128 x 96 pixels make 12,291 words, or 49,164 bytes;
    // savestate_read_thumb demands exactly this size.
    std::vector<u32> file(3 + SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    file[0] = SAVESTATE_THUMB_MAGIC;
    file[1] = SAVESTATE_THUMB_W;
    file[2] = SAVESTATE_THUMB_H;
    // A disabled display is stored as opaque black.
    savestate_sample_thumb(file.data() + 3, 0xFF000000u);
    return plat_file_write_atomic(path, file.data(), file.size() * sizeof(u32));
}

int savestate_read_thumb(int slot, u32* pixels, int width, int height)
{
    char path[SAVESTATE_PATH_CAP];
    if (!pixels || width != SAVESTATE_THUMB_W || height != SAVESTATE_THUMB_H || !ss_slot_file(slot, ".thumb", path, sizeof path))
        return 0;
    const size_t want = (3 + SAVESTATE_THUMB_W * SAVESTATE_THUMB_H) * sizeof(u32);
    u8* data = nullptr;
    size_t len = 0;
    // The expected size doubles as the read limit, so a longer file is refused here and a shorter
    // one below.
    if (!ss_read_file(path, want, &data, &len))
        return 0;
    u32 head[3] = {0, 0, 0};
    // A short file leaves head at zero, so the header test fails and pixels is left untouched;
    // only a full match is copied.
    if (len == want)
        std::memcpy(head, data, sizeof head);
    const int ok = head[0] == SAVESTATE_THUMB_MAGIC && head[1] == SAVESTATE_THUMB_W && head[2] == SAVESTATE_THUMB_H;
    if (ok)
        std::memcpy(pixels, data + sizeof head, want - sizeof head);
    std::free(data);
    return ok;
}

int savestate_write_hd_residency(int slot)
{
    char path[SAVESTATE_PATH_CAP];
    if (!ss_slot_file(slot, ".hdres", path, sizeof path))
        return 0;
    void* blob = nullptr;
    size_t size = 0;
    if (!gpu_hd_textures_residency_save(&blob, &size) || !blob || size == 0) {
        // Nothing to store counts as success. The free also covers a blob returned along with a
        // failure or a size of 0.
        std::free(blob);
        std::remove(path); // an old slot's residency must not follow a new save
        return 1;
    }
    const int ok = plat_file_write_atomic(path, blob, size);
    std::free(blob);
    return ok;
}

// A missing file returns 0 silently and a rejected one logs; poll_load ignores the result, so the
// loaded state stands either way.
int savestate_read_hd_residency(int slot)
{
    char path[SAVESTATE_PATH_CAP];
    u8* blob = nullptr;
    size_t size = 0;
    if (!ss_slot_file(slot, ".hdres", path, sizeof path) || !ss_read_file(path, SAVESTATE_BLOB_MAX, &blob, &size))
        return 0;
    const int ok = gpu_hd_textures_residency_load(blob, size);
    std::free(blob);
    if (!ok)
        std::fprintf(stderr,
                     "savestate: slot %d HD texture residency not restored (different pack or VRAM); replacements "
                     "resume on new uploads\n",
                     slot);
    return ok;
}
