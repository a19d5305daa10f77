// The snapshot writer: brings the machine to one instant, then emits the header and every
// section in the container's fixed order into a sink (a file or a growing heap buffer), and
// the save entry points built on it: to a buffer (compressed or raw), to a file published
// whole, and the one-shot capture at game start. Device payloads go through a temporary
// buffer of the device's own size; RAM, SPU RAM and the mirror are written where they lie.
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

#include "platform/plat_file.h"
#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/boot_state_internal.h"

namespace {

// Starting size when a sink has no buffer yet. Capacity doubles from here, so a first append of
// 300 KiB allocates 512 KiB.
constexpr u64 k_first_memory_capacity = 256u << 10;
constexpr size_t k_buffer_capacity = 2u << 20;
// 12 MiB, since a raw save holds RAM and VRAM unpacked. Like the capacity above it is a starting
// size and not a limit: sink_append doubles past it when needed.
constexpr size_t k_raw_buffer_capacity = 0xC00000;

// Returns 1 when all the bytes were taken, 0 otherwise. A failed append leaves a memory sink's old
// block and size valid, so the caller can still free it.
int sink_append(BootStateSink* sink, const void* data, u64 length)
{
    // Empty payloads succeed here, before memcpy, which must not be given a null pointer even for
    // zero bytes.
    if (length == 0)
        return 1;
    // A short write counts as failure. File sinks never touch data, size or capacity.
    if (sink->file)
        return std::fwrite(data, 1, size_t(length), sink->file) == length;
    // Compared by subtraction because size + length could wrap around and look small enough to
    // fit.
    if (sink->size > ~u64(0) - length)
        return 0;
    const u64 need = sink->size + length;
    if (need > sink->capacity) {
        u64 capacity = sink->capacity ? sink->capacity * 2 : k_first_memory_capacity;
        while (capacity < need) {
            // Stops before a doubling that would overflow, which would otherwise shrink capacity
            // and keep the loop from ending properly.
            if (capacity > ~u64(0) / 2)
                return 0;
            capacity *= 2;
        }
        if (capacity > SIZE_MAX)
            return 0;
        // The result goes to a separate pointer: when realloc fails the old block is still
        // allocated, and sink->data must keep pointing to it so that fail_sink can free it.
        u8* grown = static_cast<u8*>(std::realloc(sink->data, size_t(capacity)));
        if (!grown)
            return 0;
        sink->data = grown;
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, data, size_t(length));
    sink->size = need;
    return 1;
}

// A device's payload through a temporary buffer of its stated size (at least one byte).
int write_device(BootStateSink* sink, u32 id, u32 size, void (*produce)(u8*))
{
    // malloc(0) may return null, which the next test would take for lack of memory, so an empty
    // record still asks for one byte.
    u8* buffer = static_cast<u8*>(std::malloc(size ? size : 1));
    if (!buffer)
        return 0;
    produce(buffer);
    const int ok = write_section(sink, id, buffer, size);
    std::free(buffer);
    return ok;
}

// LZCR is stored as the count of LZCS's leading bits equal to its sign bit, whatever the
// register file holds.
int write_cpu_section(BootStateSink* sink, const CPUState* cpu)
{
    u8 record[BOOT_STATE_CPU_RECORD_BYTES];
    // Copies the leading bytes of CPUState as they lie in memory, so the order of its fields is
    // part of the stored format. Later changes go to this copy, never to the live CPU.
    std::memcpy(record, cpu, sizeof record);
    const u32 lzcs = cpu->gte_data[30];
    // Inverting a negative value turns its leading ones into leading zeros, so one count serves
    // both signs: 0xFFFF0000 becomes 0x0000FFFF and gives 16.
    const u32 same_as_sign = (lzcs & 0x80000000u) ? ~lzcs : lzcs;
    // __builtin_clz is undefined for 0, which is what both 0 and 0xFFFFFFFF arrive as; all 32 bits
    // match the sign in those cases.
    const u32 lzcr = same_as_sign ? u32(__builtin_clz(same_as_sign)) : 32;
    boot_state_put32(record + offsetof(CPUState, gte_data) + 31 * 4, lzcr);
    return write_section(sink, BOOT_STATE_CPU, record, sizeof record);
}

// Deadlines are stored as distances from the current clock, and one already passed becomes 0. At
// clock 1000, a deadline of 1012 is stored as 12 and one of 990 as 0.
u32 cycles_until(u64 when) { return when > psx_cycle_count ? u32(when - psx_cycle_count) : 0; }

int write_cpu_timing_section(BootStateSink* sink, const CPUState* cpu)
{
    u8 record[BOOT_STATE_CPU_TIMING_BYTES];
    boot_state_put32(record, cycles_until(cpu->gte_ready));
    boot_state_put32(record + 4, cycles_until(cpu->muldiv_ready));
    // Record layout: two distances in bytes 0 to 7, the credits in 8 to 39, four single-byte
    // fields in 40 to 43 and the latency in 44 to 47.
    std::memcpy(record + 8, cpu->load_credits, 32);
    record[40] = cpu->load_sink;
    record[41] = cpu->load_active;
    record[42] = cpu->load_last;
    record[43] = cpu->load_pending;
    boot_state_put32(record + 44, cpu->load_latency);
    return write_section_raw(sink, BOOT_STATE_CPU_TIMING, 0, record, sizeof record);
}

int write_dirty_ram_section(BootStateSink* sink)
{
    const u32 count = dirty_ram_get_bitmap_word_count();
    u8 words[4 * 256];
    // A bitmap larger than the fixed buffer fails the whole save; writing only part of it would
    // lose changed pages without a sign.
    if (count > 256)
        return 0;
    for (u32 i = 0; i < count; i++)
        boot_state_put32(words + 4 * i, dirty_ram_get_bitmap_word(i));
    return write_section(sink, BOOT_STATE_DIRTY_RAM, words, 4ull * count);
}

int write_u32_raw(BootStateSink* sink, u32 id, u32 value)
{
    u8 bytes[4];
    boot_state_put32(bytes, value);
    return write_section_raw(sink, id, 0, bytes, 4);
}

int write_clock_section(BootStateSink* sink)
{
    psx_cyc_batch_flush(); // the stored clock includes the batched charge
    u8 bytes[8];
    boot_state_put64(bytes, psx_cycle_count);
    return write_section_raw(sink, BOOT_STATE_CLOCK, 0, bytes, 8);
}

int write_irq_section(BootStateSink* sink)
{
    // The callee is not told the buffer's length, so this size has to match what
    // interrupts_snapshot_write produces.
    u8 bytes[12];
    interrupts_snapshot_write(bytes);
    return write_section_raw(sink, BOOT_STATE_IRQ, 0, bytes, sizeof bytes);
}

int write_cycle_scale_section(BootStateSink* sink)
{
    u32 state[3];
    psx_guest_cycle_scale_snapshot(state);
    u8 bytes[BOOT_STATE_CYCLE_SCALE_BYTES];
    for (int i = 0; i < 3; i++)
        boot_state_put32(bytes + 4 * i, state[i]);
    return write_section_raw(sink, BOOT_STATE_CYCLE_SCALE, 0, bytes, sizeof bytes);
}

// Everything after the header, in the container's order; the first failing step ends it.
int write_sections(BootStateSink* sink, CPUState* cpu, u32 region_bytes, int scaled, const u8* blob, u32 blob_size)
{
    // An optional section is written as "not wanted, or written", so skipping it counts as
    // success. The three conditions used here must stay the same as those behind section_count in
    // boot_state_save_to, and a section added here must be counted there.
    return write_cpu_section(sink, cpu)
        && write_section(sink, BOOT_STATE_RAM, memory_get_ram_ptr(), memory_get_ram_bytes())
        && write_section(sink, BOOT_STATE_SCRATCHPAD, memory_get_scratchpad_ptr(), BOOT_STATE_SCRATCHPAD_BYTES)
        && (!region_bytes || write_device(sink, BOOT_STATE_MOD_MEMORY, region_bytes, psx_mod_memory_snapshot_write))
        && write_irq_section(sink)
        && write_timer_section(sink)
        && write_clock_section(sink)
        && write_device(sink, BOOT_STATE_GPU, gpu_snapshot_bytes(), gpu_snapshot_write)
        && boot_state_write_vram_section(sink)
        && write_device(sink, BOOT_STATE_SPU, spu_snapshot_bytes(), spu_snapshot_write)
        && write_section(sink, BOOT_STATE_SPU_RAM, spu_get_ram_ptr(), spu_get_ram_bytes())
        && write_device(sink, BOOT_STATE_CDROM, cdrom_snapshot_bytes(), cdrom_snapshot_write)
        && write_device(sink, BOOT_STATE_DMA, dma_snapshot_bytes(), dma_snapshot_write)
        && write_device(sink, BOOT_STATE_SIO, sio_snapshot_bytes(), sio_snapshot_write)
        && write_device(sink, BOOT_STATE_MDEC, mdec_snapshot_bytes(), mdec_snapshot_write)
        && write_section(sink, BOOT_STATE_ICACHE, g_psx_icache_tv, BOOT_STATE_ICACHE_BYTES)
        && write_dirty_ram_section(sink)
        && write_u32_raw(sink, BOOT_STATE_GAME_STARTED, fntrace_is_game_started() ? 1 : 0)
        && write_device(sink, BOOT_STATE_SPU_CD, spu_cd_snapshot_bytes(), spu_cd_snapshot_write)
        && write_cpu_timing_section(sink, cpu)
        && (!scaled || write_cycle_scale_section(sink))
        && (!blob_size || write_section(sink, BOOT_STATE_PLUGINS, blob, blob_size));
}

// On success the caller owns *out_data and releases it with free. On failure the outputs are null
// and 0, provided both pointers were given.
int save_buffer(CPUState* cpu, u32 bios_word, u32 entry_word, u8** out_data, size_t* out_size, u32 raw,
                size_t capacity)
{
    if (!out_data || !out_size)
        return 0;
    *out_data = nullptr;
    *out_size = 0;
    // Zeroing leaves file null, which is what marks this as a memory sink.
    BootStateSink sink {};
    sink.raw = raw;
    sink.data = static_cast<u8*>(std::malloc(capacity));
    if (!sink.data)
        return 0;
    sink.capacity = capacity;
    // No free is needed on this path: boot_state_save_to has already released the buffer through
    // fail_sink.
    if (!boot_state_save_to(&sink, cpu, bios_word, entry_word))
        return 0;
    *out_data = sink.data;
    *out_size = size_t(sink.size);
    return 1;
}

char s_capture_path[512];
u32 s_capture_checksum;
u32 s_capture_entry_pc;

} // namespace

