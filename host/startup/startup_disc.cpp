// Disc validation (see startup_disc.h). The translated game depends on one release's data,
// so the check before boot refuses an image it cannot open and warns about one that is not
// the expected game; the launcher's check grades each image for its checklist.
#include "host/startup/startup_disc.h"

#include "host/startup/startup_message.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/lobby/lobby_client.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_path.h"
#include "runtime/media/disc/iso_reader.h"

#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

// Judges a disc image twice over: before boot, where the answer is go or stop with message boxes,
// and for the launcher, where it is a filled record plus the session globals below. Both paths
// find the expected game ID by upper-cased file stem, hand it to identify_disc, and also ask
// required_disc_content_matches, whose refusal outranks every other finding. The tables must be
// filled before either check runs, because an empty serial table makes the default serial apply to
// whatever disc is chosen.
std::map<std::string, std::string> g_disc_serials;
std::map<std::string, std::string> g_disc_netplay_fps;
CorvaneV4::NetplayDiscExpect g_netplay_disc_expect;
std::string g_lnch_expected_serial;
uint32_t g_lnch_expected_crc;
bool g_lnch_has_crc;
bool g_lnch_netplay_available;
std::string g_launcher_disc_path;
std::string g_session_disc_fp;
bool g_session_netplay_disc_ok;

