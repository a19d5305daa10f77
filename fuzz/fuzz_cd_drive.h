// What the CD-ROM fuzz targets share: a small disc written once per process (a data track
// of Mode 2 Form 1 sectors and XA audio sectors of every coding, end-of-file flag included,
// and a CD audio track), a runner of 3-byte operations (register writes and reads, device
// steps of any length, DMA channel 3 word reads), and the check that the drive stayed
// inside its FIFOs, ring and buffers.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/disc/cd_sector.h"
#include "fuzz/support/fuzz_files.h"

namespace fuzz_cd {

constexpr u32 k_data_sectors = 40, k_audio_sectors = 20;

// The small disc: sectors 20-31 are XA audio of file 1 (codings 0x00, 0x01, 0x04, 0x05,
// 0x10 unsupported, 0x08 unsupported rate), channel = sector AND 3, the last with EOF.
inline std::string small_disc(void)
{
    const std::filesystem::path dir = fuzz_folder("cd_drive"); // removed whole at exit
    std::ofstream bin(dir / "disc.bin", std::ios::binary);
    std::mt19937 rng(29);
    u8 raw[PS1::kRawSectorBytes];
    u8 user[2048];
    static const u8 codings[] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x08};
    for (u32 lba = 0; lba < k_data_sectors; lba++) {
        for (u8& b : user)
            b = u8(rng());
        if (lba >= 20 && lba < 32) {
            const u8 sub[4] = {1, u8(lba & 3), u8(lba == 31 ? 0xE4 : 0x64), codings[lba % 6]};
            PS1::cd_build_mode2_form1(raw, lba, user, sub);
            std::memcpy(raw + 16, sub, 4);
            std::memcpy(raw + 20, sub, 4);
            for (u32 i = 24; i < PS1::kRawSectorBytes; i++)
                raw[i] = u8(rng());
        } else {
            const u8 sub[4] = {0, 0, 0x08, 0};
            PS1::cd_build_mode2_form1(raw, lba, user, sub);
        }
        bin.write(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    for (u32 k = 0; k < k_audio_sectors; k++) {
        for (u8& b : raw)
            b = u8(rng());
        bin.write(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    bin.close();
    std::ofstream cue(dir / "disc.cue");
    cue << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
        << "  TRACK 02 AUDIO\n    INDEX 01 00:00:" << k_data_sectors << "\n";
    cue.close();
    return (dir / "disc.cue").string();
}

inline void check(void)
{
    const CdromState& c = g_cd;
    if (c.param_count < 0 || c.param_count > 16 || c.response_count < 0 || c.response_count > 16
        || c.response_read < 0 || c.response_read > c.response_count || c.queued_cmd.len < 0 || c.queued_cmd.len > 16
        || c.ring_read > 7 || c.ring_write > 7 || c.last_sector_size < 0 || c.last_sector_size > 2340)
        __builtin_trap();
    for (const CdSectorSlot& s : c.ring)
        if (s.size < 0 || s.size > 2340 || s.pos < 0 || s.pos > s.size)
            __builtin_trap();
}


// Runs the operations, checking the drive after each.
inline void run_ops(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const u8 kind = data[i], value = data[i + 1], amount = data[i + 2];
        switch (kind & 3) {
        case 0:
            cdrom_write(0x1F801800u + ((kind >> 2) & 3), value);
            break;
        case 1:
            cdrom_read(0x1F801800u + ((kind >> 2) & 3));
            break;
        case 2: { // up to about four sector periods at once
            const u32 n = 1u + u32(value) * u32(amount) * 30u;
            psx_cycle_count += n;
            cdrom_advance(n);
            cdrom_cycles_to_irq(0xFF);
            break;
        }
        default:
            for (u32 k = 0; k < (amount & 31u) && cdrom_dma_ready(); k++)
                cdrom_dma_read();
            cdrom_dma_sector_word_count();
            break;
        }
        check();
    }
}

} // namespace fuzz_cd
