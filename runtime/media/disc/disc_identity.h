// Disc identity: whether the selected image opens, its ISO 9660 volume and label, the
// boot serial from SYSTEM.CNF and its region, track and sector counts, TOC fingerprint,
// an optional whole-image CRC-32 and the netplay layout verdict. Start-up, the launcher's
// disc check and netplay call identify_disc; it never throws and reports in texts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace CorvaneV4 {

struct DiscIdentity {
    bool image_opened = false;
    bool iso9660 = false;
    std::string volume_label;
    std::string serial; // "SLUS-12345" form; empty when none was found
    std::string region; // "NTSC-U", "NTSC-J", "PAL" or empty
    bool serial_expected = false;
    bool serial_matches = false;
    bool crc_computed = false;
    uint32_t crc32 = 0;
    bool crc_expected = false;
    bool crc_matches = false;
    bool via_cue = false;
    bool cue_fallback = false;
    bool redirected = false;
    bool toc_available = false;
    int32_t track_count = 0;
    uint32_t sector_count = 0;
    std::string toc_fingerprint;
    bool netplay_ok = true;
    std::string netplay_message;
    std::string message;
};

struct NetplayDiscExpect {
    bool require_cue = false;
    int32_t required_tracks = 0; // below 1: no requirement
    bool check_leadout = false;
    uint32_t required_leadout_lba = 0;
    std::string required_disc_fp; // empty: no requirement
};

DiscIdentity identify_disc(const std::filesystem::path& image, const std::string& expected_serial,
    uint32_t expected_crc, bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect);

void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect);

} // namespace CorvaneV4
