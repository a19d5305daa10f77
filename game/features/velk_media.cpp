// Japanese media from the donor disc the user supplies: the title screen (two title words,
// the loading-logo palettes, the title atlas, the title scene archives with their sprite
// table widened by four empty frames) and the voices (six XA streams as new disc extents,
// the XA cue tables copied into new guest memory, the sound banks paired member by member).
// Every piece must have the shape the US executable expects; anything else stops the run.
#include <cstdio>
#include <stdexcept>

#include "game/features/velk_localization.h"
#include "game/features/velk_quirks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace velk_localization {

namespace {

constexpr uint32_t k_body = CorvaneV4::MOD_MODE2_BODY_BYTES;
constexpr const char* k_resource = "japanese-disc";
constexpr const char* k_donor_exe = "SLPS_991.07";
// A file offset plus this gives the guest address: k_donor_palettes, 0xE2030, is 0x800F1830.
constexpr uint32_t k_exe_base = 0x8000F800; // guest address of file offset 0 (a 2048-byte header)

// Sizes count 2336 bytes a sector: 0x4DD900 is 2184 sectors, and 0x37B12 + 2184 is 0x3839A, where
// the next row's file starts. The last three fields are what publish() expects to find before its
// first write, so a wrong one halts the game.
constexpr Stream k_voices[] = {
    {"XA/BOSSINT.XA", 0x800F1550, 0x37B12, 0x4DD900, 0x01640001},
    {"XA/VOICE1.XA", 0x800F155C, 0x3839A, 0xE8B00, 0x01640001},
    {"XA/VOICE2.XA", 0x800F1568, 0x38532, 0xF1D00, 0x01640001},
    {"XA/VOICE3.XA", 0x800F1574, 0x386DA, 0x13F600, 0x01640001},
    {"XA/VOICE4.XA", 0x800F1580, 0x3890A, 0x15F500, 0x01640001},
    {"XA/VOICE5.XA", 0x800F158C, 0x38B72, 0x17F400, 0x01640001},
};

constexpr uint32_t k_palettes = 0x800F16A0;
constexpr uint32_t k_palette_words[16] = {
    0xF8830000, 0xFD48FCC4, 0xFE31FDCD, 0xFAF7FAB5, 0xA8C7F79C, 0xD252B94A, 0xC8A5BC41, 0xD928AD08,
    0x805F0000, 0x85DE811F, 0x96FE869E, 0xFBBED7BF, 0xB94AA8C7, 0xCC62D274, 0xE8F3D8AB, 0xB21991DE,
};
constexpr uint32_t k_donor_palettes = 0xE2030;

constexpr uint32_t k_cue_pointers = 0x800F19F4;
constexpr uint32_t k_cue_words[6] = {0x800F1920, 0x800F1940, 0x800F1960, 0x800F1980, 0x800F19A0, 0x800F19C0};
constexpr uint32_t k_donor_cues = 0xE2384;  // guest 0x800F1B84
// The sixth table has no following pointer to bound it, so its end is fixed here.
constexpr uint32_t k_cue_end = 0x800F1B70;  // where the last table ends
constexpr uint32_t k_max_cue_bytes = 64;

constexpr uint32_t k_title_atlas = 0x10008;
constexpr uint32_t k_sprite_member = 18;
constexpr uint32_t k_sprite_atlas = 0x10002;
constexpr uint32_t k_atlas_bytes = 32768; // 256 x 256 at 4 bits per pixel
constexpr size_t k_title_frames = 31;
constexpr size_t k_frame_moved = 28;
constexpr uint8_t k_frame_shift = 42;

const char* k_missing_member = "Missing Velk language asset member";

// False when the option cannot be read or holds something other than exactly "true".
bool option_on(const char* option)
{
    char value[16];
    return psx_mod_option_value("velk.localization", "japanese-media", option, value, sizeof value)
           && std::string(value) == "true";
}

uint32_t u32_at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Tests the upper 16 bits alone, so 0x20000 to 0x2FFFF all count as headers.
bool sound_header(uint32_t id) { return (id & 0xFFFF0000u) == 0x20000u; }
// 0x1D0 has bits 4, 6, 7 and 8 set, so those four ids are bodies. The id < 32 test comes first
// because shifting a 32-bit value by 32 or more is undefined.
bool sound_body(uint32_t id) { return id < 32 && (0x1D0u >> id & 1); }

// Returns the first match or null. The pointer goes into the vector itself, so adding or removing
// members can leave it dangling.
VelkLanguage::Member* find_member(std::vector<VelkLanguage::Member>& members, uint32_t id)
{
    for (VelkLanguage::Member& m : members)
        if (m.id == id)
            return &m;
    return nullptr;
}

VelkLanguage::Member& member(std::vector<VelkLanguage::Member>& members, uint32_t id)
{
    VelkLanguage::Member* m = find_member(members, id);
    if (!m)
        throw std::runtime_error(k_missing_member);
    return *m;
}

// The donor counterpart of a US archive, unpacked; error when it is absent or unreadable.
std::vector<VelkLanguage::Member> donor_archive(const CorvaneV4::ModMode2Disc& disc, const std::string& us_path,
                                                const char* missing)
{
    const std::string path = donor_name(us_path, disc);
    std::vector<uint8_t> bytes;
    if (path.empty() || !disc.read(path, bytes))
        throw std::runtime_error(missing);
    return VelkLanguage::unpack(bytes);
}

// Table words are queued with upsert_patch() until publish() writes them, while archives are
// edited in the cache and mounted here. A piece of unexpected shape throws, which media_activate()
// turns into a halt.
void title_screen(const CorvaneV4::ModMode2Disc& disc)
{
    // In memory order the eight bytes 12 13 00 0B 0C 07 11 09 become 12 13 0B 0C 00 07 11 09: the
    // same values, with the zero moved from third to fifth place.
    upsert_patch(0x800F21A0, 0x0B001312, 0x0C0B1312);
    upsert_patch(0x800F21A4, 0x0911070C, 0x09110700);

    std::vector<uint8_t> exe;
    if (!disc.read(k_donor_exe, exe) || exe.size() < k_donor_palettes + 4 * 16)
        throw std::runtime_error("Japanese loading-logo palettes are missing");
    for (uint32_t i = 0; i < 16; i++)
        upsert_patch(k_palettes + 4 * i, k_palette_words[i], u32_at(&exe[k_donor_palettes + 4 * i]));

    std::vector<uint8_t> load;
    if (!disc.read("ARC/LOAD.ARC", load))
        throw std::runtime_error("Japanese title atlas is missing");
    std::vector<VelkLanguage::Member> donor_load = VelkLanguage::unpack(load);
    const uint32_t load_index = file_index("ARC/LOAD_U.ARC");
    VelkLanguage::Member* us_atlas = find_member(archive(load_index), k_title_atlas);
    VelkLanguage::Member* jp_atlas = find_member(donor_load, k_title_atlas);
    if (!us_atlas || !jp_atlas)
        throw std::runtime_error(k_missing_member);
    if (us_atlas->data.size() != jp_atlas->data.size())
        throw std::runtime_error("Japanese title atlas changed dimensions");
    // us_atlas points into the cached archive, so this changes what mount_archive() packs next.
    us_atlas->data = std::move(jp_atlas->data);
    mount_archive(load_index);

    uint32_t scene[2] = {};
    const char* scene_paths[2] = {"ARC/ST0E_U0.ARC", "ARC/COL0E_U0.ARC"};
    for (int k = 0; k < 2; k++) {
        std::vector<VelkLanguage::Member> donor = donor_archive(disc, scene_paths[k], "Japanese title scene is missing");
        scene[k] = file_index(scene_paths[k]);
        // Sound members keep their US data here, so the title option by itself leaves the sound
        // alone; sound_banks() replaces those. A US member the donor lacks throws, and members
        // found only on the donor are ignored.
        for (VelkLanguage::Member& m : archive(scene[k]))
            if (!sound_header(m.id) && !sound_body(m.id))
                m.data = member(donor, m.id).data;
    }
    // This archive is finished; the other scene archive waits until its sprite table is rebuilt
    // below.
    mount_archive(scene[1]);

    std::vector<VelkLanguage::Member>& stage = archive(scene[0]);
    VelkLanguage::Member& table = member(stage, k_sprite_member);
    std::vector<std::vector<uint8_t>> frames = VelkLanguage::sprite_frames(table.data);
    if (frames.size() != k_title_frames)
        throw std::runtime_error("Japanese title frame contract changed");
    // Lowers the third byte of each four-byte entry by 42. The cast keeps the low eight bits, so
    // 50 becomes 8 and 10 wraps to 224.
    for (size_t e = 2; e < frames[k_frame_moved].size(); e += 4)
        frames[k_frame_moved][e] = uint8_t(frames[k_frame_moved][e] - k_frame_shift);

    const std::vector<uint8_t>& atlas = member(stage, k_sprite_atlas).data;
    if (atlas.size() < k_atlas_bytes)
        throw std::runtime_error("Japanese title atlas changed dimensions");
    // 256 means none found yet, since cells are numbered 0 to 255.
    uint32_t cell = 256;
    for (uint32_t c = 0; c < 256 && cell == 256; c++) {
        bool clear = true;
        // A cell is 16 rows of 8 bytes, an atlas row is 128 bytes and a row of cells 2048, so cell
        // 17 starts at 2048 + 8 = 2056.
        for (uint32_t r = 0; r < 16 && clear; r++)
            for (uint32_t b = 0; b < 8 && clear; b++)
                clear = atlas[(c / 16) * 2048 + r * 128 + (c % 16) * 8 + b] == 0;
        if (clear)
            cell = c;
    }
    if (cell == 256)
        throw std::runtime_error("Japanese title has no transparent sprite cell");
    // Frames the scene may show that draw nothing: one entry naming the transparent cell.
    while (frames.size() < k_title_frames + 4)
        frames.push_back({0, uint8_t(cell), 0, 0});
    table.data = VelkLanguage::sprite_table(frames);
    mount_archive(scene[0]);
}

// Copies the six donor tables into newly allocated guest memory and redirects the US pointers to
// the copies. The bytes wait in guest_blobs until publish() writes them along with the patches.
void cue_tables(const CorvaneV4::ModMode2Disc& disc)
{
    std::vector<uint8_t> exe;
    // The six pointers must be inside the file before they are read.
    if (!disc.read(k_donor_exe, exe) || exe.size() < k_donor_cues + 4 * 6)
        throw std::runtime_error("Japanese cue tables are missing");
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t start = u32_at(&exe[k_donor_cues + 4 * i]);
        // A table runs up to the next pointer, so the pointers must rise; equal or falling ones
        // make end <= start and throw below.
        const uint32_t end = i < 5 ? u32_at(&exe[k_donor_cues + 4 * (i + 1)]) : k_cue_end;
        // The lower bound keeps start - k_exe_base at 0x800 or more, past the file header, and the
        // last test keeps the copy inside the file.
        if (start < 0x80010000u || end <= start || end - start > k_max_cue_bytes || end - k_exe_base > exe.size())
            throw std::runtime_error("Japanese XA cue table changed");
        const uint32_t at = psx_mod_alloc_guest_memory(end - start, 4);
        if (at == 0)
            throw std::runtime_error("Cannot allocate native XA cue table");
        state().guest_blobs.emplace_back(
            at, std::vector<uint8_t>(exe.begin() + (start - k_exe_base), exe.begin() + (end - k_exe_base)));
        upsert_patch(k_cue_pointers + 4 * i, k_cue_words[i], at);
    }
}

