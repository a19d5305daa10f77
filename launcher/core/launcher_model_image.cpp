// The launcher model's game image, disc set and BIOS status: taking a chosen image (size
// text, digests against the host's list, disc identity), the disc-set operations with the
// search for sibling discs, and the BIOS status from the host's check. See launcher_model.h.
#include "launcher/core/launcher_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_checksums.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// Turns a chosen file into the model's current image and keeps the disc set and BIOS status in
// step with it. launcher_model_set_rom is the centre: it resets what was known, measures and
// checks the file, finds its place in the disc set and refreshes the BIOS status if that can
// depend on the image. Selecting a disc or changing the selected disc's path leads back through
// it. Sibling discs are found by renumbering the path of one that opens. The results stay in the
// model, where the launch and set-up gates read them.
bool disc_index_ok(const LauncherModel* m, int index) { return m && m->discs && index >= 0 && index < m->disc_count; }

// A path set for the slot wins over the host's suggestion. The pointer may lead into the model, so
// callers that go on to change the model copy it first.
const char* effective_disc_path(const LauncherModel* m, int index)
{
    if (!disc_index_ok(m, index))
        return "";
    if (m->disc_paths[index][0])
        return m->disc_paths[index];
    return m->discs[index].suggested_path ? m->discs[index].suggested_path : "";
}

int disc_number(const LauncherModel* m, int index)
{
    // A number below 1 falls back to the position, so index 0 becomes disc 1. The index must
    // already be checked.
    return m->discs[index].number >= 1 ? m->discs[index].number : index + 1;
}

// The last component without its last extension, lower-cased, at most 127 characters.
std::string stem_lower(const char* path)
{
    std::string s = lm_last_component(path);
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos)
        s.resize(dot);
    if (s.size() > 127)
        s.resize(127);
    for (char& c : s)
        c = lm_ascii_lower(c);
    return s;
}

// The whole file, when its size fits a signed 32-bit count and it reads completely.
bool read_whole(const char* path, uint64_t size, std::vector<uint8_t>& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = true;
    // A failed allocation is caught here so that the file is still closed below.
    try {
        out.resize((size_t)size);
    } catch (...) {
        ok = false;
    }
    ok = ok && (size == 0 || std::fread(out.data(), 1, (size_t)size, f) == (size_t)size);
    std::fclose(f);
    return ok;
}

void compare_digests(LauncherModel* m, const uint8_t* data, size_t length)
{
    // A size 512 bytes over a multiple of 1024 is taken to carry a 512-byte header: 524800 bytes
    // are digested as 524288. An NES header replaces that skip with 16 bytes.
    size_t skip = length % 1024 == 512 ? 512 : 0;
    if (length > 16 && std::memcmp(data, "NES\x1a", 4) == 0)
        skip = 16;
    data += skip;
    length -= skip;
    m->rom_crc32_ok = m->rom_crc32_valid && skiffui_crc32_compute(data, length) == m->rom_crc32;
    uint8_t sha256[32];
    skiffui_sha256_compute(data, length, sha256);
    // Stops at the first match and relies on launcher_model_set_rom having cleared the flag; one
    // already true would skip the comparison.
    for (uint64_t i = 0; m->rom_sha256 && i < m->rom_sha256_count && !m->rom_sha256_ok; i++)
        m->rom_sha256_ok = std::memcmp(m->rom_sha256[i], sha256, 32) == 0;
    if (m->rom_sha1 && m->rom_sha1_count > 0) {
        uint8_t sha1[20];
        skiffui_sha1_compute(data, length, sha1);
        skiffui_sha1_hex(sha1, m->rom_sha1_hex);
        for (uint64_t i = 0; i < m->rom_sha1_count && !m->rom_sha1_ok; i++) {
            const char* listed = m->rom_sha1[i];
            // Entries that are null or not exactly 40 characters long are passed over, which also
            // keeps the loop below inside the text.
            if (!listed || std::strlen(listed) != 40)
                continue;
            bool same = true;
            // Only the listed digest is lowered, so upper-case lists match provided the computed
            // text is lower case.
            for (int k = 0; k < 40 && same; k++)
                same = lm_ascii_lower(listed[k]) == m->rom_sha1_hex[k];
            m->rom_sha1_ok = same;
        }
    }
}

