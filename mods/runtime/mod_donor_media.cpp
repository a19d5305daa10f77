// load_mod_media: a donor file, cartridge ROM or disc read whole into memory and proven by
// its size and SHA-256 (see mod_donor_media.h). Disc donors are read sector by sector
// through the one disc image reader, so cue sheets, raw and cooked images and CHDs all work.
// A resolution runs at every launcher edit: bytes still held by an earlier plan are given
// again while the files they came from are unchanged (same size, time, inode and device).
#include "mods/runtime/mod_donor_media.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>

#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_iso_bytes.h"
#include "platform/plat_dir.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/media/disc/iso_reader.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

constexpr uint32_t k_raw_sector = 2352;
constexpr uint32_t k_user_bytes = 2048;
constexpr uint32_t k_volume_lba = 16;
constexpr uint32_t k_min_track_sectors = 17;
constexpr uint64_t k_rom_min = 64;
constexpr uint64_t k_rom_max = 64ull << 20;
constexpr uint32_t k_mode_byte = 15;
constexpr uint32_t k_body_offset = 16; // the body: subheader copies, then user data

struct DonorFailure {
    const char* text;
};

[[noreturn]] void fail(const char* text) { throw DonorFailure{text}; }

// The volume space size, when its two byte orders agree and it covers the track.
bool volume_covers(const uint8_t* d, uint32_t track_sectors)
{
    return mod_iso_le32(d + 80) == mod_iso_be32(d + 84) && mod_iso_le32(d + 80) >= track_sectors;
}

bool block_size_2048(const uint8_t* d) { return d[128] == 0x00 && d[129] == 0x08 && d[130] == 0x08 && d[131] == 0x00; }

std::vector<uint8_t> read_file_exactly(const fs::path& path, uint64_t size)
{
    if (fs::file_size(path) != size)
        fail("donor file size does not match");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)) ||
        in.peek() != std::ifstream::traits_type::eof())
        fail("cannot read complete donor file");
    return bytes;
}

// Cartridge ROMs come in three byte orders; the loaded bytes are always big-endian.
void rom_to_big_endian(std::vector<uint8_t>& rom)
{
    const uint8_t* m = rom.data();
    if (m[0] == 0x80 && m[1] == 0x37 && m[2] == 0x12 && m[3] == 0x40)
        return;
    if (m[0] == 0x37 && m[1] == 0x80 && m[2] == 0x40 && m[3] == 0x12) {
        for (size_t i = 0; i < rom.size(); i += 2)
            std::swap(rom[i], rom[i + 1]);
    } else if (m[0] == 0x40 && m[1] == 0x12 && m[2] == 0x37 && m[3] == 0x80) {
        for (size_t i = 0; i < rom.size(); i += 4) {
            std::swap(rom[i], rom[i + 3]);
            std::swap(rom[i + 1], rom[i + 2]);
        }
    } else {
        fail("unrecognized N64 ROM byte order");
    }
}

// The first track's length in sectors: up to track 2's pregap, else the whole image.
uint32_t first_track_sectors(const PS1::ISOReader& disc)
{
    return disc.TrackCount() >= 2 ? disc.TrackPregapLBA(2) : disc.GetSectorCount();
}

bool first_track_is_data_from_zero(const PS1::ISOReader& disc, uint32_t sectors)
{
    return disc.TrackCount() >= 1 && !disc.TrackIsAudio(1) && disc.TrackStartLBA(1) == 0 &&
           sectors >= k_min_track_sectors;
}

// One sector's 2,048 user bytes: from the raw sector by its mode, else read cooked.
void read_user_sector(PS1::ISOReader& disc, uint32_t lba, uint8_t* out)
{
    uint8_t raw[k_raw_sector];
    if (disc.ReadRawSector(lba, raw)) {
        if (raw[k_mode_byte] == 1)
            std::memcpy(out, raw + 16, k_user_bytes);
        else if (raw[k_mode_byte] == 2)
            std::memcpy(out, raw + 24, k_user_bytes);
        else
            fail("donor volume contains a non-data sector");
    } else if (!disc.ReadSector(lba, out)) {
        fail("cannot read donor volume sector");
    }
}

std::vector<uint8_t> load_user_data(const fs::path& path, uint64_t size)
{
    PS1::ISOReader disc;
    if (!disc.Open(path.string()))
        fail("cannot open donor disc");
    uint8_t volume[k_user_bytes];
    read_user_sector(disc, k_volume_lba, volume);
    if (!mod_iso_primary_descriptor(volume) || !block_size_2048(volume))
        fail("donor disc is not a 2048-byte ISO9660 volume");
    const uint32_t sectors = first_track_sectors(disc);
    if (!first_track_is_data_from_zero(disc, sectors) || !volume_covers(volume, sectors) ||
        size != uint64_t(sectors) * k_user_bytes)
        fail("donor data-track size does not match");
    std::vector<uint8_t> bytes(size);
    for (uint32_t lba = 0; lba < sectors; lba++)
        read_user_sector(disc, lba, bytes.data() + uint64_t(lba) * k_user_bytes);
    return bytes;
}