// Pairs by position: the k-th header belongs to the k-th body, on both discs. Counts and ids must
// agree before any data is exchanged for a pair, since a shifted pairing would join a header to
// another bank's samples.
void sound_banks(const CorvaneV4::ModMode2Disc& disc)
{
    const VelkTables& t = velk_tables();
    for (uint32_t i = 0; i < k_velk_file_count; i++) {
        if (t.VELKFileContracts[i].is_archive != 1)
            continue;
        std::vector<VelkLanguage::Member>& us = archive(i);
        bool has_header = false;
        for (const VelkLanguage::Member& m : us)
            has_header |= sound_header(m.id);
        // Skipping here, before donor_archive(), matters because that call throws when the donor
        // has no counterpart.
        if (!has_header)
            continue;
        const std::string path = t.VELKFiles[i].path;
        std::vector<VelkLanguage::Member> jp = donor_archive(disc, path, "Missing Japanese sound archive counterpart");
        std::vector<size_t> h, b, jh, jb;
        for (size_t k = 0; k < us.size(); k++) {
            if (sound_header(us[k].id))
                h.push_back(k);
            if (sound_body(us[k].id))
                b.push_back(k);
        }
        for (size_t k = 0; k < jp.size(); k++) {
            if (sound_header(jp[k].id))
                jh.push_back(k);
            if (sound_body(jp[k].id))
                jb.push_back(k);
        }
        if (b.size() != h.size() || jh.size() != h.size() || jb.size() != h.size())
            throw std::runtime_error("Japanese sound bank inventory changed");
        for (size_t k = 0; k < h.size(); k++) {
            if (jp[jb[k]].id != us[b[k]].id || us[h[k]].id != jp[jh[k]].id)
                throw std::runtime_error("Japanese VAB pair contract changed: " + path + " pair " + std::to_string(k));
            us[b[k]].data = jp[jb[k]].data;
            us[h[k]].data = jp[jh[k]].data;
        }
        // us is the cached list, so title changes made earlier to the same archive are packed
        // again with the new sound.
        mount_archive(i);
    }
}

} // namespace