// Asks the host's check first, then the system profile, and otherwise accepts the disc unchecked.
// A null path leaves the result zeroed, and the gates refuse verdict 0.
void identify_disc(LauncherModel* m, const char* path)
{
    std::memset(&m->disc_check, 0, sizeof m->disc_check);
    if (!path)
        return;
    SkiffLauncherCDiscVerify answer{};
    if (m->disc_verify && m->disc_verify(path, &answer)) {
        SkiffLauncherCDiscVerify& c = m->disc_check;
        // The host's texts may come back unterminated: each is copied within its array.
        lm_copy_text(c.serial, std::string(answer.serial, strnlen(answer.serial, sizeof answer.serial)).c_str(), 15);
        lm_copy_text(c.region, std::string(answer.region, strnlen(answer.region, sizeof answer.region)).c_str(), 7);
        c.iso_header_ok = answer.iso_header_ok != 0;
        c.verdict = answer.verdict;
        c.track_count = answer.track_count;
        c.expected_match = answer.expected_match;
        lm_copy_text(c.fingerprint,
                     std::string(answer.fingerprint, strnlen(answer.fingerprint, sizeof answer.fingerprint)).c_str(), 64);
        lm_copy_text(c.note, std::string(answer.note, strnlen(answer.note, sizeof answer.note)).c_str(), 159);
        return;
    }
    const LauncherSystemProfile* p = m->system_profile;
    if (p && p->identify_disc && p->identify_disc(m, &m->disc_check))
        return;
    // Nothing could check the disc: it is accepted as it is, without a made-up identity.
    std::memset(&m->disc_check, 0, sizeof m->disc_check);
    // Clearing again removes anything a failed profile check wrote. expected_match and the
    // fingerprint stay empty, so such a disc can be played but does not pass the netplay check.
    lm_copy_text(m->disc_check.region, lm_empty(m->subtitle) ? "NTSC-U" : m->subtitle, 7);
    m->disc_check.iso_header_ok = 1;
    m->disc_check.verdict = 1;
    lm_copy_text(m->disc_check.note, "The disc was not checked.");
}

} // namespace

// Takes a new image, or clears the current one for a null or empty path. The order matters: old
// results are cleared before the digests, which only raise flags, and the patch offer and BIOS
// status come last because they use the new results.
void launcher_model_set_rom(LauncherModel* m, const char* path)
{
    if (!m)
        return;
    const bool given = !lm_empty(path);
    m->rom_loaded = given;
    lm_copy_text(m->rom_path, path, 511);
    m->rom_sha1_hex[0] = 0;
    // A patched copy belongs to the previous image; left in place,
    // launcher_model_effective_rom_path would still return it.
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    lm_copy_text(m->rom_display_name, given ? lm_last_component(m->rom_path) : "(none)", 127);
    m->rom_size_text[0] = 0;
    m->rom_crc32_ok = m->rom_sha256_ok = m->rom_sha1_ok = false;
    const bool disc_based = m->system_profile && m->system_profile->disc_based;

    uint64_t size = 0;
    if (given && lm_file_opens(m->rom_path) && plat_file_info(m->rom_path, &size, nullptr) == 1 &&
        size <= 0x7FFFFFFF) {
        // 131072 bytes make one Mbit, so a file of 1048576 bytes reads "1.00 MB (8 Mbit)".
        if (size > 0)
            std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", (double)size / 1048576.0,
                          (long)(size / 131072));
        std::vector<uint8_t> image;
        // Disc images are not loaded into memory; identify_disc judges them instead of the
        // digests.
        if (!disc_based && read_whole(m->rom_path, size, image))
            compare_digests(m, image.data(), image.size());
    }
    if (!m->rom_size_text[0])
        lm_copy_text(m->rom_size_text, "--");

    if (m->disc_count >= 1 && m->discs) {
        // Brought into range before it is used as an array index below.
        if (m->selected_disc < 0 || m->selected_disc >= m->disc_count)
            m->selected_disc = 0;
        if (given) {
            const std::string stem = stem_lower(m->rom_path);
            int match = -1;
            // Looks for the slot this file belongs to, by exact path or by the same name without
            // folder, extension and case: "b/foo (disc 2).chd" matches a slot holding "a/Foo (Disc
            // 2).cue". The first match wins; without one the file becomes the selected slot's
            // path.
            for (int i = 0; i < m->disc_count && match < 0; i++) {
                const char* disc = effective_disc_path(m, i);
                if (std::strcmp(disc, m->rom_path) == 0 || stem_lower(disc) == stem)
                    match = i;
            }
            if (match >= 0)
                m->selected_disc = match;
            else
                lm_copy_text(m->disc_paths[m->selected_disc], m->rom_path, 511);
        }
        m->settings.disc_number = disc_number(m, m->selected_disc);
    } else {
        m->selected_disc = -1;
        m->settings.disc_number = 0;
    }

    if (disc_based)
        identify_disc(m, given ? m->rom_path : nullptr);

    // Needs the CRC result from above, so the patch is offered only for an image that matched the
    // host's CRC.
    m->msu1_patch_offered = m->has_msu1 && !lm_empty(m->msu1_patch_path) && m->rom_loaded && m->rom_crc32_ok &&
                            !m->msu1_patch_done;
    // Only the extended check receives the image path, so only then can a new image change the
    // BIOS status.
    if (m->uses_bios && m->bios_verify_ex)
        launcher_model_refresh_bios_status(m);
}

