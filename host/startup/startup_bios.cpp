// BIOS resolution and validation (see startup_bios.h). A backend translated from one ROM
// crashes against any other, so every path that activates a backend first matches the
// file's size and CRC-32 against the backend's image record.
#include "host/startup/startup_bios.h"

#include "host/host_bios_rom.h"
#include "host/host_paths.h"
#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_message.h"
#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/util/psx_crc32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// Decides which BIOS file a run uses and whether a translated backend fits it. resolve_bios_path
// turns a configured name into a path, bios_backend_for_file looks up the file's size and CRC-32
// in the registry, and validate_bios_for_launch activates the match or acquires a backend through
// the module calls. ae_bios_verify gives the launcher a verdict and makes no activate call. For a
// match, ae_np_set_session_bios_token has to run before resolve_match_session_bios_path, which
// reads the stored token. While s_bios_exe_dir is empty, launch validation and discovery leave
// modules out.
std::string s_bios_exe_dir;
// With an empty BIOS field, ae_bios_verify answers ok only while this is true.
bool s_openbios_allowed = true;
std::string s_bundled_bios_rel;
// ae_np_set_session_bios_token stores "openbios", "scph1001" or nothing here; when empty,
// resolve_match_session_bios_path returns false and leaves the choice to its caller.
char g_lnch_session_bios[16];
// Stays 0 for "openbios" and for a rejected token.
u32 g_lnch_session_bios_crc;

namespace {

// What the launcher's message field holds (159 characters and the terminator).
constexpr size_t k_verify_message_max = 159;

fs::path absolute_or_same(const fs::path& path)
{
    if (CorvaneV4::host_path_is_absolute(path))
        return path;
    std::error_code ec;
    const fs::path abs = CorvaneV4::host_absolute(path, ec);
    return ec ? path : abs;
}

// Follows links, so a link whose target is missing counts as absent, as does a path that cannot be
// queried.
bool entry_exists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool modules_allowed(void)
{
    return !s_bios_exe_dir.empty() && psx_bios_module_supported(s_bios_exe_dir.c_str());
}

// Longer text is cut to 159 bytes and always terminated.
void verify_message(SkiffLauncherCBiosVerify* out, const std::string& text)
{
    const size_t n = text.size() < k_verify_message_max ? text.size() : k_verify_message_max;
    std::memcpy(out->message, text.data(), n);
    out->message[n] = 0;
}

// The attribute lets the compiler check the arguments against the format. Results are cut at 511
// characters.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char buffer[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

} // namespace

// Empty only when nothing is configured. When every search fails, the configured path comes back
// as given, so the caller's own open fails and can report it.
fs::path resolve_bios_path(const char* configured, const char* argv0)
{
    if (!configured || !*configured)
        return {};
    const fs::path path(configured);
    if (entry_exists(path))
        return absolute_or_same(path);
    // An answer equal to the question means the lookup found nothing; a different path is taken
    // without a further check.
    const fs::path by_token = CorvaneV4::resolve_bios_rom(path);
    if (by_token != path)
        return absolute_or_same(by_token);
    if (CorvaneV4::host_path_is_absolute(path))
        return path;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (const fs::path up = find_upward(exe_dir, path); !up.empty())
        return up / path;
    // Repeats the lookup of resolve_bios_rom with the name placed in the executable's folder and
    // then in each folder above it. Here the answer must also exist, or the climb goes on.
    std::error_code ec;
    fs::path dir = CorvaneV4::host_absolute(exe_dir, ec);
    for (; !ec && !dir.empty(); dir = dir.parent_path()) {
        const fs::path asked = dir / path;
        const fs::path answer = CorvaneV4::resolve_bios_rom(asked);
        if (answer != asked && entry_exists(answer))
            return answer;
        // The root's parent is the root, so without this the loop would never end.
        if (dir == dir.parent_path())
            break;
    }
    // Last try: the same relative name below a "corvane-v4" folder beside or above the executable.
    const fs::path mirror = fs::path("corvane-v4") / path;
    if (const fs::path up = find_upward(exe_dir, mirror); !up.empty())
        return up / mirror;
    return path;
}

