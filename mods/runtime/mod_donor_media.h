// Donor media and derived disc images. A donor is a file, disc or cartridge ROM the user
// owns that a mod needs: load_mod_media reads it whole and proves by size and SHA-256 that it
// is the expected one (plan resolution calls it for every verified resource). ModMode2Disc
// reads files of a donor disc kept in its raw Mode 2 form. A derived disc is made from the
// user's disc by the outside xdelta3 decoder: raw_image_path finds the image to patch,
// run_xdelta_decode runs the decoder, valid_cached_disc accepts a built image by its size.
// Nothing here throws; every failure is a false result with its text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mods/packages/mod_resolution.h"

namespace CorvaneV4 {

using ModMediaBytes = std::shared_ptr<const std::vector<uint8_t>>;

constexpr uint64_t MOD_DONOR_MAX_SIZE = 0x20000000;            // every format but "psx-mode2"
constexpr uint64_t MOD_DONOR_MODE2_MAX_SIZE = 450000ull * 2336; // "psx-mode2"
constexpr uint32_t MOD_MODE2_BODY_BYTES = 2336;                 // a raw sector past its sync and header

// Loads the donor at path in format ("file", "n64-rom" brought to big-endian order,
// "psx-disc" as the first track's 2,048-byte user data, "psx-mode2" as its 2,336-byte sector
// bodies) and checks its size and lower-case SHA-256. False with out null and *error set.
bool load_mod_media(const std::filesystem::path& path, const std::string& format, uint64_t size,
                    const std::string& sha256, ModMediaBytes& out, std::string* error);

// A read-only view of "psx-mode2" donor bytes (which it does not own): ISO 9660 files by path.
struct ModMode2Disc {
    const uint8_t* data = nullptr;
    size_t size = 0; // whole 2,336-byte bodies

    // The file's first body index and byte size; parts split at '/' or '\', empty parts
    // skipped, ";version" suffixes ignored, case ignored; "." and ".." refused.
    bool find(const std::string& path, uint32_t& lba, uint32_t& file_size) const;
    // Exactly the file's bytes (at most 16 MiB, Form 1 sectors only); cleared on failure.
    bool read(const std::string& path, std::vector<uint8_t>& out) const;
};

// The image a derived disc is made from: the path itself, or for a ".cue" sheet the file of
// its first FILE line beside the sheet. Empty with *error set when the sheet cannot be used.
std::filesystem::path raw_image_path(const std::filesystem::path& disc, std::string* error);

// The path is a regular file of exactly the derived disc's output size.
bool valid_cached_disc(const std::filesystem::path& path, const ModResolution::DerivedDisc& disc);

// The decoder to run: CORVANE_XDELTA3 when set and not empty, else "xdelta3" in the folder
// that holds the mods folder. False with *error set when it is not a regular file.
bool mod_trusted_decoder(const std::filesystem::path& mods_root, std::filesystem::path& decoder,
                         std::string* error);

constexpr unsigned MOD_XDELTA_TIMEOUT_MS = 10 * 60 * 1000;

// Runs decoder -f -n -d -s source patch output (no shell) and waits at most timeout_ms; true
// when it exited with 0. A signal s counts as exit code 128 + s.
bool run_xdelta_decode(const std::filesystem::path& decoder, const std::filesystem::path& source,
                       const std::filesystem::path& patch, const std::filesystem::path& output, std::string* error,
                       unsigned timeout_ms = MOD_XDELTA_TIMEOUT_MS);

} // namespace CorvaneV4