// Writes the header (id, flag, 64-bit payload length) and then the payload as two appends. If the
// second fails the header stays in the sink, so a failed sink's content must be discarded.
int write_section_raw(BootStateSink* sink, u32 id, u32 compressed_flag, const void* data, u64 length)
{
    if (!sink || (length && !data))
        return 0;
    u8 head[BOOT_STATE_SECTION_HEADER_BYTES];
    boot_state_put32(head, id);
    boot_state_put32(head + 4, compressed_flag);
    boot_state_put64(head + 8, length);
    return sink_append(sink, head, sizeof head) && sink_append(sink, data, length);
}

int write_section(BootStateSink* sink, u32 id, const void* data, u64 length)
{
    if (!sink || (length && !data))
        return 0;
    // The upper limit comes from the 32-bit unpacked length stored in front of packed data. Raw
    // sinks and short payloads skip compression.
    if (sink->raw || length < BOOT_STATE_COMPRESS_MIN || length > 0xFFFFFFFFull)
        return write_section_raw(sink, id, 0, data, length);
    const uLong bound = compressBound(uLong(length));
    u8* packed = static_cast<u8*>(std::malloc(size_t(bound) + 4));
    uLongf packed_len = bound;
    // Failing to allocate or compress does not fail the save; the section is stored unpacked with
    // flag 0 instead. Level 1 is zlib's fastest.
    if (!packed
        || compress2(packed + 4, &packed_len, static_cast<const Bytef*>(data), uLong(length), 1) != Z_OK) {
        std::free(packed);
        return write_section_raw(sink, id, 0, data, length);
    }
    // The section header gives only the packed length, so the unpacked one goes in front of the
    // data. A 2 MiB payload packed to 700,000 bytes has a header length of 700,004 and a prefix of
    // 2,097,152.
    boot_state_put32(packed, u32(length));
    const int ok = write_section_raw(sink, id, 1, packed, u64(packed_len) + 4);
    std::free(packed);
    return ok;
}

