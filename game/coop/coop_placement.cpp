// Stage placements under split views: the game spawns a stage's placed objects for the one
// camera it holds. The scan runs it for each seat's camera and once more over each seat's view
// region, and a bitmap of placements already spawned in some view keeps the other view from
// spawning them again until they have left every view.
#include <cstring>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_backgrounds.h"
#include "game/coop/coop_stage_camera.h"
#include "game/coop/coop_views.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/dispatch/psx_dispatch.h"

namespace {

constexpr uint32_t k_tables = 0x800F43C8u;
// The last address at which an 8-byte record still fits below the end of main RAM at 0x80200000.
constexpr uint32_t k_ram_start = 0x80010000u, k_last_record = 0x801FFFF8u;
constexpr uint32_t k_records = 4096, k_record_bytes = 8;
// One bit for each of 4096 records takes 512 bytes, offsets 520 to 1031; clearing continues past
// them up to 1703.
constexpr uint32_t k_table_word = 4, k_bitmap = 520, k_cleared_end = 1704;
constexpr uint32_t k_extra_pass = 0x80028FECu, k_extra_return = 0x80028FA8u;
constexpr uint32_t k_allocate_return = 0x8002916Cu;
constexpr uint32_t k_sp = 29, k_ra = 31;

// Re-entrancy: the scan is inside game code; the extra pass runs.
uint32_t scanning, supplemental;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
uint32_t block() { return velk_coop_split_block(); }

// Index of the record at a in the current table, or -1 when it is not one.
int32_t record_index(uint32_t a)
{
    // The table address comes from the split block, where the scan stores it, so no record has an
    // index before the first scan.
    const uint32_t table = block() ? rw(block() + k_table_word) : 0;
    // Testing a < table first keeps the unsigned subtraction from wrapping. An offset of 24 gives
    // index 3, while 26 falls inside a record and gives -1.
    if (!table || a < table || a - table >= k_records * k_record_bytes || (a - table) % k_record_bytes)
        return -1;
    return int32_t((a - table) / k_record_bytes);
}

// Index 13 lies in byte 521 of the block, at bit 5.
uint32_t bit_address(uint32_t index) { return block() + k_bitmap + index / 8; }
bool visited(uint32_t index) { return rb(bit_address(index)) >> (index % 8) & 1; }

void set_visited(uint32_t index, bool on)
{
    const uint32_t a = bit_address(index), bit = 1u << (index % 8);
    // Reads the byte back first, so the other seven placements sharing it keep their marks.
    psx_mod_write_byte(a, uint8_t(on ? rb(a) | bit : rb(a) & ~bit));
}

// The records counted before the terminator, or -1 when the table has none in reach.
int32_t table_records(uint32_t table)
{
    for (uint32_t i = 0; i < k_records; i++) {
        const uint32_t r = table + k_record_bytes * i;
        // Stops before a read could pass the end of RAM. A terminator in the first record gives 0,
        // a valid empty table and not a failure.
        if (r > k_last_record)
            return -1;
        if (rb(r + 3) == 255)
            return int32_t(i);
    }
    return -1;
}

int view_regions(VelkViewRegion* out)
{
    VelkCameraOrigins origins{};
    VelkSplitActors seats{};
    for (int s = 0; s < 2; s++) {
        const uint32_t r = velk_coop_split_seat_record(s);
        // The coordinates are signed halves, so 0xFFF0 means -16.
        origins.x[s] = int16_t(psx_mod_read_half(r + 10));
        origins.y[s] = int16_t(psx_mod_read_half(r + 14));
        seats.seat[s].alive = velk_coop_alive(s);
    }
    const int owner = velk_coop_lifecycle_script_owner();
    // A script owner narrows the regions to its own seat, unless a paired door is active; -1 names
    // no single seat.
    const int seat = owner >= 0 && !velk_coop_lifecycle_paired_door() ? owner : -1;
    return velk_coop_view_regions(&origins, &seats, seat, psx_mod_widescreen_x_margin(), out);
}

// The game's placement pass over one region, as a subroutine of its scan: the registers, the
// load-delay state and the stack word it is handed come back as they were; the two busy-until
// stamps keep the later value.
void extra_pass(CPUState* cpu, const VelkViewRegion& region)
{
    CPUState saved;
    std::memcpy(&saved, cpu, sizeof saved);
    // After the stack pointer drops by 32, this word sits at the new pointer + 16, where the MIPS
    // calling convention puts a fifth argument. It is set to 0 for the pass and put back
    // afterwards.
    const uint32_t old_sp = cpu->gpr[k_sp], slot = old_sp - 16, slot_word = rw(slot);
    cpu->gpr[k_sp] = old_sp - 32;
    psx_mod_write_word(slot, 0);
    cpu->gpr[4] = uint32_t(region.left);
    cpu->gpr[5] = uint32_t(region.right);
    cpu->gpr[6] = uint32_t(region.top);
    cpu->gpr[7] = uint32_t(region.bottom);
    cpu->gpr[k_ra] = k_extra_return;
    cpu->pc = 0;
    psx_dispatch_call(cpu, k_extra_pass, k_extra_return);
    psx_mod_write_word(slot, slot_word);
    // Both stamps must be picked before the copy below overwrites them. Only CPU state is rolled
    // back: what the pass wrote to memory, such as new objects, remains.
    const u64 muldiv = cpu->muldiv_ready > saved.muldiv_ready ? cpu->muldiv_ready : saved.muldiv_ready;
    const u64 gte = cpu->gte_ready > saved.gte_ready ? cpu->gte_ready : saved.gte_ready;
    std::memcpy(cpu, &saved, sizeof saved);
    cpu->muldiv_ready = muldiv;
    cpu->gte_ready = gte;
}

// The kinds the game may spawn early in the extra pass.
bool prefetch_kind(uint32_t flags, uint32_t kind, uint32_t sub_kind)
{
    // Any of these three flag bits rules the placement out, whatever its kind.
    if (flags & 0x70)
        return false;
    const uint32_t stage = rb(VELK_STAGE_BYTE), section = rb(VELK_SECTION_BYTE);
    return kind <= 2 || (kind == 3 && sub_kind == 33 && stage == 4) || (kind == 4 && (sub_kind == 4 || sub_kind == 8)) ||
           (kind == 4 && sub_kind == 27 && stage == 12 && section == 0);
}

// Answers the allocation with 0 and counts it under the given name, so the placement gets no
// object this time.
int suppress(CPUState* cpu, const char* counter)
{
    psx_mod_counter_add(counter, 1);
    return velk_coop_finish(cpu, 0);
}

} // namespace

