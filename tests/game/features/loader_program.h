// A guest loader of ours at the US executable's addresses, placed into RAM word by word: the
// archive and raw loaders (returning 0x77 when they run, as the disc path), a frame for each
// that calls it from the recorded return address and stack slot, the known call sites' code
// words, the CD library stubs, and one per-sector callback for both loaders that asks
// CdReady(1, 0), reads the 12-byte header and the data with CdGetSector and marks the load
// done after its last sector. The callback's inputs are words at k_lp_config.
#pragma once

#include <cstdint>
#include <vector>

#include "game/features/velk_quirks.h"
#include "runtime/core/bus/psx_memory.h"
#include "tests/support/mips_encode.h"

constexpr uint32_t k_lp_config = 0x80100000;
enum : uint32_t {
    k_lp_dest = 0,         // where the next sector's data goes
    k_lp_remaining = 4,    // sectors until the load is marked done
    k_lp_header = 8,       // where the next sector's 12 header bytes go
    k_lp_step = 12,        // added to the data destination per sector
    k_lp_ready_a0 = 16,    // CdReady's first argument
    k_lp_done = 20,        // the loader state written after the last sector
    k_lp_data_words = 24,  // CdGetSector's count for the data
    k_lp_header_words = 28 // 0: the header is not read
};
constexpr uint32_t k_lp_archive_frame = 0x80013D70; // calls the archive loader at 0x80013D7C
constexpr uint32_t k_lp_raw_frame = 0x8001393C;     // calls the raw loader at 0x80013948
constexpr uint32_t k_lp_disc_marker = 0x77;

inline void lp_put(uint32_t at, const std::vector<uint32_t>& words)
{
    for (size_t i = 0; i < words.size(); i++)
        psx_host_write_word(at + 4 * uint32_t(i), words[i]);
}

inline void lp_config(uint32_t field, uint32_t value) { psx_host_write_word(k_lp_config + field, value); }

inline void place_loader_program()
{
    using namespace mips;
    constexpr uint32_t t4 = 12, t5 = 13;
    const std::vector<uint32_t> ret = {jr(ra), nop()};
    const std::vector<uint32_t> ret_disc = {jr(ra), addiu(v0, zero, k_lp_disc_marker)};
    lp_put(k_velk_archive_loader, ret_disc);
    lp_put(k_velk_raw_loader, ret_disc);
    lp_put(k_velk_cd_ready, {jr(ra), addiu(v0, zero, 0)});
    lp_put(k_velk_cd_get_sector, {jr(ra), addiu(v0, zero, 0)});
    lp_put(k_velk_position_convert, ret);
    lp_put(k_velk_error_reset, ret);
    lp_put(k_velk_error_cleanup, {lui(t5, (k_velk_error_flag + 0x8000) >> 16), jr(ra),
                                  sb(zero, int32_t(int16_t(k_velk_error_flag & 0xFFFF)), t5)});
    lp_put(k_lp_archive_frame, {addiu(sp, sp, -40), sw(ra, 36, sp), nop(), jal(k_velk_archive_loader), nop(),
                                lw(ra, 36, sp), nop(), jr(ra), addiu(sp, sp, 40)});
    lp_put(k_lp_raw_frame, {addiu(sp, sp, -32), sw(ra, 24, sp), nop(), jal(k_velk_raw_loader), nop(),
                            lw(ra, 24, sp), nop(), jr(ra), addiu(sp, sp, 32)});
    for (const VelkCallSite& s : VELKPackedCallers)
        lp_put(s.address - 8, std::vector<uint32_t>(s.words, s.words + 6));
    for (const VelkCallSite& s : VELKRawCallers)
        lp_put(s.address - 8, std::vector<uint32_t>(s.words, s.words + 6));

    // Branch offsets count words from the delay slot; a loaded register is used one word later.
    std::vector<uint32_t> cb = {addiu(sp, sp, -24), sw(ra, 20, sp), lui(t0, k_lp_config >> 16),
                                lw(a0, k_lp_ready_a0, t0), jal(k_velk_cd_ready), addu(a1, zero, zero),
                                lui(t0, k_lp_config >> 16), lw(a1, k_lp_header_words, t0), nop()};
    const size_t skip_header = cb.size();
    cb.insert(cb.end(), {0, nop(), lw(a0, k_lp_header, t0), jal(k_velk_cd_get_sector), nop(),
                         lui(t0, k_lp_config >> 16), lw(t1, k_lp_header, t0), nop(), addiu(t1, t1, 12),
                         sw(t1, k_lp_header, t0)});
    cb[skip_header] = beq(a1, zero, int32_t(cb.size() - skip_header - 1));
    cb.insert(cb.end(), {lw(a0, k_lp_dest, t0), lw(a1, k_lp_data_words, t0), jal(k_velk_cd_get_sector), nop(),
                         lui(t0, k_lp_config >> 16), lw(t1, k_lp_dest, t0), lw(t2, k_lp_step, t0), nop(),
                         addu(t1, t1, t2), sw(t1, k_lp_dest, t0), lw(t2, k_lp_remaining, t0), nop(),
                         addiu(t2, t2, -1), sw(t2, k_lp_remaining, t0)});
    const size_t not_last = cb.size();
    cb.insert(cb.end(), {0, nop(), lw(t4, k_lp_done, t0), lui(t3, (k_velk_loader_state + 0x8000) >> 16),
                         sb(t4, int32_t(int16_t(k_velk_loader_state & 0xFFFF)), t3)});
    cb[not_last] = bne(t2, zero, int32_t(cb.size() - not_last - 1));
    cb.insert(cb.end(), {lw(ra, 20, sp), nop(), jr(ra), addiu(sp, sp, 24)});
    const std::vector<uint32_t>& callback = cb;
    lp_put(k_velk_archive_callback, callback);
    lp_put(k_velk_raw_callback, callback);
}
