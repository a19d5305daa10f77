// Rollback snapshots in the netplay library's ring (see netplay_snap.h): a raw machine
// snapshot per saved tick, timed and counted per ring for the telemetry line every 64 saves, and,
// while PSX_RB_SNAP_AUDIT names a folder, one audit line per save listing each section's
// id and CRC-32 (and the bytes of small ones), so two peers' files can be compared line by
// line to find the part of the machine where they parted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netplay/session/netplay.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/snapshot/boot_state_internal.h"
#include "runtime/snapshot/netplay_snap.h"

namespace {

struct Telemetry {
    u32 saves;
    double ms;
    double bytes;
    double dirty_rows;
    u32 incremental;
};
Telemetry s_tele;
const RbeSnapRing* s_tele_ring; // the ring s_tele counts: each match's ring starts its own figures

std::FILE* s_audit;
char s_audit_path[1024]; // the file s_audit writes ("" when none)

void note_telemetry(double ms, size_t bytes)
{
    Telemetry& t = s_tele;
    t.saves++;
    t.ms += ms;
    t.bytes += double(bytes);
    const u32 rows = boot_state_last_vram_dirty_rows();
    const int incremental = boot_state_last_vram_incremental();
    t.dirty_rows += rows;
    if (incremental)
        t.incremental++;
    if (t.saves % 64 != 0)
        return;
    std::fprintf(stderr,
                 "corvane: rb snap tele n=%u last=%.2fms avg=%.2fms bytes=%zu avg_bytes=%.0f dirty_rows=%u incr=%d "
                 "(avg_dirty=%.1f incr%%=%.0f)\n",
                 t.saves, ms, t.ms / t.saves, bytes, t.bytes / t.saves, rows, incremental, t.dirty_rows / t.saves,
                 100.0 * t.incremental / t.saves);
    std::fflush(stderr);
}

// The audit file of the current folder and local slot: a later match in the same process (a
// rematch in another seat, the switch changed) gets its own file, not the first match's.
std::FILE* audit_file(void)
{
    char path[sizeof s_audit_path] = "";
    const char* folder = psx_switch_text("PSX_RB_SNAP_AUDIT");
    if (folder && *folder
        && std::snprintf(path, sizeof path, "%s/snap-audit-p%d.txt", folder, psx_netplay_local_slot())
               >= int(sizeof path))
        path[0] = 0;
    if (std::strcmp(path, s_audit_path) == 0)
        return s_audit;
    if (s_audit)
        std::fclose(s_audit);
    std::memcpy(s_audit_path, path, sizeof path);
    s_audit = path[0] ? std::fopen(path, "w") : nullptr;
    return s_audit;
}

// Whether 16-byte section headers from offset start (ids above 0, payloads inside the
// buffer) chain exactly to the buffer's end, at least six of them.
bool section_chain_at(const u8* data, size_t size, size_t start)
{
    size_t at = start;
    int sections = 0;
    while (at < size) {
        if (size - at < BOOT_STATE_SECTION_HEADER_BYTES)
            return false;
        const u64 length = boot_state_get64(data + at + 8);
        if (boot_state_get32(data + at) == 0 || length > size - at - BOOT_STATE_SECTION_HEADER_BYTES)
            return false;
        at += BOOT_STATE_SECTION_HEADER_BYTES + size_t(length);
        sections++;
    }
    return sections >= 6;
}

void write_audit_line(std::FILE* f, u32 tick, const u8* data, size_t size)
{
    size_t at = 0;
    while (at <= 252 && !section_chain_at(data, size, at))
        at += 4;
    if (at > 252)
        return;
    std::fprintf(f, "%c %u", psx_netplay_is_resimulating() ? 'R' : 'L', tick);
    while (at < size) {
        const u32 id = boot_state_get32(data + at);
        const u64 length = boot_state_get64(data + at + 8);
        const u8* payload = data + at + BOOT_STATE_SECTION_HEADER_BYTES;
        std::fprintf(f, " %x:%08lx", id, (unsigned long)crc32_compute(payload, size_t(length)));
        if (length <= 4096 && id != BOOT_STATE_ICACHE) {
            std::fputc('=', f);
            for (u64 i = 0; i < length; i++)
                std::fprintf(f, "%02x", payload[i]);
        }
        at += BOOT_STATE_SECTION_HEADER_BYTES + size_t(length);
    }
    std::fputc('\n', f);
    std::fflush(f);
}

} // namespace

int netplay_snap_ring_save(RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios_word, u32 entry_word)
{
    if (!ring || !cpu)
        return 0;
    const double start = boot_state_mono_ms();
    u8* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(cpu, bios_word, entry_word, &data, &size))
        return 0;
    if (ring != s_tele_ring) {
        s_tele = Telemetry{};
        s_tele_ring = ring;
    }
    note_telemetry(boot_state_mono_ms() - start, size);
    if (std::FILE* f = audit_file())
        write_audit_line(f, tick, data, size);
    return rbe_snap_ring_store(ring, tick, data, size);
}

int netplay_snap_ring_load(RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios_word, u32 entry_word)
{
    size_t size = 0;
    const void* data = rbe_snap_ring_peek(ring, tick, &size);
    if (!data || size == 0 || !cpu)
        return 0;
    return boot_state_load_buffer(static_cast<const u8*>(data), size, bios_word, entry_word, cpu);
}