int write_timer_section(BootStateSink* sink)
{
    u8 bytes[BOOT_STATE_TIMER_BYTES];
    timers_snapshot_write(bytes);
    return write_section_raw(sink, BOOT_STATE_TIMERS, 0, bytes, sizeof bytes);
}

namespace {

// Drops what a failed write left in a memory sink.
int fail_sink(BootStateSink* sink)
{
    // A file sink is left alone: the file, with whatever was already written to it, stays with the
    // code that opened it.
    if (!sink->file) {
        std::free(sink->data);
        sink->data = nullptr;
        sink->size = sink->capacity = 0;
    }
    return 0;
}

} // namespace

// Returns 1 with the whole snapshot in the sink. On 0 a memory sink has lost its buffer, even when
// nothing had been written yet, so callers must not use or free the old pointer.
int boot_state_save_to(BootStateSink* sink, CPUState* cpu, u32 bios_word, u32 entry_word)
{
    if (!sink)
        return 0;
    const BootStatePlugins& plugins = boot_state_plugins();
    if (!cpu || !plugins.ready())
        return fail_sink(sink);
    const u32 memory_cookie = psx_mod_memory_layout_cookie();
    const int ram_8mb = psx_ram_8mb_active();
    const u32 plugin_cookie = plugins.layout_cookie();
    // Read once and used for both the section count and the section itself, so the two cannot
    // disagree; scaled below works the same way.
    const u32 region_bytes = psx_mod_memory_snapshot_bytes();
    const int scaled = psx_guest_cycle_scale_config() != 1;

    // The order matters: the batched cycles go into the clock first, then the devices are serviced
    // up to that clock, then the SPU catches up. Servicing before the flush would leave devices
    // behind the stored time.
    psx_cyc_batch_flush();
    psx_devices_service_to_now();
    spu_catch_up();

    u8* blob = nullptr;
    u32 blob_size = 0;
    // Taken after the machine has settled, so plugin state belongs to the same instant as the
    // sections.
    if (!plugins.capture(&blob, &blob_size))
        return fail_sink(sink);
    // A size without data would make write_section refuse the null pointer and fail the save.
    if (!blob)
        blob_size = 0;

    BootStateHeader head {};
    head.magic = BOOT_STATE_MAGIC;
    // Version 10 is used only when a plugin section follows; without one the snapshot stays at 9.
    head.version = blob_size ? 10 : 9;
    head.bios_word = bios_word;
    head.entry_word = entry_word;
    head.codegen_hash = PSX_BIOS_MODULE_CODEGEN_HASH;
    head.abi_tag = BOOT_STATE_ABI_TAG;
    head.codegen_version = BOOT_STATE_CODEGEN_VERSION;
    // Nineteen sections are unconditional (18 and the 1 added separately). Mod memory, cycle scale
    // and plugins add one each, so the total runs from 19 to 22.
    head.section_count = 18 + (region_bytes ? 1 : 0) + 1 + (scaled ? 1 : 0) + (blob_size ? 1 : 0);
    head.layout_word = boot_state_layout_word(memory_cookie, plugin_cookie, ram_8mb);

    // Sinks are append-only, so the header goes out first with its count already final and is not
    // patched later.
    const int ok = sink_append(sink, &head, sizeof head) && write_sections(sink, cpu, region_bytes, scaled, blob, blob_size);
    std::free(blob);
    return ok ? 1 : fail_sink(sink);
}

