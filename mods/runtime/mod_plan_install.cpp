// Plan installation: before anything of the running state changes, the plan is proved on
// the user's disc (stock ranges of checked overlays, the derived disc found in the cache or
// built by the trusted decoder and verified, published by rename only once whole and
// synced); then the selections are saved when they changed, the plan committed and the
// sector index built in one step.
#include <cstdio>
#include <fstream>
#include <system_error>

#include "host/diag/host_launch_timing.h"
#include "mods/packages/mod_values.h"
#include "mods/runtime/mod_donor_media.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_runtime.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"
#include "runtime/core/util/psx_sha256.h"
#include "runtime/media/disc/disc_content.h"

namespace CorvaneV4 {
namespace mod_live {

namespace fs = std::filesystem;

namespace {

// Proves a resolved plan against the user's disc and then swaps it into the shared runtime state.
// install_plan drives the order: refuse a failed resolution, apply the netplay rules, hash the
// stock ranges, find or build the derived disc, save the selections, and last replace the plan and
// rebuild its sector index. The steps that can refuse come before the swap, so a refusal leaves
// the committed plan and its index in place. The index stores positions in the plan's lists, so
// the two must change together.
std::string owner(const std::string& package, const std::string& feature) { return package + "/" + feature; }

// Finishes the hash context, so it is called once, after the last update.
std::string digest_text(PsxSha256Ctx& ctx)
{
    uint8_t d[32];
    psx_sha256_final(&ctx, d);
    return hex_bytes(std::vector<uint8_t>(d, d + 32));
}

// Folds only ASCII letters, independent of the locale: "GAME.CHD" gives ".chd".
std::string lower_extension(const fs::path& path)
{
    std::string e = path.extension().string();
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return e;
}

// The stock bytes an overlay covers, hashed piecewise from the source disc.
bool stock_range_digest(const fs::path& disc, const ModResolution::Overlay& o, std::string& digest, std::string* error)
{
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    const bool user = o.target == ModPatchTarget::disc_user;
    // The offset counts in the target's own space, 2048 bytes a sector for user data and 2352 for
    // raw. The length is the payload's, as the overlay covers that many stock bytes.
    uint64_t pos = o.offset, left = o.payload.size();
    if (lower_extension(disc) == ".chd") {
        PS1::ISOReader reader;
        if (!reader.Open(disc.string()))
            return fail(error, "cannot open stock CHD range: " + disc.string());
        const uint32_t size = user ? 2048 : 2352;
        std::vector<uint8_t> sector(2352);
        while (left > 0) {
            // User offset 5000 gives sector 2 and 904 bytes into it; the first piece is then at
            // most 1144 bytes, up to the sector's end, and the next starts at sector 3.
            const uint64_t lba = pos / size, in = pos % size;
            // Checked before the sector number is narrowed to 32 bits, so an offset far past the
            // end fails here instead of wrapping to a low sector.
            if (lba >= reader.GetSectorCount())
                return fail(error, "overlay expected range exceeds stock CHD");
            const bool read = user ? reader.ReadSector(uint32_t(lba), sector.data())
                                   : reader.ReadRawSector(uint32_t(lba), sector.data());
            if (!read)
                return fail(error, "cannot decode stock CHD overlay range");
            const uint64_t take = std::min<uint64_t>(size - in, left);
            psx_sha256_update(&ctx, sector.data() + in, size_t(take));
            pos += take;
            left -= take;
        }
        digest = digest_text(ctx);
        return true;
    }
    std::string why;
    const fs::path image = raw_image_path(disc, &why);
    if (image.empty())
        return fail(error, why);
    std::ifstream file(image, std::ios::binary);
    if (!file)
        return fail(error, "cannot open stock image range: " + image.string());
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    // tellg gives -1 on failure, which would turn into a huge size in the unsigned cast below.
    if (!file || end < 0)
        return fail(error, "cannot size stock image: " + image.string());
    const uint64_t file_size = uint64_t(end);
    // An image made of whole 2352-byte sectors needs user offsets translated past the sector
    // headers. Otherwise, and for raw targets, the offset is used directly as the file position.
    const bool mapped = user && file_size != 0 && file_size % 2352 == 0;
    std::vector<char> piece(2048);
    while (left > 0) {
        uint64_t at = pos, take = std::min<uint64_t>(left, 2048);
        if (mapped) {
            // The user data follows the sector's header: at 16 in a Mode 1 sector (no
            // subheader), at 24 in a Mode 2 one, as the drive reads them.
            const uint64_t sector = pos / 2048 * 2352;
            // Mode 2 is assumed when the header lies past the end of the file; the range check
            // below then refuses the piece.
            char mode = 2;
            if (sector + 16 <= file_size) {
                file.seekg(std::streamoff(sector + 15));
                if (!file.read(&mode, 1))
                    return fail(error, "cannot read stock image overlay range");
            }
            // User offset 5000 falls in the sector at byte 4704, whose mode byte is at 4719. Mode
            // 2 gives 4704 + 24 + 904 = 5632, Mode 1 gives 5624.
            at = sector + (mode == 1 ? 16 : 24) + pos % 2048;
            // A piece stops at the end of the sector's user data, because the bytes after it are
            // not part of the user space.
            take = std::min<uint64_t>(take, 2048 - pos % 2048);
        }
        // Written as a subtraction so that a very large position cannot overflow the sum of at and
        // take.
        if (at > file_size || take > file_size - at)
            return fail(error, "overlay expected range exceeds stock image");
        file.seekg(std::streamoff(at));
        if (!file.read(piece.data(), std::streamsize(take)))
            return fail(error, "cannot read stock image overlay range");
        psx_sha256_update(&ctx, piece.data(), size_t(take));
        pos += take;
        left -= take;
    }
    digest = digest_text(ctx);
    return true;
}

bool verify_stock_ranges(const RuntimeMods& m, const ModResolution& plan, std::string* error)
{
    HostLaunchTimingScope stage(HOST_LAUNCH_OVERLAY_VERIFY, nullptr, nullptr);
    for (const ModResolution::Overlay& o : plan.overlays) {
        // An overlay that declares no stock hash is not checked.
        if (o.expected_sha256.empty())
            continue;
        std::string digest;
        if (!stock_range_digest(m.hashed_disc_path, o, digest, error))
            return false;
        if (digest != o.expected_sha256)
            return fail(error, owner(o.package_id, o.feature_id) + ": stock overlay range checksum failed");
    }
    // Set only on the way out with success, so an early return is not timed as a completed stage.
    stage.ok = 1;
    return true;
}

// Errors are dropped on purpose: the file is often not there, and this overload reports failure
// without throwing.
void remove_file(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

// The derived disc of the plan's first entry: the cache file of the plan's fingerprint when
// it has the right size, else built beside it and published once verified.
bool derive_disc(RuntimeMods& m, const ModResolution& plan, fs::path& out, std::string* error)
{
    // Success with out left empty means the plan runs without a derived disc.
    if (plan.derived_discs.empty())
        return true;
    HostLaunchTimingScope stage(HOST_LAUNCH_DERIVED_DISC, plan.derived_discs.front().package_id.c_str(), nullptr);
    const ModResolution::DerivedDisc& d = plan.derived_discs.front();
    std::string digest;
    // The patch is hashed before the cache is consulted, so a changed patch file fails even when a
    // built disc exists.
    if (!disc_content_sha256(d.patch_path, digest, nullptr) || digest != d.patch_sha256)
        return fail(error, d.package_id + ": derived-disc patch checksum failed");
    const fs::path folder = m.manager.mods_root / "cache";
    const fs::path cache = folder / (plan.fingerprint + ".bin");
    // A hit returns before the decoder and the source image are looked up, so neither is needed
    // once the disc is built.
    if (valid_cached_disc(cache, d)) {
        out = cache;
        stage.ok = 1;
        return true;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return fail(error, "cannot create derived-disc cache: " + ec.message());
    fs::path decoder;
    std::string why;
    if (!mod_trusted_decoder(m.manager.mods_root, decoder, &why))
        return fail(error, why);
    const fs::path source = raw_image_path(m.hashed_disc_path, &why);
    if (source.empty())
        return fail(error, why);
    // The process id keeps two processes that build the same plan from writing one file. The
    // temporary file sits in the cache folder itself, so publishing needs no copy across file
    // systems.
    const fs::path tmp = folder / (plan.fingerprint + ".tmp." + std::to_string(plat_process_id()));
    // Clears a leftover from an earlier run that had the same process id.
    remove_file(tmp);
    std::printf("corvane: building derived disc for %s...\n", d.package_id.c_str());
    std::fflush(stdout);
    if (!run_xdelta_decode(decoder, source, d.patch_path, tmp, &why)) {
        remove_file(tmp);
        return fail(error, why);
    }
    // The cheap size test comes first and spares hashing a whole disc that is plainly wrong.
    if (!valid_cached_disc(tmp, d)) {
        remove_file(tmp);
        return fail(error, d.package_id + ": derived disc has the wrong output size");
    }
    if (!disc_content_sha256(tmp, digest, nullptr) || digest != d.output_sha256) {
        remove_file(tmp);
        return fail(error, d.package_id + ": derived disc checksum failed");
    }
    if (!plat_file_publish_written(tmp.c_str(), cache.c_str())) {
        // A file under the cache name can block the publish. It already failed the check above, so
        // it is removed and the publish tried once more.
        remove_file(cache);
        if (!plat_file_publish_written(tmp.c_str(), cache.c_str())) {
            // Taken before the cleanup, which may change errno.
            const std::string message = std::system_category().message(errno);
            remove_file(tmp);
            return fail(error, "cannot publish derived-disc cache: " + message);
        }
    }
    std::printf("corvane: cached derived disc %s\n", cache.c_str());
    out = cache;
    stage.ok = 1;
    return true;
}

// Both ends are included. The 64-bit counter lets the loop end at the highest 32-bit key instead
// of wrapping round.
void index_sectors(SectorIndex& index, uint64_t first, uint64_t last, uint64_t item)
{
    for (uint64_t s = first; s <= last && s <= 0xFFFFFFFFu; s++)
        index[uint32_t(s)].push_back(item);
}

} // namespace

// Reads m.plan, so the plan must be in place first, and must be run again whenever its writes or
// overlays change. Items are added in plan order, so each sector's list keeps that order.
void index_committed_plan(RuntimeMods& m)
{
    m.raw_write_sectors.clear();
    m.user_write_sectors.clear();
    m.raw_overlay_sectors.clear();
    m.user_overlay_sectors.clear();
    for (uint64_t i = 0; i < m.plan.writes.size(); i++) {
        const ModResolution::Write& w = m.plan.writes[i];
        if (w.target == ModPatchTarget::disc_raw)
            index_sectors(m.raw_write_sectors, w.address / 2352, w.address / 2352, i);
        else if (w.target == ModPatchTarget::disc_user)
            index_sectors(m.user_write_sectors, w.address / 2048, w.address / 2048, i);
    }
    for (uint64_t i = 0; i < m.plan.overlays.size(); i++) {
        const ModResolution::Overlay& o = m.plan.overlays[i];
        // With no payload the last-byte sum below would point before the offset, and at offset 0
        // it would wrap to a huge sector range.
        if (o.payload.empty())
            continue;
        const uint64_t size = o.target == ModPatchTarget::disc_raw ? 2352 : 2048;
        SectorIndex& index = o.target == ModPatchTarget::disc_raw ? m.raw_overlay_sectors : m.user_overlay_sectors;
        // A user overlay at offset 2000 with 100 bytes ends at byte 2099, so it is listed under
        // sectors 0 and 1.
        index_sectors(index, o.offset / size, (o.offset + o.payload.size() - 1) / size, i);
    }
}

bool install_plan(ModResolution plan, bool persist, bool netplay, std::string* error)
{
    RuntimeMods& m = runtime_mods();
    // Copied before the checks, so a refused plan can still be looked at; the plan itself is moved
    // away only at the commit.
    m.last_resolution = plan;
    for (const ModResolution::ImplicitFeature& f : plan.implicit_features)
        std::printf("corvane: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package_id.c_str(),
                    f.feature_id.c_str(), f.required_by_package_id.c_str(), f.required_by_feature_id.c_str());
    if (!plan.ok) {
        std::string text;
        for (size_t i = 0; i < plan.errors.size(); i++)
            text += (i ? "\n" : "") + plan.errors[i];
        return fail(error, text);
    }
    if (netplay) {
        // Each resource must be marked as media and carry a 64-digit hash, or the netplay install
        // is refused.
        for (const ModResolution::Resource& r : plan.resources)
            if (!r.media || r.sha256.size() != 64)
                return fail(error, owner(r.package_id, r.feature_id) +
                                       ": netplay requires a verified size and SHA-256 for resource " + r.resource_id);
        if (!mod_runtime_verify_session_plan_fp(&m.last_error))
            return fail(error, m.last_error);
    }
    if (!verify_stock_ranges(m, plan, error))
        return false;
    fs::path derived;
    if (!derive_disc(m, plan, derived, error))
        return false;
    // Saved after the disc proofs, so a plan that cannot run does not reach the state file, and
    // before the swap, so a failed save leaves the running plan alone.
    if (persist) {
        HostLaunchTimingScope stage(HOST_LAUNCH_SAVE_STATE, nullptr, nullptr);
        if (!m.manager.save_state_if_changed(&m.last_error))
            return fail(error, m.last_error);
        stage.ok = 1;
    }
    {
        HostLaunchTimingScope stage(HOST_LAUNCH_BUILD_DISC_INDEX, nullptr, nullptr);
        // Hooks and disc items of the old plan go before it is replaced; the index is built
        // afterwards because it reads the new one.
        clear_function_entry_hooks();
        clear_disc_items(m);
        m.plan = std::move(plan);
        index_committed_plan(m);
        stage.ok = 1;
    }
    // Empty when the plan has no derived disc, which also drops the path of the previous plan.
    m.effective_disc_path = derived;
    // These decisions belonged to the previous plan and must be made afresh for the new one.
    m.main_writes_decided = m.main_writes_rejected = false;
    m.last_error.clear();
    return true;
}

} // namespace mod_live
} // namespace CorvaneV4
