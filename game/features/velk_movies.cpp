// Fan-subtitled movie packs: validated whole before anything is appended, then the ten movies
// become new extents of the virtual disc and the movie table's rows 1..10 point at them (row
// 0, the publisher logo, stays the US disc's). One pack per session. Without subtitles the
// Japanese disc's own eleven movies are mounted instead, the logo too.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "game/features/velk_arc.h"
#include "game/features/velk_localization.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace {

constexpr uint32_t k_body = 2336;
constexpr uint32_t k_pack_movies = 10;
constexpr uint32_t k_max_movie_sectors = 40000;

// The executable's movie stream rows with the US values they hold; row 0 is the publisher
// logo, rows 1..10 the story movies a pack replaces.
constexpr velk_localization::Stream k_movies[1 + k_pack_movies] = {
    {"STR/TOLVAN20.STR", 0x800F1490, 0x3293, 0x2ACF20, 0x80420100},
    {"STR/OP.STR", 0x800F149C, 0x3744, 0x1E217A0, 0x00480100},
    {"STR/X1.STR", 0x800F14A8, 0x6C19, 0x174E0A0, 0x00480100},
    {"STR/X2.STR", 0x800F14B4, 0x94F6, 0x1D1F200, 0x00480100},
    {"STR/X3.STR", 0x800F14C0, 0xC806, 0x17D1360, 0x00480100},
    {"STR/VELK.STR", 0x800F14CC, 0xF1C9, 0x1DCC800, 0x00480100},
    {"STR/Z1.STR", 0x800F14D8, 0x12609, 0x1523200, 0x00480100},
    {"STR/Z2.STR", 0x800F14E4, 0x14B19, 0x1B69200, 0x00480100},
    {"STR/Z3.STR", 0x800F14F0, 0x17B29, 0x1650400, 0x00480100},
    {"STR/Z4.STR", 0x800F14FC, 0x1A249, 0x46E5A00, 0x00480100},
    {"STR/Z5.STR", 0x800F1508, 0x21E99, 0x16E6D00, 0x00480100},
};

uint32_t u32_at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low word comes first, as in the pack's 64-bit extent offsets.
uint64_t u64_at(const uint8_t* p) { return uint64_t(u32_at(p)) | uint64_t(u32_at(p + 4)) << 32; }

} // namespace

// A pack is one 2336-byte header block followed by the movies back to back. The header holds the
// magic, the movie count and the body size, then from byte 16 one 16-byte entry a movie: number,
// sector count and 64-bit offset.
std::vector<VelkLanguage::FmvExtent> VelkLanguage::fmv_pack(const uint8_t* bytes, uint64_t length)
{
    // Null and length are tested first, since the later reads need the bytes to exist. The ten
    // entries end at byte 176, so a length of one block covers them too.
    if (!bytes || length < k_body || std::memcmp(bytes, "VELKFMV1", 8) != 0 || u32_at(bytes + 8) != k_pack_movies
        || u32_at(bytes + 12) != k_body)
        throw std::runtime_error("Unsupported Velk fan movie pack; import the original archive again");
    std::vector<FmvExtent> out;
    // Where the next movie must start. If the first has 100 sectors, it starts at 2336 and the
    // second at 2336 + 233600 = 235936.
    uint64_t a = k_body;
    for (uint32_t i = 0; i < k_pack_movies; i++) {
        const uint8_t* e = bytes + 16 + 16 * i;
        const uint32_t sectors = u32_at(e + 4);
        // Requiring the stored offset to equal a rules out gaps, overlaps and reordering. Testing
        // a > length before the subtraction keeps the unsigned difference from wrapping.
        if (u32_at(e) != i + 1 || sectors < 1 || sectors > k_max_movie_sectors || u64_at(e + 8) != a || a > length
            || length - a < uint64_t(sectors) * k_body)
            throw std::runtime_error("Invalid Velk fan movie extent");
        // A Mode 2 sector body opens with its four-byte subheader stored twice, so differing
        // copies mean the data does not start on a sector body.
        if (u32_at(bytes + a) != u32_at(bytes + a + 4))
            throw std::runtime_error("Invalid Velk movie XA subheader");
        out.push_back({a, sectors});
        a += uint64_t(sectors) * k_body;
    }
    if (a != length)
        throw std::runtime_error("Trailing data in Velk fan movie pack");
    return out;
}