int boot_state_save_buffer(CPUState* cpu, u32 bios_word, u32 entry_word, u8** out_data, size_t* out_size)
{
    return save_buffer(cpu, bios_word, entry_word, out_data, out_size, 0, k_buffer_capacity);
}

int boot_state_save_buffer_raw(CPUState* cpu, u32 bios_word, u32 entry_word, u8** out_data, size_t* out_size)
{
    return save_buffer(cpu, bios_word, entry_word, out_data, out_size, 1, k_raw_buffer_capacity);
}

// The snapshot is made in memory and published in one step (a temporary file in the same
// folder, flushed, renamed over the target), so a failed save never costs the file it was
// to replace.
int boot_state_save(CPUState* cpu, u32 bios_word, u32 entry_word, const char* path)
{
    if (!path || !*path || !boot_state_plugins().ready())
        return 0;
    u8* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer(cpu, bios_word, entry_word, &data, &size))
        return 0;
    const int ok = plat_file_write_atomic(path, data, size);
    std::free(data);
    return ok;
}

void boot_state_set_capture(const char* path, u32 bios_word, u32 entry_word)
{
    // A null or empty path disarms the capture, because the trigger tests only the first
    // character.
    std::snprintf(s_capture_path, sizeof s_capture_path, "%s", path ? path : "");
    s_capture_checksum = bios_word;
    s_capture_entry_pc = entry_word;
}

void boot_state_trigger_capture(CPUState* cpu)
{
    if (!s_capture_path[0])
        return;
    if (boot_state_plugins().ready())
        boot_state_save(cpu, s_capture_checksum, s_capture_entry_pc, s_capture_path);
    // Disarmed whether or not the save worked, so a failed capture is not tried again until
    // boot_state_set_capture is called.
    s_capture_path[0] = 0;
}
