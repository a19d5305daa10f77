// Disc identification. A TOC pass opens the image to mount (serial from SYSTEM.CNF, track
// table, fingerprint); a content pass reads the CHD through the reader, or the file that
// holds the data track as plain bytes (descriptor probe, a scan of the first 16 MiB for a
// "cdrom:" boot line, the optional CRC-32). Every image kind, CHD included, is then held
// to the netplay expectation when one is passed.
#include "runtime/media/disc/disc_identity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/media/disc/cue_sheet.h"
#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_path.h"
#include "runtime/media/disc/iso_reader.h"
#include "runtime/media/disc/media_file.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

    // The same limit in two units: 8192 sectors of 2048 bytes are 16,777,216 bytes, which is 16
    // MiB.
    constexpr size_t kScanBytes = 16u << 20;
    constexpr uint32_t kScanSectors = 8192;

    using FilePtr = PS1::MediaFile;

    bool is_primary_descriptor(const uint8_t* s)
    {
        return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1;
    }

    // Changes only a to z, whatever the locale; other bytes pass through as they are.
    std::string upper(std::string s)
    {
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return s;
    }

    // The volume identifier is the 32-byte field at offset 40 of the descriptor, padded with
    // blanks, which are cut off here. pvd must hold a whole descriptor.
    std::string label_of(const uint8_t* pvd)
    {
        std::string s(reinterpret_cast<const char*>(pvd + 40), 32);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
        return s;
    }

    // Finds the first "cdrom:" text that leads to a well-formed serial. With
    // "cdrom:\SLUS_123.45;1" the name is collected up to ";", stripped to SLUS12345 and returned
    // as "SLUS-12345". A hit whose name does not fit is passed over and the search goes on, since
    // the bytes may hold the key elsewhere. Returns empty when none fits.
    std::string scan_boot_serial(const uint8_t* data, size_t size)
    {
        // Leaves at least one byte after the six of the key, and ends at once for inputs of six
        // bytes or fewer, including an empty read.
        for (size_t p = 0; p + 6 < size; ++p) {
            static const char key[] = "cdrom:";
            bool hit = true;
            for (int i = 0; i < 6 && hit; ++i)
                hit = std::tolower(data[p + size_t(i)]) == key[i];
            if (!hit)
                continue;
            size_t q = p + 6;
            while (q < size && (data[q] == '\\' || data[q] == '/'))
                ++q;
            std::string collected;
            // The limit counts folders too and keeps a chance hit in binary data from collecting a
            // long run of bytes.
            while (q < size && collected.size() < 33) {
                const uint8_t c = data[q];
                if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';')
                    break;
                collected.push_back(char(c));
                ++q;
            }
            const size_t slash = collected.find_last_of("\\/");
            if (slash != std::string::npos)
                collected = collected.substr(slash + 1);
            std::string name;
            for (char c : collected)
                if (std::isalnum(static_cast<unsigned char>(c)))
                    name.push_back(char(std::toupper(static_cast<unsigned char>(c))));
            // Four letters and then five digits are required. Characters after the ninth are
            // tolerated and cut off by the return below.
            bool ok = name.size() >= 9;
            for (int i = 0; ok && i < 4; ++i)
                ok = std::isalpha(static_cast<unsigned char>(name[size_t(i)])) != 0;
            for (int i = 4; ok && i < 9; ++i)
                ok = std::isdigit(static_cast<unsigned char>(name[size_t(i)])) != 0;
            if (ok)
                return name.substr(0, 4) + "-" + name.substr(4, 5);
        }
        return {};
    }

    bool contains(const std::vector<uint8_t>& buf, const std::string& needle)
    {
        // std::search finds an empty needle at the start of any buffer, which would count as a
        // match.
        if (needle.empty())
            return false;
        return std::search(buf.begin(), buf.end(), needle.begin(), needle.end()) != buf.end();
    }

    // The serial may stand on the disc in either of two spellings, or match the one already read.
    // The buffer search respects case, so a boot line in lower case is matched only through
    // serial, which scan_boot_serial has put in upper case.
    bool expected_serial_matches(
        const std::vector<uint8_t>& buf, const std::string& serial, const std::string& expected)
    {
        const std::string e = upper(expected);
        std::string f = e;
        // Builds the boot file spelling: "SLUS-12345" becomes "SLUS_123.45". Any other shape is
        // searched for only as given.
        if (e.size() == 10 && e[4] == '-')
            f = e.substr(0, 4) + "_" + e.substr(5, 3) + "." + e.substr(8, 2);
        return contains(buf, e) || contains(buf, f) || (!serial.empty() && serial == e);
    }

    // Judges by the first four characters alone; a shorter serial or an unlisted prefix gives an
    // empty region.
    std::string region_from_serial(const std::string& s)
    {
        if (s.size() < 4)
            return {};
        const std::string p = upper(s.substr(0, 4));
        if (p == "SCUS" || p == "SLUS" || p == "LSP9")
            return "NTSC-U";
        if (p == "SCES" || p == "SLES" || p == "SCED" || p == "SLED")
            return "PAL";
        if (p == "SCPS" || p == "SLPS" || p == "SLPM" || p == "SCPM" || p == "ESPM")
            return "NTSC-J";
        return {};
    }

    // Runs before the content pass, so a serial found through SYSTEM.CNF takes precedence over one
    // found by scanning. A failure here does not stop the content pass, which opens the image by
    // itself.
    void toc_pass(DiscIdentity& id, const fs::path& mount)
    {
        PS1::ISOReader reader;
        if (!reader.Open(mount.string())) {
            id.toc_available = false;
            id.message = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
            return;
        }
        id.toc_available = true;
        uint8_t pvd[2048];
        // SYSTEM.CNF is looked up only after the descriptor shows an ISO 9660 volume. Without one
        // the serial stays empty, but the track table is still recorded.
        if (reader.ReadSector(16, pvd) && is_primary_descriptor(pvd)) {
            std::vector<uint8_t> cnf(4096);
            const uint64_t n = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
            // Only the n bytes actually read are searched; a missing file with nothing read leaves
            // the serial empty.
            id.serial = scan_boot_serial(cnf.data(), size_t(n));
        }
        // Same floor of one track as in disc_toc_fingerprint, so the reported count agrees with
        // the hashed one.
        id.track_count = std::max<int32_t>(1, int32_t(reader.TrackCount()));
        id.sector_count = reader.GetSectorCount();
        id.toc_fingerprint = disc_toc_fingerprint(reader);
    }

    // scan is null when the data could not be read: the serial from toc_pass is then kept and the
    // match is not evaluated.
    void finish_serial(DiscIdentity& id, const std::vector<uint8_t>* scan, const std::string& expected)
    {
        if (scan) {
            if (id.serial.empty())
                id.serial = scan_boot_serial(scan->data(), scan->size());
            if (id.serial_expected)
                id.serial_matches = expected_serial_matches(*scan, id.serial, expected);
        }
        // Falls back to the expected serial when none was found, so a region can be reported that
        // the disc itself did not show. The same fallback serves images without a descriptor.
        id.region = region_from_serial(id.serial.empty() ? expected : id.serial);
    }

    // Works on decoded sectors: 2048-byte user data for the descriptor and the scan, raw sectors
    // for the CRC. Its results go into the same fields as those of file_pass.
    void chd_pass(
        DiscIdentity& id, const fs::path& mount, const std::string& expected, uint32_t expected_crc, bool compute_crc)
    {
        PS1::ISOReader reader;
        if (!reader.Open(mount.string())) {
            id.message = "Could not open or decode the CHD disc image.";
            return;
        }
        id.image_opened = true;
        uint8_t pvd[2048];
        id.iso9660 = reader.ReadSector(16, pvd) && is_primary_descriptor(pvd);
        if (!id.iso9660) {
            id.message = "No ISO9660 CD001 header was found in the CHD data track.";
            id.region = region_from_serial(expected);
            return;
        }
        id.volume_label = label_of(pvd);
        // A disc shorter than the limit is scanned whole, and the buffer is sized to match.
        const uint32_t sectors = std::min(reader.GetSectorCount(), kScanSectors);
        std::vector<uint8_t> scan(size_t(sectors) * 2048);
        bool scanned = true;
        for (uint32_t lba = 0; lba < sectors && scanned; ++lba)
            scanned = reader.ReadSector(lba, &scan[size_t(lba) * 2048]);
        if (!scanned)
            id.message = "The CHD header is present, but its data track could not be scanned.";
        // After a failed read the partly filled buffer is withheld, because its unread tail is
        // zeros and a missing serial there would prove nothing.
        finish_serial(id, scanned ? &scan : nullptr, expected);
        if (!compute_crc)
            return;
        // CRC-32 starts from all ones and is inverted at the end. The running value is carried
        // across updates, so the result does not depend on the piece size.
        uint32_t crc = 0xFFFFFFFFu;
        uint8_t raw[2352];
        const uint32_t total = reader.GetSectorCount();
        // Takes all 2352 bytes of each sector, unlike the scan. An unreadable sector returns
        // before crc_computed is set, so a partial value is never reported or compared.
        for (uint32_t lba = 0; lba < total; ++lba) {
            if (!reader.ReadRawSector(lba, raw)) {
                id.message = "The CHD opened, but a raw sector could not be decoded.";
                return;
            }
            crc = crc32_update(crc, raw, sizeof raw);
        }
        id.crc32 = ~crc;
        id.crc_computed = true;
        if (id.crc_expected)
            id.crc_matches = id.crc32 == expected_crc;
    }

    void file_pass(DiscIdentity& id, const DiscPathResolution& r, const std::string& expected, uint32_t expected_crc,
        bool compute_crc)
    {
        // A sheet that could not be mounted is no image: its text must not be probed as one.
        FilePtr f(
            path_has_extension_ci(r.data_path, ".cue") ? nullptr : std::fopen(r.data_path.string().c_str(), "rb"));
        // On some platforms fopen succeeds on a directory, so a folder is ruled out separately and
        // reported like a file that did not open.
        std::error_code ec;
        if (f && fs::is_directory(r.data_path, ec))
            f.reset();
        if (!f) {
            id.message
                = !r.message.empty() ? r.message : "Could not open the disc image or its CUE-referenced BIN file.";
            return;
        }
        id.image_opened = true;
        if (std::fseek(f.get(), 0, SEEK_END) != 0)
            return;
        const long size = std::ftell(f.get());
        // A failed ftell gives a negative size, which becomes 0; both probes are then skipped and
        // the image is reported as having no descriptor.
        const uint64_t n = size > 0 ? uint64_t(size) : 0;

        uint8_t pvd[2048];
        // The smallest raw image that holds a whole sector 16: 16 * 2352 + 24 + 2048 = 39704
        // bytes.
        if (n >= 39704) {
            // Raw sector 16: the mode byte says where its user data begins.
            uint8_t mode = 0;
            // Sector 16 starts at byte 37632 and its mode byte is at 37647. In mode 1 the user
            // data follows the 16 header bytes, at 37648; otherwise 8 subheader bytes come first,
            // so it starts at 37656.
            const uint64_t base = 16 * 2352;
            const uint64_t offset
                = PS1::media_read_at(f.get(), base + 15, &mode, 1) && mode == 1 ? base + 16 : base + 24;
            id.iso9660 = PS1::media_read_at(f.get(), offset, pvd, sizeof pvd) && is_primary_descriptor(pvd);
        }
        // Second try for images of plain 2048-byte sectors, where sector 16 starts at 16 * 2048 =
        // 32768 and ends at 34816. It also catches images too short for the raw probe.
        if (!id.iso9660 && n >= 34816)
            id.iso9660 = PS1::media_read_at(f.get(), 32768, pvd, sizeof pvd) && is_primary_descriptor(pvd);
        if (!id.iso9660) {
            id.message = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
            id.region = region_from_serial(expected);
            return;
        }
        id.volume_label = label_of(pvd);

        std::vector<uint8_t> scan(size_t(std::min<uint64_t>(n, kScanBytes)));
        const bool scanned = PS1::media_read_at(f.get(), 0, scan.data(), scan.size());
        if (!scanned)
            id.message = "The ISO header is present, but the image could not be scanned.";
        finish_serial(id, scanned ? &scan : nullptr, expected);
        // Gives back up to 16 MiB before the whole file is read; finish_serial was the last user
        // of the buffer.
        scan.clear();
        scan.shrink_to_fit();

        if (!compute_crc)
            return;
        std::vector<uint8_t> piece(1u << 20);
        uint32_t crc = 0xFFFFFFFFu;
        // The probes and the scan moved the file position, and the CRC must cover the file from
        // its first byte.
        if (std::fseek(f.get(), 0, SEEK_SET) != 0)
            return;
        size_t got;
        while ((got = std::fread(piece.data(), 1, piece.size(), f.get())) > 0)
            crc = crc32_update(crc, piece.data(), got);
        // fread returns 0 both at the end and on an error, so only this test tells a complete CRC
        // from one cut short.
        if (std::ferror(f.get())) {
            id.message = "The disc image could not be read to the end for its CRC-32.";
            return;
        }
        id.crc32 = ~crc;
        id.crc_computed = true;
        if (id.crc_expected)
            id.crc_matches = id.crc32 == expected_crc;
    }

} // namespace