// Either output pointer may be null. An output is written only once its value is known: the size
// before the empty-file test, the CRC after a complete read. A file that cannot be opened leaves
// both untouched, which is why callers start them at 0.
const PsxBiosBackend* bios_backend_for_file(const fs::path& path, u32* crc_out, u64* size_out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::error_code ec;
    const u64 size = fs::file_size(path, ec);
    if (ec)
        return nullptr;
    if (size_out)
        *size_out = size;
    if (size == 0)
        return nullptr;
    std::vector<char> bytes(size);
    if (!in.read(bytes.data(), std::streamsize(size)) || u64(in.gcount()) != size)
        return nullptr;
    const u32 crc = crc32_compute(bytes.data(), bytes.size());
    if (crc_out)
        *crc_out = crc;
    // Size and CRC-32 must both match; null entries and backends without an image record are
    // skipped.
    for (u32 i = 0; i < psx_bios_registry_count; i++) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        if (b && b->image && b->image->size == size && b->image->crc32 == crc)
            return b;
    }
    return nullptr;
}

// The nearest folder wins, and within a folder the order of the two tables decides. Each level
// tries 6 folders times 4 names, 24 candidates, and existing files are read in full for their CRC.
// If the executable's folder is ".", its parent is empty and the search ends after that one level.
fs::path discover_retail_bios_near(const char* argv0)
{
    static const char* const k_folders[] = {"bios", "", "system", "firmware", "corvane/bios", "corvane-v4/bios"};
    // Upper and lower case are listed separately because file names may be case-sensitive.
    static const char* const k_names[] = {"SCPH1001.BIN", "scph1001.bin", "SCPH-1001.BIN", "scph-1001.bin"};
    fs::path dir = exe_dir_from_argv(argv0);
    for (;;) {
        for (const char* sub : k_folders)
            for (const char* name : k_names) {
                const fs::path candidate = *sub ? dir / sub / name : dir / name;
                std::error_code ec;
                if (!fs::is_regular_file(candidate, ec))
                    continue;
                u32 crc = 0;
                u64 size = 0;
                const PsxBiosBackend* b = bios_backend_for_file(candidate, &crc, &size);
                // A registered image is taken unless it is the bundled one, since a retail image
                // is wanted. An unregistered one counts only if modules are allowed and its CRC
                // and size are known.
                bool accepted;
                if (b)
                    accepted = !(b->image && b->image->bundled);
                else
                    accepted = modules_allowed() && psx_bios_module_known_id(crc, u32(size)) != nullptr;
                if (!accepted)
                    continue;
                // Resolves links and dot parts; if that fails, the candidate is still returned,
                // made absolute where possible.
                const fs::path canonical = fs::weakly_canonical(candidate, ec);
                return ec ? absolute_or_same(candidate) : canonical;
            }
        const fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir)
            return {};
        dir = parent;
    }
}

std::string bios_accepted_images(void)
{
    std::string text;
    for (u32 i = 0; i < psx_bios_registry_count; i++) {
        const PsxBiosBackend* b = psx_bios_registry[i];
        // Bundled images are left out, so a build with no other image and no modules reaches the
        // fallback sentence at the end.
        if (!b || !b->image || b->image->bundled)
            continue;
        if (!text.empty())
            text += ", ";
        // A size of 524288 bytes is shown as 512 KB.
        text += formatted("%s (%u KB)", b->image->image_id ? b->image->image_id : "", b->image->size / 1024);
    }
    if (modules_allowed())
        for (const PsxKnownBiosImage& k : psx_known_bios_images) {
            // A known image whose label already appears in the text is skipped, which keeps one
            // named by the registry loop from being listed again.
            if (text.find(k.label) != std::string::npos)
                continue;
            if (!text.empty())
                text += ", ";
            text += formatted("%s (%u KB, built on first use)", k.label, k.size / 1024);
        }
    return text.empty() ? "(this build ships its own BIOS)" : text;
}

