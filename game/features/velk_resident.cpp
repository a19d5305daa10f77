// Serving the game's file loads from the resident pack. Before anything is written the whole
// request is checked (caller and its code, the loader's code digest, the pack's file, the
// executable's file-table row, no disc read or stream running); once serving has begun the
// game's callback must behave exactly as with the drive, and any other behaviour halts the run,
// since the guest's loader state would no longer be one the game can reach.
#include "game/features/velk_resident.h"

#include <cstring>

#include "game/features/velk_quirks.h"
#include "host/psx_fatal.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"

namespace velk_resident {

namespace {

constexpr const char* k_title = "VelkRecomp";
constexpr const char* k_pack_key = "txho51415-ujhmojnlz-ciz-ziojefq-u6";
// 4 MiB, applied both by the pack request and by validate.
constexpr uint32_t k_max_file_bytes = 0x400000;
constexpr uint32_t k_ram_first = 0x80010000;
constexpr uint32_t k_ram_end = 0x80200000;
// The 4 header bytes and two 4-byte subheader copies that precede the data in a sector without its
// sync.
constexpr uint32_t k_sector_header = 12;

PSXResidentPack* s_pack = nullptr;
// True only while start is calling the guest callback. It lets ready and get_sector answer in
// place of the CD library and makes a nested start decline.
bool s_pumping = false;
uint32_t s_sector_lba = 0;
PSXResidentMode2Sector s_sector;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Both bounds are included. Applied to the return address, it keeps CD calls from elsewhere in the
// game out of the resident path.
bool in_loader_code(uint32_t ra) { return ra >= k_velk_loader_code_first && ra <= k_velk_loader_code_last; }

// The guest destination of count bytes: 4-aligned, inside RAM above the kernel.
bool ram_destination(uint32_t address, uint64_t count)
{
    // The 64-bit count makes the sum 64-bit, so it cannot wrap. 2048 bytes at 0x801FF800 end
    // exactly at 0x80200000 and pass; at 0x801FF804 they fail.
    return (address & 3) == 0 && address >= k_ram_first && address < k_ram_end && address + count <= k_ram_end;
}

bool known_caller(const VelkCallSite* sites, uint32_t count, uint32_t caller)
{
    for (uint32_t i = 0; i < count; i++) {
        if (sites[i].address != caller)
            continue;
        // A matching address is not enough: the six instructions from caller - 8 to caller + 12
        // must still be in RAM as listed, since other code may be loaded at the same place.
        for (uint32_t k = 0; k < 6; k++)
            if (psx_mod_read_word(caller - 8 + 4 * k) != sites[i].words[k])
                return false;
        return true;
    }
    return false;
}

// The request matches the pack, the executable's table and an idle drive.
bool request_servable(bool archive, uint32_t index, uint32_t lba, uint32_t size, const uint8_t* bytes,
                      uint32_t recorded, uint32_t stored)
{
    // The index must already be below k_velk_file_count; start checks that before calling.
    const VelkTables& t = velk_tables();
    if (!bytes || t.VELKFileContracts[index].is_archive != (archive ? 1u : 0u))
        return false;
    // The first word is read from bytes below, hence at least 4 recorded bytes. The pump runs up
    // to stored, which therefore must cover the recorded size.
    if (psx_mod_read_word(k_velk_req_mode) != (archive ? 1u : 0u) || recorded <= 3 || stored < recorded)
        return false;
    if (lba != psx_resident_file_lba(s_pack, index) || size != recorded)
        return false;
    // Row 64, for example, lies at 0x800F0E18 + 12 * 64 = 0x800F1118. The three words must agree
    // with the request and with the pack's own bytes.
    const uint32_t row = k_velk_file_table + k_velk_file_row_bytes * index;
    if (psx_mod_read_word(row) != lba || psx_mod_read_word(row + 4) != size ||
        psx_mod_read_word(row + 8) != le32(bytes))
        return false;
    // A raw load has one destination, checked here for the size rounded up to whole words, so 5
    // bytes need 8. For an archive the destinations are checked as get_sector receives them.
    if (!archive && !ram_destination(psx_mod_read_word(k_velk_req_dest), (uint64_t(size) + 3) & ~uint64_t(3)))
        return false;
    if (cdrom_data_read_active() || cdrom_fmv_stream_pending() || cdrom_xa_stream_active())
        return false;
    PSXResidentGuestRange ranges[4];
    for (uint32_t i = 0; i < 4; i++)
        ranges[i] = {VELKLoaderRanges[i].first, VELKLoaderRanges[i].end};
    // A null digest refuses every request. The digest comparison comes last, after the cheaper
    // tests.
    return t.loader_sha256 && psx_resident_guest_ranges_match(ranges, 4, t.loader_sha256);
}

} // namespace

const PSXResidentPack* pack() { return s_pack; }

void reset()
{
    s_pack = nullptr;
    s_pumping = false;
}

void prepare(CPUState*, uint32_t)
{
    // Without the loader's digest no load could pass its checks: no pack is built.
    const VelkTables& t = velk_tables();
    // A pack already held is kept when the entry point is reached again; if preparing failed,
    // s_pack is still null and the next entry tries again.
    if (!s_pack && t.loader_sha256) {
        PSXResidentFileSpec files[k_velk_file_count];
        for (uint32_t i = 0; i < k_velk_file_count; i++) {
            const VelkFileRow& row = t.VELKFiles[i];
            // The unknown marker is turned into 0 so that 0xFFFFFFFF is not passed on as a length.
            files[i] = {row.path, row.size == k_velk_unknown ? 0u : row.size, row.sha256};
        }
        PSXResidentRequest r{};
        r.struct_size = sizeof r;
        r.title = k_title;
        r.format = k_pack_key;
        r.files = files;
        r.file_count = k_velk_file_count;
        r.max_file_bytes = k_max_file_bytes;
        r.derive = validate;
        // The request and its file list are locals of this block, so the pointers in them hold
        // only for the duration of this call.
        s_pack = psx_resident_prepare(&r);
    }
    s_pumping = false;
}

int validate(PSXResidentSink*, uint32_t file, const uint8_t* bytes, uint32_t length, int stock, void*)
{
    // Stock bytes are accepted unparsed. The checks below therefore apply to replaced files only,
    // and a file that is not an archive cannot be replaced.
    if (stock)
        return 1;
    // The file bound is tested before the table lookup that depends on it.
    if (!bytes || length < 16 || length > k_max_file_bytes || file >= k_velk_file_count ||
        velk_tables().VELKFileContracts[file].is_archive != 1)
        return 0;
    const uint32_t count = le32(bytes);
    // The header is the member count, the total length, then 8 bytes per member with the size in
    // the second word. With at most 255 members the table ends at 16 + 8 * 254 = 2048, inside the
    // first sector.
    if (count == 0 || count > 255 || le32(bytes + 4) != length)
        return 0;
    // Members start at the second sector and each begins on a sector boundary. Sizes 3000 and 2048
    // move the cursor from 2048 to 6144 and then 8192, so the length must be 8192.
    uint64_t cursor = 2048;
    for (uint32_t i = 0; i < count; i++) {
        if (16 + 8 * uint64_t(i) > length)
            return 0;
        const uint32_t size = le32(bytes + 12 + 8 * i);
        // Testing cursor > length first keeps the unsigned subtraction from wrapping.
        if (size == 0 || size > 0x100000 || cursor > length || size > length - cursor)
            return 0;
        cursor = (cursor + size + 2047) / 2048 * 2048;
    }
    return cursor == length ? 1 : 0;
}

int start(CPUState* cpu, uint32_t address)
{
    // Returning 0 lets the game's own loader run from the disc; up to the first guest write below,
    // every refusal takes that way.
    if (!s_pack || s_pumping || !psx_mod_game_started())
        return 0;
    // Both loaders are registered with this function. The mask drops the segment bits, so the same
    // routine is recognised through any of its address mirrors.
    const bool archive = (address & 0x1FFFFFFF) == (k_velk_archive_loader & 0x1FFFFFFF);
    const uint32_t sp = cpu->gpr[29];
    const uint32_t ra = cpu->gpr[31];
    // The highest sp allowed leaves room for the deeper slot: 0x801FFFD8 + 36 + 4 = 0x80200000.
    bool caller_ok = (sp & 3) == 0 && sp >= k_ram_first && sp <= 0x801FFFD8 &&
                     ra == (archive ? k_velk_archive_loader_ra : k_velk_raw_loader_ra);
    if (caller_ok) {
        const uint32_t caller = psx_mod_read_word(sp + (archive ? k_velk_archive_caller_slot : k_velk_raw_caller_slot));
        caller_ok = archive ? known_caller(VELKPackedCallers, 6, caller) : known_caller(VELKRawCallers, 3, caller);
    }
    if (!caller_ok) {
        psx_mod_counter_add("velk.resident.background_original", 1);
        return 0;
    }
    const uint32_t index = psx_mod_read_byte(k_velk_req_index);
    const uint32_t lba = psx_mod_read_word(k_velk_req_lba);
    const uint32_t size = psx_mod_read_word(k_velk_req_size);
    // The index is a guest byte and can reach 255, beyond the 138 rows, so it is bounded before
    // any table is read with it.
    if (index >= k_velk_file_count)
        return 0;
    uint32_t recorded = 0, stored = 0;
    const uint8_t* bytes = psx_resident_file(s_pack, index, &recorded, &stored);
    if (!request_servable(archive, index, lba, size, bytes, recorded, stored)) {
        psx_resident_record("velk.arc-request", int32_t(index), lba, size, 0);
        return 0;
    }

    // From here on guest state is changed and the disc is no longer an option: the request either
    // completes or halts the run.
    psx_mod_write_word(k_velk_req_cleared, 0);
    psx_mod_call_guest(cpu, k_velk_position_convert, k_velk_call_return, lba, k_velk_position_buffer, 0, 0);
    // The sectors below are counted from the local lba, which this write does not alter.
    if (!archive)
        psx_mod_write_word(k_velk_req_lba, lba - 1);
    // The loop runs only while this byte is 1, so it has to be set first; the guest callback ends
    // the loop by changing it.
    psx_mod_write_byte(k_velk_loader_state, 1);
    s_pumping = true;
    const uint32_t callback = archive ? k_velk_archive_callback : k_velk_raw_callback;
    for (uint32_t offset = 0; psx_mod_read_byte(k_velk_loader_state) == 1; offset += 2048) {
        // Reaching stored means the callback still wants data after the last sector. For 100352
        // bytes there are 49 sectors, and the one at offset 98304 is marked last.
        if (offset >= stored || !s_sector.assign(lba + offset / 2048, bytes + offset, offset + 2048 == stored))
            psx_fatal_halt("Velk resident loader left its verified ARC");
        s_sector_lba = lba + offset / 2048;
        psx_mod_call_guest(cpu, callback, k_velk_call_return, 0, 0, 0, 0);
        // The callback must have taken the 12 header bytes and 2048 data bytes, leaving the
        // position at 2060.
        if (s_sector.position != k_sector_header + 2048)
            psx_fatal_halt("Velk resident callback did not consume one data sector");
        if (psx_mod_read_byte(k_velk_error_flag)) {
            psx_mod_call_guest(cpu, k_velk_error_cleanup, k_velk_call_return, 0, 0, 0, 0);
            psx_mod_call_guest(cpu, k_velk_error_reset, k_velk_call_return, 0, 0, 0, 0);
        }
        psx_mod_counter_add("velk.resident.sectors", 1);
    }
    s_pumping = false;
    // The loop ends on any value but 1; only 2 with the error flag clear counts as a finished
    // load.
    if (psx_mod_read_byte(k_velk_loader_state) != 2 || psx_mod_read_byte(k_velk_error_flag) != 0)
        psx_fatal_halt("Velk resident loader violated its completion contract");
    psx_resident_record("velk.arc-request", int32_t(index), lba, size, 1);
    psx_mod_counter_add("velk.resident.requests", 1);
    // Register 2 is v0, the guest function's return value.
    cpu->gpr[2] = 1;
    return 1;
}

int ready(CPUState* cpu, uint32_t)
{
    if (!s_pumping || !in_loader_code(cpu->gpr[31]))
        return 0;
    // Only a0 = 1 with a null a1 is answered, because no result bytes are written for the caller
    // here.
    if (cpu->gpr[4] != 1 || cpu->gpr[5] != 0)
        psx_fatal_halt("Velk resident callback changed its CdReady ABI");
    cpu->gpr[2] = 1;
    return 1;
}

int get_sector(CPUState* cpu, uint32_t)
{
    if (!s_pumping || !in_loader_code(cpu->gpr[31]))
        return 0;
    const uint32_t dest = cpu->gpr[4];
    const uint32_t words = cpu->gpr[5];
    // Widened before multiplying: 0x40000000 words would otherwise become 0 bytes and pass the
    // range check.
    const uint64_t count = uint64_t(words) * 4;
    if (!ram_destination(dest, count))
        psx_fatal_halt("Velk resident sector destination is out of bounds");
    // 585 words are the full 2340 bytes. The tests run left to right, so nothing is written to RAM
    // until the size and position have passed.
    if (words == 0 || words >= 586 || !s_sector.assigned || s_sector.position + count > k_velk_mode2_sector_bytes ||
        !psx_mod_dma_write_ram(dest, s_sector.bytes + s_sector.position, uint32_t(count), int32_t(s_sector_lba)))
        psx_fatal_halt("Velk resident sector read exceeded its verified view");
    // Successive calls continue where the last one stopped: 3 words move the position to 12, then
    // 512 words to 2060.
    s_sector.position += uint32_t(count);
    cpu->gpr[2] = 1;
    return 1;
}

} // namespace velk_resident

extern "C" int velk_register_resident(void)
{
    using namespace velk_resident;
    const char* id = "velk.resident-loading";
    // The single & does not short-circuit, so every registration is attempted even if one fails,
    // and the result is 1 only if all return 1.
    return psx_mod_register_session_reset_plugin(id, reset) &
           psx_mod_register_function_entry_plugin(id, k_velk_exe_entry, prepare) &
           psx_mod_register_function_filter_plugin(id, k_velk_raw_loader, start) &
           psx_mod_register_function_filter_plugin(id, k_velk_archive_loader, start) &
           psx_mod_register_function_filter_plugin(id, k_velk_cd_ready, ready) &
           psx_mod_register_function_filter_plugin(id, k_velk_cd_get_sector, get_sector);
}

// The initialiser performs the registration during static initialisation; the stored value is not
// read.
static const int s_registered = velk_register_resident();