uint32_t velk_coop_placement_table(uint32_t stage, uint32_t section)
{
    if (stage >= 15 || section >= 2)
        return 0;
    // Each stage has two 4-byte entries, so stage 3, section 1 is read at offset 28.
    const uint32_t table = rw(k_tables + stage * 8 + section * 4);
    // Alignment and range are tested before table_records reads through the pointer; a table
    // without a reachable terminator is refused as well.
    if (table % 4 || table < k_ram_start || table > k_last_record || table_records(table) < 0)
        return 0;
    return table;
}

void velk_coop_reset_placements(CPUState*, uint32_t) { velk_coop_split_reset(); }

int velk_coop_scan_players(CPUState* cpu, uint32_t address)
{
    // The seat passes below call this same address, so the nested entry must return 0 for the
    // game's scan to run.
    if (scanning || !velk_coop_split_gate())
        return 0;
    const uint32_t table = velk_coop_placement_table(rb(VELK_STAGE_BYTE), rb(VELK_SECTION_BYTE));
    if (!table)
        return 0;
    const uint32_t b = block();
    // The bits are indexed by record, so marks from another table would suppress the wrong
    // placements.
    if (rw(b + k_table_word) != table) {
        for (uint32_t off = k_bitmap; off < k_cleared_end; off += 4)
            psx_mod_write_word(b + off, 0);
        psx_mod_write_word(b + k_table_word, table);
    }
    velk_coop_split_initialize();
    VelkViewRegion regions[2];
    const int count = view_regions(regions);
    const int32_t records = table_records(table);
    // Marks are refreshed before anything spawns. A record outside every region loses its mark and
    // may spawn on its next approach. One inside gains a mark if its low flag bit is set, and
    // otherwise keeps what it had, so an object spawned earlier is not doubled.
    for (int32_t i = 0; i < records; i++) {
        const uint32_t r = table + k_record_bytes * uint32_t(i);
        const int32_t x = int16_t(psx_mod_read_half(r + 4)), y = int16_t(psx_mod_read_half(r + 6));
        if (!velk_coop_view_contains(regions, count, x, y))
            set_visited(uint32_t(i), false);
        else if (rb(r) & 1)
            set_visited(uint32_t(i), true);
    }

    // The seat passes overwrite the game camera, so it is copied here and put back before the
    // extra passes, during which the allocation hook reads it.
    uint8_t saved[VELK_CAMERA_RECORD_BYTES];
    velk_coop_capture(VELK_GAME_CAMERA, saved, sizeof saved);
    const int owner = velk_coop_lifecycle_script_owner();
    uint32_t v0 = 0;
    scanning = 1;
    for (int seat = 0; seat < 2; seat++) {
        if (!velk_coop_alive(seat) || (owner >= 0 && owner != seat))
            continue;
        uint8_t record[VELK_CAMERA_RECORD_BYTES];
        velk_coop_capture(velk_coop_split_seat_record(seat), record, sizeof record);
        // The game scans around its single camera, so each living seat's record is put in its
        // place for one pass. While a script has an owner, only that seat is scanned.
        velk_coop_project(VELK_GAME_CAMERA, record, sizeof record);
        v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    }
    velk_coop_project(VELK_GAME_CAMERA, saved, sizeof saved);
    // From here the allocation hook applies its stricter rules, as these passes cover a whole view
    // region.
    supplemental = 1;
    for (int i = 0; i < count; i++)
        extra_pass(cpu, regions[i]);
    scanning = supplemental = 0;
    psx_mod_counter_add("velk.coop.split-placement-scans", uint32_t(count));
    return velk_coop_finish(cpu, v0);
}