namespace velk_localization {

// Null covers "none", an empty string and unknown values alike; movies_activate() tells them
// apart. The packs are statics, so the returned pointer stays valid.
const FanPack* fan_pack_for(const std::string& subtitles)
{
    // Fixed credit texts naming the subtitle language only.
    static const FanPack en {"english-movies", "English fan subtitles"};
    static const FanPack es {"spanish-movies", "Spanish fan subtitles"};
    if (subtitles == "en")
        return &en;
    if (subtitles == "es")
        return &es;
    return nullptr;
}

// The whole pack is checked by fmv_pack() before the first extent is appended, so a bad tenth
// entry is found before the disc changes.
void fan_activate(const char* resource, const char* credit)
{
    State& s = state();
    if (s.fan_movies_active)
        throw std::runtime_error("Choose one fan subtitle language per session");
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!psx_mod_current_resource_bytes(resource, &data, &size))
        throw std::runtime_error(
            "Select the matching imported .velkfmv under Japanese FMVs (tools/import_fmv_subtitles.py)");
    const std::vector<VelkLanguage::FmvExtent> movies = VelkLanguage::fmv_pack(data, size);
    for (uint32_t i = 0; i < k_pack_movies; i++) {
        uint32_t lba = 0;
        if (movies[i].offset > UINT32_MAX
            || !psx_mod_append_disc_extent(resource, uint32_t(movies[i].offset), movies[i].sectors, &lba))
            throw std::runtime_error("Cannot mount fan movie stream");
        // The + 1 skips the logo row: pack movie 0 goes to the row at 0x800F149C.
        const Stream& row = k_movies[i + 1];
        upsert_patch(row.row, row.sector, lba);
        // Fits 32 bits, because fmv_pack() allows at most 40000 sectors: 40000 * 2336 is
        // 93,440,000.
        upsert_patch(row.row + 4, row.size, movies[i].sectors * k_body);
        upsert_patch(row.row + 8, row.subheader, u32_at(data + movies[i].offset));
    }
    // Set once all ten movies are prepared; reset() clears it, so a new session may choose again.
    s.fan_movies_active = true;
    std::fprintf(stderr,
                 "velk.language: ten fan-subtitled Japanese movies mounted (%s); see Japanese FMVs CREDITS.md and "
                 "provenance/\n",
                 credit);
}

void movies_activate()
{
    char subtitles[16];
    // An unreadable option becomes an empty string, which matches no pack and is not "none", so it
    // ends in the halt below instead of silently keeping the US movies.
    if (!psx_mod_option_value("velk.japanese-fmvs", "japanese-fmvs", "subtitles", subtitles, sizeof subtitles))
        subtitles[0] = 0;
    try {
        if (const FanPack* pack = fan_pack_for(subtitles)) {
            fan_activate(pack->resource, pack->credit);
            return;
        }
        if (std::string(subtitles) != "none")
            throw std::runtime_error("Unsupported Japanese movie subtitle selection");
        const CorvaneV4::ModMode2Disc disc =
            donor_disc("Select the verified original Japanese disc for movies without subtitles");
        // Covers all eleven rows, the logo included, whereas a fan pack leaves row 0 alone.
        for (const Stream& row : k_movies)
            stream(disc, disc.data, row);
        std::fprintf(stderr, "velk.language: original Japanese movies mounted without subtitles\n");
    } catch (const std::exception& e) {
        // Also catches what fan_activate() and stream() throw, so a failure partway through the
        // rows stops the run.
        fail(e.what());
    }
}

} // namespace velk_localization

extern "C" int velk_register_movies(void)
{
    return psx_mod_register_activation_plugin("velk.japanese-fmvs", velk_localization::movies_activate);
}

// Initialising this static is what registers the plugin; nothing else here calls the function.
static const int s_registered = velk_register_movies();