// Starts from a pass each time, so it can be applied again with another expectation. The tests
// form one chain and the first failure gives the message. Each later test is optional: a track
// count below 1, an unset lead-out check or an empty fingerprint asks for nothing. An unreadable
// TOC fails in any case, as the other fields would then hold nothing measured.
void apply_netplay_disc_expect(DiscIdentity& id, const NetplayDiscExpect& expect)
{
    id.netplay_ok = true;
    id.netplay_message.clear();
    char buf[160];
    auto fail = [&](const std::string& text) {
        id.netplay_ok = false;
        id.netplay_message = text;
    };
    if (!id.toc_available) {
        fail("Disc TOC could not be opened for netplay.");
    } else if (expect.require_cue && (id.cue_fallback || !id.via_cue)) {
        fail("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    } else if (expect.required_tracks >= 1 && id.track_count != expect.required_tracks) {
        std::snprintf(buf, sizeof buf,
            "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).", int(id.track_count),
            int(expect.required_tracks));
        fail(buf);
    } else if (expect.check_leadout && id.sector_count != expect.required_leadout_lba) {
        std::snprintf(buf, sizeof buf, "Disc lead-out LBA %u != required %u.", unsigned(id.sector_count),
            unsigned(expect.required_leadout_lba));
        fail(buf);
    } else if (!expect.required_disc_fp.empty() && id.toc_fingerprint != expect.required_disc_fp) {
        fail("Disc TOC fingerprint does not match this build's required dump.");
    }
}

// Both passes run whatever the first one finds, and they fill one record. A message from the
// content pass replaces that of the TOC pass, while a content pass without trouble leaves the
// earlier one standing.
DiscIdentity identify_disc(const fs::path& image, const std::string& expected_serial, uint32_t expected_crc,
    bool has_expected_crc, bool compute_crc, const NetplayDiscExpect* expect)
{
    DiscIdentity id;
    id.serial_expected = !expected_serial.empty();
    id.crc_expected = has_expected_crc;
    const DiscPathResolution r = resolve_disc_path(image);
    id.via_cue = r.via_cue;
    id.cue_fallback = r.cue_fallback;
    id.redirected = r.redirected;
    toc_pass(id, r.mount_path);

    // The mounted file's extension, in any letter case, picks the pass: only a CHD has to be
    // decoded through the reader, while other images are read as plain bytes.
    std::string ext = r.mount_path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".chd")
        chd_pass(id, r.mount_path, expected_serial, expected_crc, compute_crc);
    else
        file_pass(id, r, expected_serial, expected_crc, compute_crc);

    // This comes last because it judges fields the passes fill. Without an expectation, netplay_ok
    // is cleared only when neither pass could open the image.
    if (expect)
        apply_netplay_disc_expect(id, *expect);
    else if (!id.image_opened && !id.toc_available)
        id.netplay_ok = false;
    return id;
}

} // namespace CorvaneV4
