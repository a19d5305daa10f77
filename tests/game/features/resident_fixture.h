// The resident loader's tests' setting: a reset machine with the localisation disc committed
// under a plan that activates "velk.resident-loading", complete tables for that disc whose
// loader digest is that of the loader program of ours placed in RAM, the game marked started
// and the pack prepared; loads made through the loader's recorded callers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/features/velk_resident.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "tests/game/features/loader_program.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"

// SHA-256 of the guest bytes of the loader ranges, in order.
inline std::string loader_ranges_digest()
{
    std::vector<uint8_t> bytes;
    for (const VelkGuestRange& r : VELKLoaderRanges)
        for (uint32_t a = r.first; a < r.end; a++)
            bytes.push_back(uint8_t(psx_read_byte(a)));
    return sha256_hex(bytes);
}

class VelkResidentTest : public DispatchTest {
protected:
    static constexpr uint32_t k_header_area = 0x80180000;

    void SetUp() override
    {
        DispatchTest::SetUp();
        // The loader program lies where the game's text would: with no translation of it,
        // the changed-RAM dispatcher interprets it.
        g_overlay_region_floor = 0x10000;
        setenv("PSX_RESIDENT_CACHE", (scratch_ / "cache").c_str(), 1);
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        CorvaneV4::ModResolution plan = plan_of({});
        plan.plugins.push_back({"velk.resident-loading", "p", "f", false, false});
        ASSERT_TRUE(live_->install(std::move(plan)));
        CorvaneV4::mod_runtime_activate_plugins();
        refs_ = velk_disc_refs();
        fill_tables_from_disc(tables_.tables(), refs_, digests_);
        place_loader_program();
        digest_ = loader_ranges_digest();
        tables_.tables().loader_sha256 = digest_.c_str();
        fntrace_restore_game_started(1);
        velk_resident::reset();
        velk_resident::prepare(&cpu, k_velk_exe_entry);
        ASSERT_NE(velk_resident::pack(), nullptr);
        cpu.gpr[29] = 0x801FF000;
    }
    void TearDown() override
    {
        velk_resident::reset();
        fntrace_restore_game_started(0);
        live_.reset();
        unsetenv("PSX_RESIDENT_CACHE");
        DispatchTest::TearDown();
    }

    uint32_t file_lba(uint32_t index) const { return psx_resident_file_lba(velk_resident::pack(), index); }
    uint32_t file_size(uint32_t index) const { return refs_[index]["size"].get<uint32_t>(); }
    // The first word of the file as the pack holds it.
    uint32_t first_word(uint32_t index) const
    {
        uint32_t size = 0, stored = 0;
        const uint8_t* b = psx_resident_file(velk_resident::pack(), index, &size, &stored);
        return b ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }

    // The request words, the executable's row, and the callback's inputs for a whole load of
    // file index into dest (step 0: every sector over the same 2048 bytes).
    void request(uint32_t index, bool archive, uint32_t dest, uint32_t step = 2048, uint32_t size = 0)
    {
        const uint32_t lba = file_lba(index);
        size = size ? size : file_size(index);
        psx_host_write_byte(k_velk_req_index, index);
        psx_host_write_word(k_velk_req_lba, lba);
        psx_host_write_word(k_velk_req_size, size);
        psx_host_write_word(k_velk_req_mode, archive ? 1 : 0);
        psx_host_write_word(k_velk_req_dest, dest);
        psx_host_write_byte(k_velk_loader_state, 0);
        psx_host_write_byte(k_velk_error_flag, 0);
        const uint32_t row = k_velk_file_table + 12 * index;
        psx_host_write_word(row, lba);
        psx_host_write_word(row + 4, size);
        psx_host_write_word(row + 8, first_word(index));
        lp_config(k_lp_dest, dest);
        lp_config(k_lp_remaining, (size + 2047) / 2048);
        lp_config(k_lp_header, k_header_area);
        lp_config(k_lp_step, step);
        lp_config(k_lp_ready_a0, 1);
        lp_config(k_lp_done, 2);
        lp_config(k_lp_data_words, 512);
        lp_config(k_lp_header_words, 3);
    }
    // The loader called from its first recorded caller of the kind: its v0.
    uint32_t load(bool archive)
    {
        return psx_mod_call_guest(&cpu, archive ? k_lp_archive_frame : k_lp_raw_frame,
                                  archive ? VELKPackedCallers[0].address : VELKRawCallers[0].address, 0, 0, 0, 0);
    }

    ScratchDir scratch_;
    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    nlohmann::json refs_;
    std::vector<std::string> digests_;
    std::string digest_;
};
