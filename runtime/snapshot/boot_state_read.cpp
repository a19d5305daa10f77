// The snapshot reader: the header check with its reject reasons, then two passes over the
// sections. Pass 1 parses, inflates and checks every section against its id's size rule and
// nothing is applied until all passed; pass 2 hands each payload to its owner in file order.
// Outside bytes (slot files, peers' blobs) cannot make it allocate without bound: a
// compressed section's announced length meets its id's size rule before it is inflated,
// unknown ids are skipped unread, a known id may appear once, and one load inflates at most
// 64 MiB. Also the whole-file load, and pass 1 alone for a snapshot about to be stored.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/boot_state_internal.h"

namespace {

constexpr u32 k_last_known_id = BOOT_STATE_PLUGINS;
constexpr u32 k_max_sections = 256;

struct Section {
    u32 id;
    const u8* data;
    u64 size;
    u8* owned; // the inflated payload, freed after the load
};

struct Sections {
    Section* list = nullptr;
    u32 count = 0;
    ~Sections()
    {
        for (u32 i = 0; i < count; i++)
            std::free(list[i].owned);
        std::free(list);
    }
};

bool known(u32 id) { return id >= 1 && id <= k_last_known_id; }

// The size rule as far as the length alone decides it: every length a section of this id
// can have on the running machine passes, so a compressed section is inflated only when it
// may be taken.
bool length_fits(u32 id, u64 size)
{
    switch (id) {
    case BOOT_STATE_CPU: return size == BOOT_STATE_CPU_RECORD_BYTES;
    case BOOT_STATE_RAM: return size == memory_get_ram_bytes();
    case BOOT_STATE_SCRATCHPAD: return size == BOOT_STATE_SCRATCHPAD_BYTES;
    case BOOT_STATE_IRQ: return size == 12 || size == 8;
    case BOOT_STATE_TIMERS: return size == BOOT_STATE_TIMER_BYTES;
    case BOOT_STATE_CPU_TIMING: return size == BOOT_STATE_CPU_TIMING_BYTES;
    case BOOT_STATE_CLOCK: return size == 8;
    case BOOT_STATE_GPU: return size <= 0xFFFFFFFFu && gpu_snapshot_size_ok(u32(size));
    case BOOT_STATE_VRAM: return size == BOOT_STATE_VRAM_BYTES;
    case BOOT_STATE_SPU: return size <= 0xFFFFFFFFu && spu_snapshot_len_ok(u32(size));
    case BOOT_STATE_SPU_RAM: return size == spu_get_ram_bytes();
    case BOOT_STATE_CDROM: return size <= 0xFFFFFFFFu && cdrom_snapshot_size_ok(u32(size));
    case BOOT_STATE_DMA: return size == dma_snapshot_bytes();
    case BOOT_STATE_SIO: return size <= sio_snapshot_bytes();
    case BOOT_STATE_DIRTY_RAM: return size % 4 == 0 && size <= 4ull * dirty_ram_get_bitmap_word_count();
    case BOOT_STATE_MDEC: return size >= MDEC_SNAPSHOT_HEADER_BYTES && size <= BOOT_STATE_MAX_BYTES;
    case BOOT_STATE_ICACHE: return size == BOOT_STATE_ICACHE_BYTES;
    case BOOT_STATE_MOD_MEMORY: return size == psx_mod_memory_snapshot_bytes();
    case BOOT_STATE_GAME_STARTED: return size == 4;
    case BOOT_STATE_CYCLE_SCALE: return size == BOOT_STATE_CYCLE_SCALE_BYTES;
    case BOOT_STATE_SPU_CD: return size != 0 && size % 4 == 0 && size <= BOOT_STATE_MAX_BYTES;
    case BOOT_STATE_PLUGINS: return size <= BOOT_STATE_PLUGIN_MAX_BYTES;
    default: return false;
    }
}

// The whole size rule of a known id, on the payload as it will be applied.
bool section_acceptable(const Section& s, u32 version)
{
    if (!length_fits(s.id, s.size))
        return false;
    const u32 size = u32(s.size);
    switch (s.id) {
    case BOOT_STATE_SIO: return sio_snapshot_validate(s.data, size);
    case BOOT_STATE_MDEC: return mdec_snapshot_validate(s.data, size);
    case BOOT_STATE_MOD_MEMORY: return psx_mod_memory_snapshot_validate(s.data, size);
    case BOOT_STATE_GAME_STARTED: return boot_state_get32(s.data) <= 1;
    case BOOT_STATE_PLUGINS: return version >= 10 && boot_state_plugins().validate(s.data, size);
    default: return true;
    }
}

// Pass 1 for one section at *at: parsed, inflated when flagged, checked. Unknown ids are
// kept unread (pass 2 skips them).
bool parse_section(const u8* data, size_t length, size_t* at, u32 version, u64* inflated, double* inflate_ms,
                   Section* out)
{
    if (length - *at < BOOT_STATE_SECTION_HEADER_BYTES)
        return false;
    const u8* head = data + *at;
    const u32 id = boot_state_get32(head);
    const u32 flag = boot_state_get32(head + 4);
    const u64 size = boot_state_get64(head + 8);
    *at += BOOT_STATE_SECTION_HEADER_BYTES;
    if (size > BOOT_STATE_MAX_BYTES || size > length - *at)
        return false;
    const u8* payload = data + *at;
    *at += size_t(size);
    *out = Section { id, payload, size, nullptr };
    if (flag > 1)
        return false;
    if (!known(id))
        return true;
    if (flag == 1) {
        if (size < 4)
            return false;
        const u32 raw = boot_state_get32(payload);
        if (raw == 0 || raw > BOOT_STATE_MAX_BYTES || !length_fits(id, raw) || *inflated + raw > BOOT_STATE_MAX_BYTES)
            return false;
        *inflated += raw;
        const double start = boot_state_mono_ms();
        out->owned = static_cast<u8*>(std::malloc(raw));
        uLongf got = raw;
        const int z = out->owned ? uncompress(out->owned, &got, payload + 4, uLong(size - 4)) : Z_MEM_ERROR;
        *inflate_ms += boot_state_mono_ms() - start;
        if (z != Z_OK || got != raw)
            return false;
        out->data = out->owned;
        out->size = raw;
    }
    return section_acceptable(*out, version);
}

void apply_cpu(const u8* data, CPUState* cpu)
{
    std::memcpy(cpu, data, BOOT_STATE_CPU_RECORD_BYTES);
    gte_canonicalize_cpu_state(cpu);
}

void apply_timers(const u8* data)
{
    u16 values[3], targets[3];
    u32 modes[3], states[3], fractions[3];
    for (int i = 0; i < 3; i++) {
        values[i] = u16(data[2 * i] | data[2 * i + 1] << 8);
        modes[i] = boot_state_get32(data + 6 + 4 * i);
        targets[i] = u16(data[18 + 2 * i] | data[19 + 2 * i] << 8);
        states[i] = boot_state_get32(data + 24 + 4 * i);
        fractions[i] = boot_state_get32(data + 36 + 4 * i);
    }
    timers_set_snapshot(values, modes, targets, states, fractions);
}

void apply_cpu_timing(const u8* data, CPUState* cpu)
{
    cpu->gte_ready = psx_cycle_count + boot_state_get32(data);
    cpu->muldiv_ready = psx_cycle_count + boot_state_get32(data + 4);
    std::memcpy(cpu->load_credits, data + 8, 32);
    cpu->load_sink = data[40];
    cpu->load_active = data[41];
    cpu->load_last = data[42];
    cpu->load_pending = data[43];
    cpu->load_latency = boot_state_get32(data + 44);
    g_boot_state_cpu_timing_restored = 1;
}

enum Bucket { BUCKET_RAM, BUCKET_VRAM, BUCKET_SPU_RAM, BUCKET_OTHER };

// Pass 2 for one section; false stops the load.
bool apply_section(const Section& s, CPUState* cpu)
{
    const u32 size = u32(s.size);
    switch (s.id) {
    case BOOT_STATE_CPU: apply_cpu(s.data, cpu); return true;
    case BOOT_STATE_RAM:
        std::memcpy(memory_get_ram_ptr(), s.data, size);
        psx_kernel_bless_note_range(0, size);
        return true;
    case BOOT_STATE_SCRATCHPAD: std::memcpy(memory_get_scratchpad_ptr(), s.data, size); return true;
    case BOOT_STATE_IRQ: return interrupts_snapshot_read(s.data, size);
    case BOOT_STATE_TIMERS: apply_timers(s.data); return true;
    case BOOT_STATE_CLOCK:
        psx_cycle_count = boot_state_get64(s.data);
        g_psx_gcs_frac = 0;
        return true;
    case BOOT_STATE_GPU: return gpu_snapshot_read(s.data, size);
    case BOOT_STATE_VRAM: boot_state_vram_apply(s.data); return true;
    case BOOT_STATE_SPU: return spu_snapshot_read(s.data, size);
    case BOOT_STATE_SPU_RAM: std::memcpy(spu_get_ram_ptr(), s.data, size); return true;
    case BOOT_STATE_CDROM: return cdrom_snapshot_read(s.data, size);
    case BOOT_STATE_DMA: return dma_snapshot_read(s.data, size);
    case BOOT_STATE_SIO: return sio_snapshot_read(s.data, size);
    case BOOT_STATE_MDEC: return mdec_snapshot_read(s.data, size);
    case BOOT_STATE_SPU_CD: return spu_cd_snapshot_read(s.data, size);
    case BOOT_STATE_DIRTY_RAM: {
        u32 words[256];
        std::memcpy(words, s.data, size);
        dirty_ram_set_bitmap_words(words, size / 4);
        return true;
    }
    case BOOT_STATE_ICACHE:
        std::memcpy(g_psx_icache_tv, s.data, size);
        g_psx_icache_epoch++; // every tag may have changed
        return true;
    case BOOT_STATE_MOD_MEMORY: return psx_mod_memory_snapshot_read(s.data, size);
    case BOOT_STATE_GAME_STARTED: fntrace_restore_game_started(s.data[0]); return true;
    case BOOT_STATE_CYCLE_SCALE: {
        const u32 state[3] = { boot_state_get32(s.data), boot_state_get32(s.data + 4), boot_state_get32(s.data + 8) };
        psx_guest_cycle_scale_restore(state);
        return true;
    }
    case BOOT_STATE_CPU_TIMING: apply_cpu_timing(s.data, cpu); return true;
    default: return true; // the plugins' state comes after every section; unknown ids are skipped
    }
}

Bucket bucket_of(u32 id)
{
    return id == BOOT_STATE_RAM ? BUCKET_RAM
        : id == BOOT_STATE_VRAM ? BUCKET_VRAM
        : id == BOOT_STATE_SPU_RAM ? BUCKET_SPU_RAM
                                   : BUCKET_OTHER;
}

// Appends one reason, comma-separated; a reason that does not fit is dropped.
void add_reason(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void add_reason(char* why, size_t cap, const char* fmt, ...)
{
    char reason[160];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(reason, sizeof reason, fmt, args);
    va_end(args);
    const size_t used = std::strlen(why);
    const size_t need = (used ? 1 : 0) + std::strlen(reason);
    if (used + need + 1 > cap)
        return;
    std::snprintf(why + used, cap - used, "%s%s", used ? "," : "", reason);
}

// Pass 1 over a snapshot whose header passed its check: every section parsed, inflated and
// checked, each known id at most once, every required one present. *at ends after the last
// section. On failure why names the first problem.
bool parse_all(const u8* data, size_t length, Sections* sections, size_t* at, double* inflate_ms, char* why,
               size_t why_cap)
{
    BootStateHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.section_count < 1 || h.section_count > k_max_sections) {
        add_reason(why, why_cap, "section_count=%u", h.section_count);
        return false;
    }
    sections->list = static_cast<Section*>(std::calloc(h.section_count, sizeof(Section)));
    if (!sections->list) {
        add_reason(why, why_cap, "out_of_memory");
        return false;
    }
    *at = BOOT_STATE_HEADER_BYTES;
    u64 inflated = 0;
    u32 seen = 0;
    for (u32 i = 0; i < h.section_count; i++) {
        Section& s = sections->list[i];
        sections->count = i + 1;
        const size_t start = *at;
        if (!parse_section(data, length, at, h.version, &inflated, inflate_ms, &s)) {
            add_reason(why, why_cap, "section %u of %u at byte %zu unreadable", i + 1, h.section_count, start);
            return false;
        }
        if (!known(s.id))
            continue;
        if (seen & (1u << s.id)) {
            add_reason(why, why_cap, "section id %u twice", s.id); // the writer never writes an id twice
            return false;
        }
        seen |= 1u << s.id;
    }
    const auto has = [seen](u32 id) { return (seen & (1u << id)) != 0; };
    for (u32 id = BOOT_STATE_CPU; id <= BOOT_STATE_MDEC; id++)
        if (!has(id)) {
            add_reason(why, why_cap, "section id %u missing", id);
            return false;
        }
    if ((psx_mod_memory_snapshot_bytes() && !has(BOOT_STATE_MOD_MEMORY))
        || (boot_state_plugins().layout_cookie() && !has(BOOT_STATE_PLUGINS))
        || (h.version >= 9 && !has(BOOT_STATE_GAME_STARTED))
        || (h.version == 10 && !has(BOOT_STATE_PLUGINS))) {
        add_reason(why, why_cap, "an optional section this machine needs is missing");
        return false;
    }
    return true;
}

} // namespace