const char* launcher_model_rom_path(const LauncherModel* m) { return m ? m->rom_path : ""; }

const char* launcher_model_effective_rom_path(const LauncherModel* m)
{
    if (!m)
        return "";
    return m->patched_rom_path[0] ? m->patched_rom_path : m->rom_path;
}

int launcher_model_rom_verified(const LauncherModel* m)
{
    if (!m || !m->rom_loaded)
        return 0;
    const bool crc = m->rom_crc32_valid != 0, sha256 = m->rom_sha256_count > 0,
               sha1 = m->rom_sha1 && m->rom_sha1_count > 0;
    // With no digest from the host there is nothing to verify against, so the answer is 0 even for
    // a loaded image.
    if (!crc && !sha256 && !sha1)
        return 0;
    return (!crc || m->rom_crc32_ok) && (!sha256 || m->rom_sha256_ok) && (!sha1 || m->rom_sha1_ok);
}

int launcher_model_disc_count(const LauncherModel* m) { return m ? m->disc_count : 0; }

int launcher_model_disc_selected(const LauncherModel* m)
{
    if (!m || m->disc_count < 1)
        return -1;
    return lm_clamp(m->selected_disc, 0, m->disc_count - 1);
}

int launcher_model_disc_number(const LauncherModel* m, int index)
{
    return disc_index_ok(m, index) ? disc_number(m, index) : 0;
}

const char* launcher_model_disc_label(LauncherModel* m, int index)
{
    if (!disc_index_ok(m, index))
        return "";
    if (!lm_empty(m->discs[index].label))
        return m->discs[index].label;
    // Written to a buffer per disc, so the labels of several discs can be held at the same time.
    std::snprintf(m->disc_label_text[index], sizeof m->disc_label_text[index], "Disc %d", disc_number(m, index));
    return m->disc_label_text[index];
}

const char* launcher_model_disc_path(const LauncherModel* m, int index) { return effective_disc_path(m, index); }

const char* launcher_model_disc_suggested_name(const LauncherModel* m, int index)
{
    if (!disc_index_ok(m, index) || !m->discs[index].suggested_path)
        return "";
    return lm_last_component(m->discs[index].suggested_path);
}

// Opens the file on every call, so the answer follows the disk and is not remembered.
int launcher_model_disc_ready(const LauncherModel* m, int index) { return lm_file_opens(effective_disc_path(m, index)); }

int launcher_model_discs_ready_count(const LauncherModel* m)
{
    int ready = 0;
    for (int i = 0; m && i < m->disc_count; i++)
        ready += launcher_model_disc_ready(m, i);
    return ready;
}

void launcher_model_select_disc(LauncherModel* m, int index)
{
    if (!disc_index_ok(m, index) || index == m->selected_disc)
        return;
    // Set before the image is taken, because launcher_model_set_rom falls back to the selected
    // slot when no disc matches the path.
    m->selected_disc = index;
    // Copied because the path may lie in the model's own arrays, which launcher_model_set_rom
    // writes to.
    const std::string path = effective_disc_path(m, index);
    launcher_model_set_rom(m, path.c_str());
}

void launcher_model_set_disc_path(LauncherModel* m, int index, const char* path)
{
    if (!disc_index_ok(m, index))
        return;
    lm_copy_text(m->disc_paths[index], path, 511);
    // Only the selected disc is the current image; a change to another slot just stores its path.
    // Emptying the selected slot falls back to the host's suggestion.
    if (index == m->selected_disc) {
        const std::string effective = effective_disc_path(m, index);
        launcher_model_set_rom(m, effective.c_str());
    }
}