std::vector<uint8_t> load_mode2_bodies(const fs::path& path, uint64_t size)
{
    PS1::ISOReader disc;
    if (!disc.Open(path.string()))
        fail("cannot open Mode-2 donor disc");
    const uint32_t sectors = first_track_sectors(disc);
    if (!first_track_is_data_from_zero(disc, sectors) || size != uint64_t(sectors) * MOD_MODE2_BODY_BYTES)
        fail("Mode-2 donor data-track size does not match");
    std::vector<uint8_t> bytes(size);
    uint8_t raw[k_raw_sector];
    for (uint32_t lba = 0; lba < sectors; lba++) {
        if (!disc.ReadRawSector(lba, raw) || raw[k_mode_byte] != 2 || std::memcmp(raw + 16, raw + 20, 4) != 0)
            fail("donor requires raw Mode-2 sectors (BIN/CUE or raw ISO); cooked ISO loses XA media");
        std::memcpy(bytes.data() + uint64_t(lba) * MOD_MODE2_BODY_BYTES, raw + k_body_offset, MOD_MODE2_BODY_BYTES);
    }
    const uint8_t* volume = bytes.data() + uint64_t(k_volume_lba) * MOD_MODE2_BODY_BYTES + 8;
    if (!mod_iso_primary_descriptor(volume) || !volume_covers(volume, sectors) || !block_size_2048(volume))
        fail("Mode-2 donor has an invalid ISO9660 volume");
    return bytes;
}

std::string sha256_text(const std::vector<uint8_t>& bytes)
{
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    return hex_bytes(std::vector<uint8_t>(digest, digest + 32));
}

bool set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// What a load read: the request and the identity of the files under it (a cue sheet and
// the image its first FILE line names, which holds the first track).
struct MediaKey {
    std::string path, format, sha256;
    uint64_t size = 0;
    PlatFileIdentity file{}, image{};
    bool operator==(const MediaKey&) const = default;
};

bool media_key(const fs::path& path, const std::string& format, uint64_t size, const std::string& sha256,
               MediaKey& key)
{
    key = MediaKey{path.string(), format, sha256, size};
    if (!plat_file_identity(key.path.c_str(), &key.file))
        return false;
    if (format == "psx-disc" || format == "psx-mode2") {
        const fs::path image = raw_image_path(path, nullptr);
        if (image.empty() || !plat_file_identity(image.c_str(), &key.image))
            return false;
    }
    return true;
}

// The bytes of the last load, while anything still holds them.
struct MediaMemo {
    std::mutex lock;
    MediaKey key;
    std::weak_ptr<const std::vector<uint8_t>> bytes;
};

MediaMemo& memo()
{
    static MediaMemo m;
    return m;
}

} // namespace

bool load_mod_media(const fs::path& path, const std::string& format, uint64_t size, const std::string& sha256,
                    ModMediaBytes& out, std::string* error)
{
    out.reset();
    if (error)
        error->clear();
    const uint64_t limit = format == "psx-mode2" ? MOD_DONOR_MODE2_MAX_SIZE : MOD_DONOR_MAX_SIZE;
    if (size < 1 || size > limit || !is_lower_sha256_text(sha256))
        return set_error(error, "invalid donor size or SHA-256");
    MediaKey key;
    const bool keyed = media_key(path, format, size, sha256, key);
    if (keyed) {
        std::lock_guard<std::mutex> hold(memo().lock);
        if (memo().key == key && (out = memo().bytes.lock()))
            return true;
    }
    try {
        std::vector<uint8_t> bytes;
        if (format == "file") {
            bytes = read_file_exactly(path, size);
        } else if (format == "n64-rom") {
            if (fs::file_size(path) != size)
                fail("donor file size does not match");
            if (size < k_rom_min || size > k_rom_max || size % 4 != 0)
                fail("invalid N64 ROM size");
            bytes = read_file_exactly(path, size);
            rom_to_big_endian(bytes);
        } else if (format == "psx-disc") {
            bytes = load_user_data(path, size);
        } else if (format == "psx-mode2") {
            bytes = load_mode2_bodies(path, size);
        } else {
            fail("unsupported donor media format");
        }
        if (sha256_text(bytes) != sha256)
            fail("donor SHA-256 does not match");
        out = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        MediaKey after;
        // Kept only when the files did not change while they were read.
        if (keyed && media_key(path, format, size, sha256, after) && after == key) {
            std::lock_guard<std::mutex> hold(memo().lock);
            memo().key = key;
            memo().bytes = out;
        }
        return true;
    } catch (const DonorFailure& f) {
        return set_error(error, f.text);
    } catch (const std::exception& e) {
        return set_error(error, e.what());
    }
}

} // namespace CorvaneV4
