// What belongs to the game's US executable and disc: its 138 data files with their digests
// and the executable's file-table words for each, the guest addresses the localisation layer
// and the resident loader touch, the loader's known callers and its code ranges. Only the
// values known without a reference disc are filled in; the others read k_velk_unknown (or a
// null digest), and a feature that needs one stops. Tests install complete tables of their
// own for their synthetic discs (velk_install_tables).
#pragma once

#include <cstdint>

constexpr uint32_t k_velk_file_count = 138;
constexpr uint32_t k_velk_unknown = 0xFFFFFFFFu;

// Guest addresses of the US executable.
constexpr uint32_t k_velk_exe_entry = 0x800DAE8C;      // reached once the executable runs
constexpr uint32_t k_velk_file_table = 0x800F0E18;     // 12-byte rows {sector, size, first word}
constexpr uint32_t k_velk_file_row_bytes = 12;
constexpr uint32_t k_velk_first_file_sector = 28;      // row 0's sector: the table is in RAM

struct VelkFileRow {
    const char* path;
    uint32_t size;      // bytes on the US disc, or k_velk_unknown
    uint32_t reserved;  // always 0
    const char* sha256; // of the file's whole sectors: 64 lower-case hex digits, or null
};

// The executable's file-table row of a file on the US disc.
struct VelkFileContract {
    uint32_t sector;     // or k_velk_unknown
    uint32_t size;       // or k_velk_unknown
    uint32_t first_word; // or k_velk_unknown
    uint32_t is_archive; // 1: an ARC container
};

struct VelkTables {
    VelkFileRow VELKFiles[k_velk_file_count];
    VelkFileContract VELKFileContracts[k_velk_file_count];
    const char* loader_sha256; // digest of VELKLoaderRanges' bytes, or null when unknown
};

// The values known here (paths, archive kinds and the telling rows).
const VelkTables& velk_reference_tables();
// The tables in force: the reference ones unless a test installed others.
const VelkTables& velk_tables();
// Null puts the reference tables back. The tables given must outlive their use.
void velk_install_tables(const VelkTables* tables);

inline bool velk_contract_known(const VelkFileContract& c)
{
    return c.sector != k_velk_unknown && c.size != k_velk_unknown && c.first_word != k_velk_unknown;
}

// The resident loader's guest side.
struct VelkCallSite {
    uint32_t address;  // the caller's jal
    uint32_t words[6]; // at address - 8, - 4, + 0, + 4, + 8, + 12
};
struct VelkGuestRange {
    uint32_t first;
    uint32_t end; // excluded
};
extern const VelkCallSite VELKPackedCallers[6];
extern const VelkCallSite VELKRawCallers[3];
extern const VelkGuestRange VELKLoaderRanges[4];

constexpr uint32_t k_velk_raw_loader = 0x80013968;
constexpr uint32_t k_velk_archive_loader = 0x80013DA8;
constexpr uint32_t k_velk_cd_ready = 0x800E5D40;
constexpr uint32_t k_velk_cd_get_sector = 0x800E6158;
constexpr uint32_t k_velk_raw_loader_ra = 0x80013950;
constexpr uint32_t k_velk_archive_loader_ra = 0x80013D84;
constexpr uint32_t k_velk_raw_caller_slot = 24;     // sp offset of the caller's return address
constexpr uint32_t k_velk_archive_caller_slot = 36;
constexpr uint32_t k_velk_loader_code_first = 0x800136B0;
constexpr uint32_t k_velk_loader_code_last = 0x8001477F; // included
constexpr uint32_t k_velk_position_convert = 0x800E61BC;
constexpr uint32_t k_velk_position_buffer = 0x80137CF8;
constexpr uint32_t k_velk_call_return = 0x8000FD00;
constexpr uint32_t k_velk_archive_callback = 0x80013E68;
constexpr uint32_t k_velk_raw_callback = 0x80013A20;
constexpr uint32_t k_velk_error_cleanup = 0x800147AC;
constexpr uint32_t k_velk_error_reset = 0x800EA20C;
constexpr uint32_t k_velk_req_cleared = 0x80137CEC;
constexpr uint32_t k_velk_req_index = 0x80137DD8;  // byte
constexpr uint32_t k_velk_req_lba = 0x80137CCC;
constexpr uint32_t k_velk_req_size = 0x80137CBC;
constexpr uint32_t k_velk_req_mode = 0x80137CD8;   // 1 archive, 0 raw
constexpr uint32_t k_velk_req_dest = 0x80137CC4;
constexpr uint32_t k_velk_loader_state = 0x801406AC; // byte: 1 reading, 2 done
constexpr uint32_t k_velk_error_flag = 0x8013BD40;   // byte
