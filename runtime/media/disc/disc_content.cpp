// Fingerprints and content digests of disc images and the pinned-disc check. The TOC text
// is "corvane-toc-v1", the track and lead-out counts and one line per track; digests and
// fingerprints compare as exact lower-case hexadecimal text. Checks fail closed: an image
// that cannot be read or measured never matches anything pinned.
#include "runtime/media/disc/disc_content.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/core/util/psx_sha256.h"
#include "runtime/media/disc/cue_sheet.h"
#include "runtime/media/disc/disc_digest_cache.h"
#include "runtime/media/disc/disc_path.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

    // The high half of each byte comes first, so 0x3a becomes the characters "3a". Pinned values
    // are matched as exact text, so the lower-case digit table is part of the result: writing "3A"
    // instead would make a pinned digest miss.
    std::string hex_digest(const uint8_t d[32])
    {
        static const char* digits = "0123456789abcdef";
        std::string s(64, '0');
        for (int i = 0; i < 32; ++i) {
            s[size_t(2 * i)] = digits[d[i] >> 4];
            s[size_t(2 * i + 1)] = digits[d[i] & 15];
        }
        return s;
    }

    // Plain string equality: a list entry with upper-case digits or a stray blank matches nothing,
    // and an empty list matches nothing either. Callers therefore test for an empty list
    // themselves, since there it means that nothing is pinned.
    bool listed(const std::vector<std::string>& list, const std::string& value)
    {
        return std::find(list.begin(), list.end(), value) != list.end();
    }

    // Looks at the first seven bytes of s: type 1, the "CD001" mark and version 1. The caller
    // passes the user data of sector 16, without any raw sector header before it.
    bool is_primary_descriptor(const uint8_t* s)
    {
        return s[0] == 1 && std::memcmp(s + 1, "CD001", 5) == 0 && s[6] == 1;
    }

} // namespace

// The list is built on the first call and handed out as a mutable reference with no lock around
// it, so it has to be filled before other threads read it. required_disc_fps works the same way.
std::vector<std::string>& required_disc_sha256()
{
    static std::vector<std::string> list;
    return list;
}

std::vector<std::string>& required_disc_fps()
{
    static std::vector<std::string> list;
    return list;
}

std::string disc_toc_fingerprint(const PS1::ISOReader& reader)
{
    // At least one track is described, so a reader that reports no tracks still gives a text with
    // a "t=1" line.
    int tracks = int(reader.TrackCount());
    if (tracks < 1)
        tracks = 1;
    // This text is the hash input, so its spelling, order and line ends are fixed: changing one
    // byte changes the fingerprint of every disc and unpins the lists. A single data track
    // starting at 0 with no pregap and 1000 sectors gives "tracks=1", "leadout=1000" and
    // "t=1,a=0,start=0,pregap=0" after the version line.
    std::string text = "corvane-toc-v1\ntracks=" + std::to_string(tracks)
        + "\nleadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    for (int i = 1; i <= tracks; ++i)
        text += "t=" + std::to_string(i) + ",a=" + (reader.TrackIsAudio(i) ? "1" : "0") + ",start="
            + std::to_string(reader.TrackStartLBA(i)) + ",pregap=" + std::to_string(reader.TrackPregapLBA(i)) + "\n";
    uint8_t digest[32];
    psx_sha256_compute(text.data(), text.size(), digest);
    return hex_digest(digest);
}