int boot_state_check_buffer(const u8* data, size_t length, u32 bios_word, u32 entry_word, char* why, size_t why_cap)
{
    if (!why || why_cap == 0)
        return 0;
    why[0] = 0;
    if (!data || length < BOOT_STATE_HEADER_BYTES) {
        add_reason(why, why_cap, "missing_or_truncated");
        return 0;
    }
    if (length > BOOT_STATE_MAX_BYTES) {
        add_reason(why, why_cap, "too_large");
        return 0;
    }
    BootStateHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != BOOT_STATE_MAGIC)
        add_reason(why, why_cap, "magic=%08X(want %08X)", h.magic, BOOT_STATE_MAGIC);
    const u32 memory_cookie = psx_mod_memory_layout_cookie();
    const int ram_8mb = psx_ram_8mb_active();
    const u32 stored_plugins = h.layout_word ^ boot_state_layout_word(memory_cookie, 0, ram_8mb);
    if (!boot_state_plugins().layout_cookie_matches(stored_plugins)) {
        const u32 running = boot_state_layout_word(memory_cookie, boot_state_plugins().layout_cookie(), ram_8mb);
        if ((h.layout_word ^ running) == boot_state_layout_ram8_constant())
            add_reason(why, why_cap, "main_ram=%uMiB(want %uMiB)", ram_8mb ? 2u : 8u, ram_8mb ? 8u : 2u);
        else
            add_reason(why, why_cap, "enhancement_memory_layout_or_execution_profile_or_host_provider");
    }
    if (h.version < 7 || h.version > 10)
        add_reason(why, why_cap, "version=%u(want %u..%u)", h.version, 7u, 10u);
    if (h.bios_word != bios_word)
        add_reason(why, why_cap, "bios=%08X(want %08X)", h.bios_word, bios_word);
    if (h.entry_word != entry_word)
        add_reason(why, why_cap, "entry=%08X(want %08X)", h.entry_word, entry_word);
    if (h.codegen_hash != PSX_BIOS_MODULE_CODEGEN_HASH)
        add_reason(why, why_cap, "codegen_hash=%08X(want %08X)", h.codegen_hash, PSX_BIOS_MODULE_CODEGEN_HASH);
    if (h.abi_tag != BOOT_STATE_ABI_TAG)
        add_reason(why, why_cap, "abi_tag=%d(want %d)", int(h.abi_tag), int(BOOT_STATE_ABI_TAG));
    if (h.codegen_version != BOOT_STATE_CODEGEN_VERSION)
        add_reason(why, why_cap, "codegen_ver=%u(want %u)", h.codegen_version, u32(BOOT_STATE_CODEGEN_VERSION));
    return why[0] == 0;
}

