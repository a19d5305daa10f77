// The effective disc the CD-ROM drive and plugins read while a mod plan is committed: the
// base image (the user's disc, or the plan's derived image) with data extents appended
// after its end, a replacement CD audio track list, and the plan's guarded disc writes,
// overlays and replaced files' directory patches laid over each sector read. Files of the
// effective disc by ISO 9660 path. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The drive's functions: until mod_runtime_enable_disc_patches each behaves as with no plan.
uint32_t mod_runtime_disc_extent_start(void);
uint32_t mod_runtime_disc_sector_count(uint32_t base);
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buffer, uint32_t length);
int mod_runtime_cdda_track_count(void);
uint32_t mod_runtime_cdda_track_start(int index);
// 1 copied from memory, 2 read raw from the base image at *source_lba, 0 none.
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buffer, uint32_t length, uint32_t* source_lba);

// One CD audio track a plugin appends: resource bytes (source_track 0) or a base-image
// audio track (resource null, offset and sectors 0).
struct ZUDIvaCddaTrack {
    const char* resource;
    uint64_t offset;
    uint32_t sectors;
    uint32_t source_track;
};
// During activation only: all records appended (1, each track's start and count out) or none (0).
int psx_mod_append_cdda_tracks(const ZUDIvaCddaTrack* tracks, uint32_t count, uint32_t* starts, uint32_t* counts);

// Files of the effective disc ('/' or '\' separated, case and ";1" ignored).
int psx_mod_read_disc_file(const char* path, uint8_t* buffer, uint32_t buffer_length, uint32_t* length);
int psx_mod_disc_file_extent(const char* path, uint32_t* lba, uint32_t* size);
// During activation only: the file's content replaced (new sectors after the disc); 1 with their LBA.
int psx_mod_replace_disc_file(const char* path, const uint8_t* data, uint32_t size, uint32_t* lba);

namespace CorvaneV4 {

// The file's whole sectors (max_bytes 0: no limit but the largest file); false with
// "<path>: <message>" in *error.
bool mod_runtime_read_disc_file_sectors(const std::string& path, uint32_t max_bytes, std::vector<uint8_t>& out,
                                        uint32_t& lba, uint32_t& size, std::string* error);

} // namespace CorvaneV4