namespace {

// Passed through the cache's void pointer to compute_digest: chd picks the way of hashing, and
// error brings the failure text back. On a cache hit compute_digest does not run and error stays
// empty.
struct DigestCall {
    bool chd;
    std::string error;
};

// The digest itself: every raw sector of a CHD, else the data file's bytes.
bool compute_digest(const fs::path& hashed, std::string& digest, void* user)
{
    DigestCall& call = *static_cast<DigestCall*>(user);
    uint8_t out[32];
    if (call.chd) {
        PS1::ISOReader reader;
        if (!reader.Open(hashed.string())) {
            call.error = "cannot decode image fingerprint: " + hashed.string();
            return false;
        }
        PsxSha256Ctx ctx;
        psx_sha256_init(&ctx);
        uint8_t sector[2352];
        const uint32_t n = reader.GetSectorCount();
        // Hashes the decoded sectors at their full 2352 bytes, not the CHD file itself, so the
        // digest does not depend on how the container packs them. One unreadable sector ends the
        // call with digest still unset, so a partial hash is never handed on.
        for (uint32_t lba = 0; lba < n; ++lba) {
            if (!reader.ReadRawSector(lba, sector)) {
                call.error = "cannot finish decoding image fingerprint: " + hashed.string();
                return false;
            }
            psx_sha256_update(&ctx, sector, sizeof sector);
        }
        psx_sha256_final(&ctx, out);
    } else {
        const int rc = psx_sha256_file(hashed.string().c_str(), out);
        if (rc != 0) {
            call.error = (rc == 1 ? "cannot fingerprint image: " : "cannot finish fingerprinting image: ") + hashed.string();
            return false;
        }
    }
    digest = hex_digest(out);
    return true;
}

} // namespace

// The digest is emptied first and again on a failed computation, so a false return leaves no old
// value behind. error may be null and is written only on failure.
bool disc_content_sha256(const fs::path& image, std::string& digest, std::string* error)
{
    digest.clear();
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };
    if (image.empty())
        return fail("cannot fingerprint image: no disc image was selected");
    const DiscPathResolution r = resolve_disc_path(image);
    // The kind is taken from the file that would be mounted, not from the path the caller gave,
    // and lower-cased so that ".CHD" counts too.
    std::string ext = r.mount_path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    DigestCall call{ext == ".chd", {}};
    // A sheet that could not be mounted holds no data track to measure.
    if (!call.chd && path_has_extension_ci(r.data_path, ".cue"))
        return fail("cannot fingerprint image: " + r.data_path.string());
    // The cache key is the file whose bytes decide the digest: the CHD itself, or the data file a
    // sheet leads to. An edit to the sheet alone therefore leaves a known digest valid.
    if (!disc_digest_cache_get(call.chd ? r.mount_path : r.data_path, digest, compute_digest, &call)) {
        digest.clear();
        return fail(call.error);
    }
    return true;
}

// message may be null and is left untouched when the result is true. With both lists empty the
// image is not even opened.
bool required_disc_content_matches(const fs::path& image, const std::vector<std::string>& sha256_list,
    std::string* message, const std::vector<std::string>& fingerprint_list)
{
    auto say = [&](const std::string& text) {
        if (message)
            *message = text;
    };
    if (sha256_list.empty() && fingerprint_list.empty())
        return true;
    if (!fingerprint_list.empty()) {
        // Separates a layout that was read and differs from one that could not be read. checked
        // stays false for an empty path, an image that does not open or a sector 16 without a
        // primary descriptor, and each of these is refused below.
        bool checked = false;
        if (!image.empty()) {
            const DiscPathResolution r = resolve_disc_path(image);
            PS1::ISOReader reader;
            uint8_t pvd[2048];
            if (reader.Open(r.mount_path.string()) && reader.ReadSector(16, pvd) && is_primary_descriptor(pvd)) {
                checked = true;
                if (!listed(fingerprint_list, disc_toc_fingerprint(reader))) {
                    say("Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
                    return false;
                }
            }
        }
        if (!checked) {
            say("Cannot verify the required original disc layout. Select the original supported disc image.");
            return false;
        }
        // With only fingerprints pinned the layout decides alone, and the costly read of the whole
        // image is skipped.
        if (sha256_list.empty())
            return true;
    }
    std::string digest, error;
    if (!image.empty() && disc_content_sha256(image, digest, &error)) {
        if (listed(sha256_list, digest))
            return true;
        say("Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: "
            + digest);
        return false;
    }
    // error is empty here when no image was given, because disc_content_sha256 was then not
    // called; the general request to select an image stands in for it.
    say("Cannot verify the required original disc. "
        + (error.empty() ? std::string("Select the original supported disc image.") : error));
    return false;
}

} // namespace CorvaneV4