int boot_state_check_snapshot(const u8* data, size_t length, u32 bios_word, u32 entry_word, char* why,
                              size_t why_cap)
{
    if (!boot_state_check_buffer(data, length, bios_word, entry_word, why, why_cap))
        return 0;
    Sections sections;
    size_t at = 0;
    double inflate_ms = 0;
    if (!parse_all(data, length, &sections, &at, &inflate_ms, why, why_cap))
        return 0;
    if (at != length) {
        add_reason(why, why_cap, "%zu bytes after the last section", length - at);
        return 0;
    }
    return 1;
}

int boot_state_load_buffer_impl(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu,
                                int (*pc_ok)(u32 pc), int notify)
{
    const double start = boot_state_mono_ms();
    const BootStatePlugins& plugins = boot_state_plugins();
    if (!cpu || !plugins.ready())
        return 0;
    char why[256];
    if (!boot_state_check_buffer(data, length, bios_word, entry_word, why, sizeof why)) {
        std::fprintf(stderr, "boot_state: reject \u2014 %s\n", why[0] ? why : "unknown");
        return 0;
    }
    // Pass 1: parse and check; nothing is applied yet.
    Sections sections;
    size_t at = 0;
    double inflate_ms = 0;
    if (!parse_all(data, length, &sections, &at, &inflate_ms, why, sizeof why))
        return 0;

    // Pass 2: apply in file order, stopping at the first refusal. Cycles still batched by
    // the interrupted code belong to the timeline being left: folded into the clock now,
    // they go with it when the clock section is applied.
    psx_cyc_batch_flush();
    double bucket_ms[4] = {};
    const Section* plugin_state = nullptr;
    bool applied = true;
    for (u32 i = 0; i < sections.count && applied; i++) {
        const Section& s = sections.list[i];
        if (s.id == BOOT_STATE_PLUGINS)
            plugin_state = &s;
        const double t0 = boot_state_mono_ms();
        applied = !known(s.id) || apply_section(s, cpu);
        bucket_ms[bucket_of(s.id)] += boot_state_mono_ms() - t0;
    }
    // The SPU anchors its restored frame phase at its next catch-up; that must be the
    // restored instant, not wherever the guest first touches the SPU after the load.
    if (applied)
        spu_catch_up();
    // The plugins' state goes last; a blob its providers refuse fails the load like any
    // other section (the caller's undo snapshot puts the machine back).
    if (applied && plugin_state)
        applied = plugins.read(plugin_state->data, u32(plugin_state->size)) != 0;
    // RAM may have been replaced even by a load that stopped half way.
    overlay_watch_invalidate_after_ram_restore();
    if (!applied)
        return 0;
    if (pc_ok && !pc_ok(cpu->pc)) {
        std::fprintf(stderr, "boot_state: reject restored resume pc=0x%08X\n", cpu->pc);
        return 0;
    }
    if (notify)
        plugins.notify_loaded(data, length);
    std::fprintf(stderr,
                 "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                 "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                 inflate_ms, bucket_ms[BUCKET_RAM], bucket_ms[BUCKET_VRAM], bucket_ms[BUCKET_SPU_RAM],
                 bucket_ms[BUCKET_OTHER], boot_state_mono_ms() - start, length);
    return 1;
}