namespace {

// Changes the letters a to z alone; bytes outside ASCII pass through, so keys do not depend on the
// locale.
std::string upper_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// N is deduced from the destination array, so the cut follows the field's own size: with N = 8, a
// 10-byte text leaves 7 bytes and the closing zero.
template <size_t N> void copy_cut(char (&dst)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// ISO 9660 reserves sectors 0 to 15 as the system area, so the volume descriptors start at 16.
constexpr uint32_t k_pvd_lba = 16;
constexpr size_t k_volume_blocks_at = 80; // the primary descriptor's volume space size (both-endian)

// "The image is cut short ..." when the ISO 9660 volume claims more sectors than the image
// holds (a download or copy that stopped early reads as a good disc up to the cut), else
// empty; an image without a volume descriptor says nothing here.
std::string cut_short_note(const fs::path& disc)
{
    PS1::ISOReader iso;
    uint8_t pvd[2048];
    // The order matters: pvd is uninitialised until ReadSector succeeds. Type 1 followed by
    // "CD001" marks a primary descriptor, and without it bytes 80 onwards would not be a volume
    // size.
    if (!iso.Open(disc.string()) || !iso.ReadSector(k_pvd_lba, pvd) || pvd[0] != 1 ||
        std::memcmp(pvd + 1, "CD001", 5) != 0)
        return "";
    const uint32_t claimed = PS1::ISOReader::Read733(pvd + k_volume_blocks_at);
    const uint32_t held = iso.GetSectorCount();
    // More sectors than claimed is no fault. A claim of 300000 against 250000 held yields the
    // note.
    if (held >= claimed)
        return "";
    return "The disc image is cut short: its file system takes " + std::to_string(claimed) +
           " sectors, the image holds " + std::to_string(held) + ".";
}

} // namespace

void report_missing_disc(const fs::path& disc)
{
    const std::string text = "No file exists at the selected path.\n\nSelected path:\n" + disc.string();
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Disc Image Not Found", text.c_str());
}

// "Game (USA).cue" and "game (usa).bin" both give "GAME (USA)". Folder and extension are dropped,
// so files of the same stem in two folders share one key.
std::string disc_stem_key(const fs::path& path) { return upper_ascii(path.stem().string()); }

fs::path normalize_disc_path_for_launch(const fs::path& path)
{
    return CorvaneV4::resolve_disc_path(path).mount_path;
}

// Compares stem keys, so a disc moved to another folder or picked by another extension still finds
// its place. The first match wins; an empty path or no match gives -1.
int roster_index_for_disc(const std::vector<fs::path>& roster, const fs::path& disc)
{
    if (disc.empty())
        return -1;
    const std::string key = disc_stem_key(disc);
    for (size_t i = 0; i < roster.size(); i++)
        if (disc_stem_key(roster[i]) == key)
            return int(i);
    return -1;
}

// Goes by the prefix whatever its case: "slus-00594" gives "(USA)". Unknown prefixes and texts of
// two characters or fewer give an empty label.
std::string region_label_from_serial(const std::string& serial)
{
    if (serial.size() <= 2)
        return "";
    const std::string up = upper_ascii(serial);
    // substr stops at the end of the text, so a three-character serial makes both strings equal
    // instead of throwing.
    const std::string four = up.substr(0, 4), three = up.substr(0, 3);
    if (up.size() >= 4) {
        if (four == "SCUS" || four == "SLUS" || three == "LSP")
            return "(USA)";
        if (four == "SCES" || four == "SLES")
            return "(Europe)";
    } else if (three == "LSP") {
        return "(USA)";
    }
    if (four == "SCPS" || four == "SLPS" || four == "SLPM")
        return "(Japan)";
    return "";
}

// The default counts only while the table is empty. Once one disc is listed, an unlisted disc gets
// an empty string, which both checks take as "accept any game ID".
std::string expected_serial_for_disc(const fs::path& disc, const std::string& default_serial)
{
    if (g_disc_serials.empty())
        return default_serial;
    const auto it = g_disc_serials.find(disc_stem_key(disc));
    return it == g_disc_serials.end() ? std::string() : it->second;
}

// Replaces the fingerprint alone in a copy of the default; an unlisted disc keeps the default one,
// unlike the serial lookup above.
CorvaneV4::NetplayDiscExpect netplay_expect_for_disc(const fs::path& disc)
{
    CorvaneV4::NetplayDiscExpect expect = g_netplay_disc_expect;
    if (!g_disc_netplay_fps.empty())
        if (const auto it = g_disc_netplay_fps.find(disc_stem_key(disc)); it != g_disc_netplay_fps.end())
            expect.required_disc_fp = it->second;
    return expect;
}

std::string session_disc_path(const fs::path& disc)
{
    const fs::path effective = CorvaneV4::mod_runtime_effective_disc_path();
    if (effective.empty())
        return disc.string();
    std::printf("corvane: stock disc remains %s; mounting private mod cache %s\n", disc.c_str(), effective.c_str());
    return effective.string();
}

bool validate_disc_for_launch(const fs::path& disc, const std::string& default_serial)
{
    std::string reason;
    // Runs before identification and refuses with a line on standard error, without a box from
    // here.
    if (!CorvaneV4::required_disc_content_matches(disc, CorvaneV4::required_disc_sha256(), &reason,
                                                  CorvaneV4::required_disc_fps())) {
        std::fprintf(stderr, "corvane: %s\n", reason.c_str());
        return false;
    }
    const std::string expected = expected_serial_for_disc(disc, default_serial);
    const CorvaneV4::DiscIdentity id = CorvaneV4::identify_disc(disc, expected, 0, false, false, nullptr);
    // With no expected serial there is nothing to contradict, so the ID counts as good.
    const bool id_good = expected.empty() || id.serial_matches;
    std::string message = id.message;
    // The texts here fill in only where identify_disc left its message empty, so its own wording
    // is kept.
    if (id.image_opened && id.iso9660 && !id_good && message.empty())
        message = "The disc header is readable, but it does not contain the expected game ID " +
                  upper_ascii(expected) + " in the early disc metadata.";
    if (id.image_opened && !id.iso9660 && message.empty())
        message = "The image holds no PlayStation data track (no ISO 9660 volume was found).";
    const std::string cut = id.image_opened && id.iso9660 ? cut_short_note(disc) : std::string();
    if (!cut.empty())
        message = message.empty() ? cut : message + "\n\n" + cut;
    // An image that opens is let through whatever the warning says; failing to open is what
    // returns false here. A cut-short image warns even when its game ID matches.
    if (id.image_opened) {
        if (!id.iso9660 || !id_good || !cut.empty()) {
            const std::string text =
                message + "\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.";
            startup_message(PLAT_SDL_MESSAGE_WARNING, "Disc Image Warning", text.c_str());
        }
        return true;
    }
    const std::string text = message + "\n\nSelected path:\n" + disc.string();
    startup_message(PLAT_SDL_MESSAGE_WARNING, "Disc Image Not Found", text.c_str());
    return false;
}

// Returns 0 for missing arguments and 1 otherwise, so a bad disc shows in the verdict, not in the
// return value.
int ae_disc_verify(const char* path, SkiffLauncherCDiscVerify* out)
{
    if (!path || !*path || !out)
        return 0;
    g_launcher_disc_path = path;
    *out = SkiffLauncherCDiscVerify {};
    const std::string expected = expected_serial_for_disc(path, g_lnch_expected_serial);
    const CorvaneV4::NetplayDiscExpect expect = netplay_expect_for_disc(path);
    const CorvaneV4::DiscIdentity id = CorvaneV4::identify_disc(path, expected, g_lnch_expected_crc, g_lnch_has_crc,
                                                                g_lnch_has_crc,
                                                                g_lnch_netplay_available ? &expect : nullptr);
    // When no serial was read from the image, the field shows the expected one instead.
    copy_cut(out->serial, id.serial.empty() ? expected : id.serial);
    copy_cut(out->region, id.region);
    out->iso_header_ok = id.iso9660;
    if (g_lnch_netplay_available) {
        out->track_count = id.track_count;
        out->expected_match = id.netplay_ok;
        copy_cut(out->fingerprint, id.toc_fingerprint);
        copy_cut(out->note, id.netplay_message);
        g_session_disc_fp = id.toc_fingerprint;
        // A passing layout without a fingerprint does not count, since there would be nothing to
        // compare with the other players.
        g_session_netplay_disc_ok = id.netplay_ok && !id.toc_fingerprint.empty();
        psx_lobby_set_disc_fp(id.toc_fingerprint.c_str());
    } else {
        // Without netplay there is no layout to miss, and the session values of an earlier disc
        // are cleared.
        out->expected_match = 1;
        g_session_disc_fp.clear();
        g_session_netplay_disc_ok = false;
    }
    // 3 is an unreadable image or the wrong game, 2 the right game with a differing CRC or netplay
    // layout, 1 a match. A CRC that was not computed does not lower the verdict.
    if (!id.image_opened || !id.iso9660 || (!expected.empty() && !id.serial_matches))
        out->verdict = 3;
    else if ((g_lnch_has_crc && id.crc_computed && !id.crc_matches) || (g_lnch_netplay_available && !id.netplay_ok))
        out->verdict = 2;
    else
        out->verdict = 1;
    std::string reason;
    // Comes last so that it overrides the result above: a disc graded 1 still ends at 3, with the
    // reason replacing the netplay note.
    if (!CorvaneV4::required_disc_content_matches(path, CorvaneV4::required_disc_sha256(), &reason,
                                                  CorvaneV4::required_disc_fps())) {
        out->verdict = 3;
        out->expected_match = 0;
        g_session_netplay_disc_ok = false;
        copy_cut(out->note, reason);
    }
    return 1;
}