void stream(const CorvaneV4::ModMode2Disc& disc, const uint8_t* image, const Stream& row)
{
    const std::string refused = std::string("Cannot mount Japanese stream ") + row.path;
    uint32_t lba = 0, size = 0, at = 0;
    if (!disc.find(row.path, lba, size) || size % 2048)
        throw std::runtime_error(refused);
    // The image holds 2336-byte bodies back to back, so sector 100 begins at byte 233600. The
    // 64-bit product lets the next test catch an offset too large for the 32-bit argument.
    const uint64_t offset = uint64_t(lba) * k_body;
    if (offset > UINT32_MAX || !psx_mod_append_disc_extent(k_resource, uint32_t(offset), size / 2048, &at))
        throw std::runtime_error(refused);
    upsert_patch(row.row, row.sector, at);
    // The directory size counts 2048 bytes a sector but the row counts 2336, so a file of 4096
    // bytes is entered as 4672.
    upsert_patch(row.row + 4, row.size, size / 2048 * k_body);
    upsert_patch(row.row + 8, row.subheader, u32_at(image + offset));
}

std::string donor_name(const std::string& us_path, const CorvaneV4::ModMode2Disc& disc)
{
    static const char* const k_rewrites[][2] = {
        {"_U.ARC", ".ARC"}, {"_U0.ARC", "_00.ARC"}, {"_U1.ARC", "_01.ARC"}, {"_UX.ARC", "_0X.ARC"}, {"_UZ.ARC", "_0Z.ARC"},
    };
    std::vector<std::string> candidates = {us_path};
    for (const auto& [from, to] : k_rewrites) {
        const size_t at = us_path.find(from);
        if (at != std::string::npos)
            candidates.push_back(std::string(us_path).replace(at, std::string(from).size(), to));
    }
    // Walks backwards so that a rewritten name wins and the US path is the last resort:
    // ARC/LOAD_U.ARC asks for ARC/LOAD.ARC first.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        uint32_t lba = 0, size = 0;
        if (disc.find(*it, lba, size))
            return *it;
    }
    return "";
}

