// The VRAM section of machine snapshots and the mirror of raw ones. A raw snapshot taken
// while the GPU tracks changed VRAM rows copies only those rows into a 1 MiB mirror of VRAM
// as of the last raw save or load, and stores the mirror; every other snapshot reads the
// whole VRAM through the renderer front end, so the active renderer's picture is the one
// stored. The rollback driver resets the mirror when a match starts and ends.
#include <cstdio>
#include <cstdlib>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/snapshot/boot_state_internal.h"

namespace {

constexpr u32 k_rows = 512;
constexpr u32 k_row_bytes = 2048;

alignas(64) u16 s_vram_mirror[1024 * 512];
u8 s_vram_mirror_valid;
u32 s_last_vram_dirty_rows = k_rows;
int s_last_vram_incremental;

void read_back_all(void) { gr_vram_transfer_out(0, 0, 1024, 512, s_vram_mirror); }

void mark_full_copy(void)
{
    s_vram_mirror_valid = 1;
    s_last_vram_dirty_rows = k_rows;
    s_last_vram_incremental = 0;
}

void copy_all_from(const u16* vram)
{
    if (vram)
        std::memcpy(s_vram_mirror, vram, BOOT_STATE_VRAM_BYTES);
    else
        read_back_all();
    mark_full_copy();
}

// The mirror checked against a full read-back; a stale mirror is replaced by the read-back.
void verify_mirror(void)
{
    static u16 s_check[1024 * 512];
    gr_vram_transfer_out(0, 0, 1024, 512, s_check);
    if (std::memcmp(s_check, s_vram_mirror, BOOT_STATE_VRAM_BYTES) == 0)
        return;
    std::fprintf(stderr, "corvane: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d \u2014 forcing full mirror\n",
                 s_last_vram_dirty_rows, s_last_vram_incremental);
    std::fflush(stderr);
    std::memcpy(s_vram_mirror, s_check, BOOT_STATE_VRAM_BYTES);
    mark_full_copy();
}

} // namespace

void sync_vram_mirror_for_save(void)
{
    const u16* vram = gpu_get_vram();
    if (!gpu_vram_dirty_tracking()) {
        copy_all_from(vram);
        return;
    }
    s_last_vram_dirty_rows = gpu_vram_dirty_row_count();
    if (!vram) {
        copy_all_from(nullptr);
    } else if (s_last_vram_dirty_rows < k_rows && s_vram_mirror_valid) {
        const u64* mask = gpu_vram_dirty_mask();
        for (u32 word = 0; word < k_rows / 64; word++)
            for (u64 bits = mask[word]; bits; bits &= bits - 1) {
                const u32 row = word * 64 + u32(__builtin_ctzll(bits));
                std::memcpy(s_vram_mirror + row * 1024, vram + row * 1024, k_row_bytes);
            }
        s_last_vram_incremental = 1;
    } else {
        const u32 rows = s_last_vram_dirty_rows;
        copy_all_from(vram);
        s_last_vram_dirty_rows = rows;
    }
    if (gpu_vram_dirty_verify_enabled())
        verify_mirror();
    gpu_vram_dirty_clear();
}

int write_vram_section_full(BootStateSink* sink)
{
    u16* buffer = static_cast<u16*>(std::malloc(BOOT_STATE_VRAM_BYTES));
    if (!buffer)
        return 0;
    gr_vram_transfer_out(0, 0, 1024, 512, buffer);
    s_last_vram_dirty_rows = k_rows;
    s_last_vram_incremental = 0;
    const int ok = write_section(sink, BOOT_STATE_VRAM, buffer, BOOT_STATE_VRAM_BYTES);
    std::free(buffer);
    return ok;
}

int boot_state_write_vram_section(BootStateSink* sink)
{
    if (!sink->raw || !gpu_vram_dirty_tracking())
        return write_vram_section_full(sink);
    sync_vram_mirror_for_save();
    return write_section(sink, BOOT_STATE_VRAM, s_vram_mirror, BOOT_STATE_VRAM_BYTES);
}

void boot_state_vram_apply(const u8* data)
{
    // Through the mirror: the section may sit at any byte offset of the snapshot, and the
    // renderer takes whole 16-bit pixels.
    std::memcpy(s_vram_mirror, data, BOOT_STATE_VRAM_BYTES);
    gr_vram_transfer_in(0, 0, 1024, 512, s_vram_mirror);
    if (gpu_vram_dirty_tracking()) {
        s_vram_mirror_valid = 1;
        gpu_vram_dirty_clear();
    } else {
        s_vram_mirror_valid = 0;
    }
}

u32 boot_state_last_vram_dirty_rows(void) { return s_last_vram_dirty_rows; }
int boot_state_last_vram_incremental(void) { return s_last_vram_incremental; }

void boot_state_vram_mirror_reset(void)
{
    s_vram_mirror_valid = 0;
    s_last_vram_dirty_rows = k_rows;
    s_last_vram_incremental = 0;
}