// True only when a backend was activated. A registered image is activated at once, a known one is
// acquired as a module first, and for anything else the user gets a mismatch message.
bool validate_bios_for_launch(const fs::path& path)
{
    u32 crc = 0;
    u64 size = 0;
    if (const PsxBiosBackend* b = bios_backend_for_file(path, &crc, &size))
        return psx_bios_activate(b) == 1;
    // Reuses the CRC and size that the failed lookup filled in; both are still 0 if the file could
    // not be opened.
    const char* label = modules_allowed() ? psx_bios_module_known_id(crc, u32(size)) : nullptr;
    if (label) {
        // The notice comes before the acquire call because compiling can hold up start-up for a
        // minute; a cached module needs no notice.
        if (!psx_bios_module_is_cached(path.c_str(), s_bios_exe_dir.c_str())) {
            const std::string text = std::string(label) +
                                     " is not part of this build, so it will be compiled from your own image now. "
                                     "This happens once and can take a minute; the game starts when it finishes.";
            startup_message(PLAT_SDL_MESSAGE_INFO, "Preparing your BIOS", text.c_str());
        }
        // Starts empty so that the message below stays well formed even if no error text is
        // written.
        char err[256] = "";
        if (const PsxBiosBackend* b = psx_bios_module_acquire(path.c_str(), s_bios_exe_dir.c_str(), 1, err, sizeof err))
            return psx_bios_activate(b) == 1;
        const std::string text = std::string("Could not build a backend for this BIOS: ") + err +
                                 "\n\nSee the log beside the executable. Clear the BIOS field to play on the bundled "
                                 "OpenBIOS.";
        startup_message(PLAT_SDL_MESSAGE_WARNING, "BIOS Not Prepared", text.c_str());
        return false;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "That BIOS (%llu bytes, CRC32 %08X) is not an image this build was compiled from.\n\nThis build "
                  "accepts: %s\n\nThe compiled-in code would execute against mismatched data and crash.",
                  (unsigned long long)size, crc, bios_accepted_images().c_str());
    startup_message(PLAT_SDL_MESSAGE_WARNING, "BIOS Mismatch", text);
    return false;
}

void ae_np_set_session_bios_token(const char* token, u32 crc)
{
    // Cleared first, so a null or unknown token also removes the choice of an earlier session.
    g_lnch_session_bios[0] = 0;
    g_lnch_session_bios_crc = 0;
    if (!token || (std::strcmp(token, "openbios") != 0 && std::strcmp(token, "scph1001") != 0))
        return;
    std::snprintf(g_lnch_session_bios, sizeof g_lnch_session_bios, "%s", token);
    // Only two tokens get this far, so the first letter tells them apart.
    if (token[0] == 's')
        g_lnch_session_bios_crc = crc;
}

// True means the session's token decides the BIOS, not that a file was found: for "scph1001"
// without a match, out is empty and *out_name null. out_name itself must not be null. Nothing is
// activated here.
bool resolve_match_session_bios_path(u32 required_crc, const fs::path& current, const char* configured,
                                     const char* argv0, fs::path& out, const char** out_name)
{
    *out_name = nullptr;
    const std::string token = g_lnch_session_bios;
    if (token.empty())
        return false;
    // An empty path stands for the bundled BIOS, so no file is searched for.
    if (token == "openbios") {
        out.clear();
        return true;
    }
    if (token != "scph1001")
        return false;
    const PsxBiosBackend* accepted = nullptr;
    fs::path chosen;
    // Keeps the first candidate that passes; later calls return at once. The calls below therefore
    // set the priority: current path, configured path, remembered path, then the search near the
    // executable.
    auto consider = [&](const fs::path& candidate) {
        if (accepted || candidate.empty() || !entry_exists(candidate))
            return;
        const PsxBiosBackend* b = bios_backend_for_file(candidate, nullptr, nullptr);
        // A required_crc of 0 accepts any registered image that is not bundled; otherwise the CRC
        // must be equal. Images known only to the module code are not accepted here.
        if (b && b->image && !b->image->bundled && (required_crc == 0 || required_crc == b->image->crc32)) {
            accepted = b;
            chosen = candidate;
        }
    };
    consider(current);
    if (configured && *configured)
        consider(resolve_bios_path(configured, argv0));
    // consider would ignore a further candidate anyway; the test spares the work of finding one,
    // above all the folder search below.
    if (!accepted)
        consider(read_cached_path(argv0, "bios.cfg"));
    if (!accepted)
        consider(discover_retail_bios_near(argv0));
    out = chosen;
    *out_name = accepted ? accepted->image->image_id : nullptr;
    return true;
}