int boot_state_load_buffer(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu)
{
    return boot_state_load_buffer_impl(data, length, bios_word, entry_word, cpu, nullptr, 1);
}

int boot_state_load_buffer_checked(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu,
                                   int (*pc_ok)(u32 pc))
{
    return boot_state_load_buffer_impl(data, length, bios_word, entry_word, cpu, pc_ok, 1);
}

int boot_state_load_buffer_quiet(const u8* data, size_t length, u32 bios_word, u32 entry_word, CPUState* cpu)
{
    return boot_state_load_buffer_impl(data, length, bios_word, entry_word, cpu, nullptr, 0);
}

int boot_state_load_checked(const char* path, u32 bios_word, u32 entry_word, CPUState* cpu, int (*pc_ok)(u32 pc))
{
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "boot_state: reject \u2014 missing %s\n", path ? path : "(null)");
        return 0;
    }
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    if (size < long(BOOT_STATE_HEADER_BYTES) || size > long(BOOT_STATE_MAX_BYTES)) {
        std::fprintf(stderr, "boot_state: reject \u2014 bad size %ld for %s\n", size, path);
        std::fclose(f);
        return 0;
    }
    u8* data = static_cast<u8*>(std::malloc(size_t(size)));
    const bool whole = data && std::fread(data, 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    const int ok = whole && boot_state_load_buffer_impl(data, size_t(size), bios_word, entry_word, cpu, pc_ok, 1);
    std::free(data);
    return ok;
}

int boot_state_load(const char* path, u32 bios_word, u32 entry_word, CPUState* cpu)
{
    return boot_state_load_checked(path, bios_word, entry_word, cpu, nullptr);
}