namespace {

// The template path with every case-insensitive needle (word, optional space, number) that
// no digit follows renumbered; the word and space keep the template's spelling. False when
// nothing was replaced or the result would pass 511 characters.
bool renumbered(const std::string& path, const char* word, bool space, int from, int to, std::string& out)
{
    // Only the path is lowered in the comparison, so word must be given in lower case. From 1 to
    // 2, "Game (Disc 1).cue" becomes "Game (Disc 2).cue".
    const std::string needle = std::string(word) + (space ? " " : "") + std::to_string(from);
    const std::string number = std::to_string(to);
    out.clear();
    int replaced = 0;
    size_t i = 0;
    while (i < path.size()) {
        bool hit = path.size() - i >= needle.size();
        for (size_t k = 0; hit && k < needle.size(); k++)
            hit = lm_ascii_lower(path[i + k]) == needle[k];
        const size_t after = i + needle.size();
        // The digit test keeps disc 1 from matching the start of "Disc 10".
        if (hit && !(after < path.size() && path[after] >= '0' && path[after] <= '9')) {
            const size_t word_length = needle.size() - std::to_string(from).size();
            out.append(path, i, word_length);
            out += number;
            i = after;
            replaced++;
        } else {
            out += path[i++];
        }
        if (out.size() > 511)
            return false;
    }
    return replaced > 0;
}

} // namespace

// Takes the first disc that opens as the template and tries its renumbered path for each one that
// does not. Returns how many slots were filled; 0 also when no disc opens.
int launcher_model_autofill_sibling_discs(LauncherModel* m)
{
    if (!m || m->disc_count < 2)
        return 0;
    int templ = -1;
    for (int i = 0; i < m->disc_count && templ < 0; i++)
        if (launcher_model_disc_ready(m, i))
            templ = i;
    if (templ < 0)
        return 0;
    const std::string base = effective_disc_path(m, templ);
    const int from = disc_number(m, templ);
    int filled = 0;
    struct Needle {
        const char* word;
        bool space;
    };
    const Needle needles[] = {{"disc", true}, {"disc", false}, {"cd", true}, {"cd", false}};
    for (int i = 0; i < m->disc_count; i++) {
        // A slot with the template's own number is skipped, since renumbering would only give the
        // same file again.
        if (i == templ || launcher_model_disc_ready(m, i) || disc_number(m, i) == from)
            continue;
        for (const Needle& n : needles) {
            if (launcher_model_disc_ready(m, i))
                break;
            std::string candidate;
            // A candidate is stored only if it opens, so a wrong guess leaves the slot as it was.
            if (renumbered(base, n.word, n.space, from, disc_number(m, i), candidate) &&
                lm_file_opens(candidate.c_str())) {
                launcher_model_set_disc_path(m, i, candidate.c_str());
                filled++;
            }
        }
    }
    return filled;
}

// Rebuilds the BIOS flags and message from settings.bios_path and, with the extended check, the
// loaded image. Everything is cleared first, so nothing from an earlier choice, a refusal
// included, survives.
void launcher_model_refresh_bios_status(LauncherModel* m)
{
    if (!m)
        return;
    m->bios_ready = m->bios_needs_build = m->bios_needs_prepare = m->bios_not_required = false;
    m->bios_rejected = false;
    m->bios_message[0] = 0;
    if (!m->uses_bios) {
        // A system without a BIOS counts as ready, so gates that test only bios_ready let it pass.
        m->bios_ready = true;
        return;
    }
    const char* bios = m->settings.bios_path;
    SkiffLauncherCBiosVerify answer{};
    int32_t answered;
    if (m->bios_verify_ex) {
        answered = m->bios_verify_ex(m->bios_verify_user, bios, m->rom_loaded ? m->rom_path : "", &answer);
    } else if (m->bios_verify) {
        answered = m->bios_verify(bios, &answer);
    } else {
        // With no host check an empty path means the built-in BIOS, and a chosen file only has to
        // open.
        if (!bios[0]) {
            m->bios_ready = true;
            lm_copy_text(m->bios_message, "Using the built-in BIOS.");
        } else if (lm_file_opens(bios)) {
            m->bios_ready = true;
        } else {
            lm_copy_text(m->bios_message, "BIOS file not found.");
        }
        return;
    }
    // When the check itself fails, bios_ready stays false, even for an empty path.
    if (!answered) {
        lm_copy_text(m->bios_message, "BIOS verification failed.");
        return;
    }
    m->bios_not_required = answer.not_required != 0;
    // A BIOS that is not required counts as ready even when the host did not call the file usable.
    m->bios_ready = answer.ok || answer.not_required;
    m->bios_needs_build = answer.needs_build != 0;
    lm_copy_text(m->bios_message, std::string(answer.message, strnlen(answer.message, sizeof answer.message)).c_str(),
                 255);
    // A needed preparation is recorded only for a chosen file, as an empty path gives nothing to
    // prepare.
    if (bios[0])
        m->bios_needs_prepare = answer.needs_prepare != 0;
    else if (!m->bios_message[0] && m->bios_ready && !m->bios_file_name)
        lm_copy_text(m->bios_message, "Using the built-in BIOS.");
}