// Returns 0 only when out is null; otherwise 1, meaning that a verdict was written. The verdict is
// in the fields: ok for a usable choice, needs_prepare for a known image whose module is not
// cached yet, and neither for a refusal.
int ae_bios_verify(const char* path, SkiffLauncherCBiosVerify* out)
{
    if (!out)
        return 0;
    *out = SkiffLauncherCBiosVerify {};
    if (!path || !*path) {
        if (s_openbios_allowed) {
            out->ok = 1;
            verify_message(out, "Using bundled OpenBIOS.");
        } else {
            verify_message(out, formatted("PlayStation BIOS required (%s).", HOST_EXPECTED_BIOS_FILE));
        }
        return 1;
    }
    const std::string exe_dir = exe_dir_from_argv(nullptr).string();
    const bool supported = psx_bios_module_supported(exe_dir.c_str()) != 0;
    // With no module support and no selectable backend, no file could pass, so the path is not
    // even opened.
    if (!supported && !psx_bios_has_selectable()) {
        verify_message(out, "This build runs its bundled OpenBIOS only; a retail BIOS cannot be selected. Clear the "
                            "BIOS field to play.");
        return 1;
    }
    // Exceptions raised while resolving, reading or formatting become a message instead of
    // reaching the launcher.
    try {
        fs::path file = resolve_bios_path(path, nullptr);
        if (file.empty())
            file = path;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            verify_message(out, "BIOS file not found.");
            return 1;
        }
        in.seekg(0, std::ios::end);
        const long long size = (long long)in.tellg();
        in.seekg(0, std::ios::beg);
        // Tested before the buffer is allocated, so a file of the wrong size is never loaded; a
        // failed tellg gives -1 and is refused here too.
        if (size != HOST_RETAIL_BIOS_BYTES) {
            verify_message(out, formatted("BIOS must be exactly %lld bytes (got %lld). Use %s.", HOST_RETAIL_BIOS_BYTES,
                                          size, HOST_EXPECTED_BIOS_FILE));
            return 1;
        }
        std::vector<char> bytes(static_cast<size_t>(size));
        if (!in.read(bytes.data(), size)) {
            verify_message(out, "Failed to read BIOS file.");
            return 1;
        }
        const u32 crc = crc32_compute(bytes.data(), bytes.size());
        // This message is provisional: it stays only if a registered backend matches below, and
        // the other outcomes overwrite it.
        if (crc == HOST_EXPECTED_BIOS_CRC) {
            verify_message(out, formatted("%s (CRC OK).", HOST_EXPECTED_BIOS_FILE));
        } else {
            verify_message(out, formatted("CRC32 %08X (this build expects %s, CRC32 %08X).", crc,
                                          HOST_EXPECTED_BIOS_LABEL, HOST_EXPECTED_BIOS_CRC));
        }
        // The registry decides, not the expected CRC: another registered image is also ok, with
        // both CRCs shown in the message.
        if (bios_backend_for_file(file, nullptr, nullptr)) {
            out->ok = 1;
            return 1;
        }
        const char* label = supported ? psx_bios_module_known_id(crc, u32(size)) : nullptr;
        if (label) {
            // A cached module makes the image ready now. Otherwise ok stays 0 and needs_prepare is
            // set, as nothing is built here.
            if (psx_bios_module_is_cached(file.c_str(), exe_dir.c_str())) {
                out->ok = 1;
                verify_message(out, formatted("%s (CRC OK, ready).", label));
            } else {
                out->needs_prepare = 1;
                verify_message(out, formatted("%s (CRC OK). Prepare it once for this build (about a minute); then "
                                              "it is ready every launch.",
                                              label));
            }
            return 1;
        }
        // Reached when the size is right but neither the registry nor, where supported, the known
        // images include this CRC; ok stays 0.
        verify_message(out, "This BIOS is not compiled into this build and cannot be added to it. Use one this "
                            "build accepts, or clear the field for OpenBIOS.");
    } catch (const std::exception& e) {
        verify_message(out, *e.what() ? formatted("BIOS check failed: %s", e.what()) : "BIOS check failed.");
    } catch (...) {
        verify_message(out, "BIOS check failed.");
    }
    return 1;
}