int velk_coop_placement_allocate(CPUState* cpu, uint32_t)
{
    // Only the allocation made from the scan's own call site is judged; at that point register 19
    // holds the record's address.
    if (!velk_coop_split_gate() || cpu->gpr[k_ra] != k_allocate_return)
        return 0;
    const uint32_t r = cpu->gpr[19];
    const int32_t index = record_index(r);
    if (index < 0)
        return 0;
    const uint32_t flags = rb(r), sub_kind = rb(r + 1), kind = rb(r + 3);
    // This wait applies to extra passes alone and leaves the mark clear, so a later scan can still
    // spawn the placement.
    if (supplemental && !velk_coop_view_prefetch_allowed(rb(VELK_STAGE_BYTE), rb(VELK_SECTION_BYTE), kind, sub_kind,
                                                         int16_t(psx_mod_read_half(VELK_GAME_CAMERA + 38))))
        return suppress(cpu, "velk.coop.skorr-prefetch-waits");
    // If the first seat's pass spawned record 13, its mark is already set when the second seat's
    // pass reaches it, and the second copy is stopped here.
    if (visited(uint32_t(index)))
        return suppress(cpu, "velk.coop.split-respawn-suppressed");
    // Returning 0 lets the allocation go ahead: for any unmarked record in a seat pass, but only
    // for the early kinds in an extra pass.
    if (!supplemental || prefetch_kind(flags, kind, sub_kind))
        return 0;
    return suppress(cpu, "velk.coop.split-respawn-suppressed");
}

void velk_coop_placement_spawned(CPUState* cpu, uint32_t)
{
    // Register 17 is 0 when no object was obtained. The record then stays unmarked and can be
    // tried again.
    if (!velk_coop_split_gate() || cpu->gpr[17] == 0)
        return;
    const int32_t index = record_index(cpu->gpr[19]);
    if (index < 0)
        return;
    set_visited(uint32_t(index), true);
    psx_mod_counter_add("velk.coop.split-placement-visited", 1);
}

int velk_coop_placement_idle(void) { return !scanning && !supplemental; }

// Needed when a scan is cut short: with scanning left set, every later scan would return at its
// first test.
void velk_coop_placement_clear(void) { scanning = supplemental = 0; }