CorvaneV4::ModMode2Disc donor_disc(const char* missing)
{
    const uint8_t* image = nullptr;
    uint64_t size = 0;
    if (!psx_mod_current_resource_bytes(k_resource, &image, &size))
        throw std::runtime_error(missing);
    return {image, size_t(size)};
}

void media_activate()
{
    try {
        // With both options off no donor disc is needed, so this returns before donor_disc() can
        // throw for a missing one.
        if (!option_on("voices") && !option_on("title-screen"))
            return;
        const CorvaneV4::ModMode2Disc disc = donor_disc("Select a verified Japanese disc");
        if (option_on("title-screen"))
            title_screen(disc);
        if (option_on("voices")) {
            for (const Stream& row : k_voices)
                stream(disc, disc.data, row);
            cue_tables(disc);
            sound_banks(disc);
        }
        std::fprintf(stderr, "velk.language: Japanese media prepared voices=%u title=%u\n",
                     unsigned(option_on("voices")), unsigned(option_on("title-screen")));
    } catch (const std::exception& e) {
        // fail() does not return, so a partly prepared set of patches never goes on to be
        // published.
        fail(e.what());
    }
}

} // namespace velk_localization

extern "C" int velk_register_media(void)
{
    return psx_mod_register_activation_plugin("velk.japanese-media", velk_localization::media_activate);
}

static const int s_registered = velk_register_media();
