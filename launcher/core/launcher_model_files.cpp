// The launcher model's small files: the sidecars that remember a chosen path (and the
// set-up's publication of all three), the reader of a remembered image path, and the
// game-password record shown on the save panel. See launcher_model.h and
// launcher_model_setup.h.
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_model_util.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"

// Joins folder and name, then writes text as one line or deletes the file when text is empty. An
// empty folder leaves the name relative to the current directory.
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* text)
{
    if (lm_empty(name))
        return;
    std::string path;
    if (lm_empty(folder)) {
        path = name;
    } else {
        path = folder;
        if (path.back() != '/' && path.back() != '\\')
            path += '/';
        path += name;
    }
    // Longer paths are skipped without a report. 1099 characters and the terminator fill the
    // 1100-byte candidate buffers that lm_try_cached_rom_name reads back through.
    if (path.size() > 1099)
        return;
    // Deleting the file keeps an old path from being picked up again after the choice has been
    // cleared.
    if (lm_empty(text)) {
        std::remove(path.c_str());
        return;
    }
    const std::string line = std::string(text) + "\n";
    plat_file_write_atomic(path.c_str(), line.data(), line.size());
}

void lm_persist_setup_sidecars(LauncherModel* m)
{
    if (!m)
        return;
    const char* game = m->rom_path;
    // A system without a BIOS passes an empty string, which makes the sidecar writer delete
    // bios.cfg.
    const char* bios = m->uses_bios ? m->settings.bios_path : "";
    const bool disc_set = m->disc_count > 1 && m->discs;
    // For a single disc, disc.cfg repeats the game path. Only a usable set replaces it, with one
    // path per line.
    std::string discs = game;
    if (disc_set) {
        std::string joined;
        bool any_opens = false;
        for (int i = 0; i < m->disc_count; i++) {
            if (i)
                joined += '\n';
            joined += launcher_model_disc_path(m, i);
            any_opens = any_opens || launcher_model_disc_ready(m, i);
        }
        // The list is used only if it fits the limit and at least one disc is ready; otherwise
        // disc.cfg keeps the single game path.
        if (joined.size() <= 4157 && any_opens)
            discs = joined;
    }
    // Only the sidecars depend on this flag. The callbacks further down run either way.
    if (!m->host_persists_paths) {
        const char* rom_name = lm_empty(m->rom_cache_file) ? "rom.cfg" : m->rom_cache_file;
        auto write_three = [&](const char* folder) {
            lm_write_sidecar_in_dir(folder, rom_name, game);
            lm_write_sidecar_in_dir(folder, "disc.cfg", discs.c_str());
            lm_write_sidecar_in_dir(folder, "bios.cfg", bios);
        };
        // The null folder means the current directory, which lm_try_cached_rom_name also searches
        // first, before the executable's folder.
        write_three(nullptr);
        const std::string exe_dir = plat_executable_dir();
        if (!exe_dir.empty() && exe_dir.size() <= 1023)
            write_three(exe_dir.c_str());
        if (m->built_output_path[0]) {
            const char* name = lm_last_component(m->built_output_path);
            // The distance from the start of the path to its last component is the length of the
            // folder part: "out/game" gives 4 and so "out/". A bare file name gives an empty
            // folder, already covered by the first write.
            const std::string out_dir(m->built_output_path, (size_t)(name - m->built_output_path));
            if (!out_dir.empty() && out_dir.size() <= 1023)
                write_three(out_dir.c_str());
        }
    }
    // A disc set goes to its own callback when there is one, and then persist_paths is not called.
    // The array holds 8 paths, so later discs are left out of this call, though disc.cfg can list
    // them.
    if (disc_set && m->persist_disc_set) {
        const char* paths[8];
        const int count = m->disc_count < 8 ? m->disc_count : 8;
        for (int i = 0; i < count; i++)
            paths[i] = launcher_model_disc_path(m, i);
        m->persist_disc_set(m->persist_user, paths, count, bios);
    } else if (m->persist_paths) {
        m->persist_paths(m->persist_user, game, bios);
    }
}

bool lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t capacity)
{
    if (!out || !capacity || lm_empty(name))
        return false;
    // A name that carries a separator or a drive prefix such as "C:x" is taken as it stands, and
    // folder is ignored.
    const bool has_folder = std::strchr(name, '/') || std::strchr(name, '\\') || (std::strlen(name) > 2 && name[1] == ':');
    std::string path = has_folder || lm_empty(folder) ? std::string(name) : std::string(folder) + "/" + name;
    // A length equal to the capacity is refused too, because the terminator needs a byte. On
    // failure out is left untouched.
    if (path.empty() || path.size() >= capacity)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

namespace {

bool read_first_line(const char* path, char* out, size_t capacity)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    // Reads at most capacity - 1 characters, so a longer line is cut. The file is closed before
    // the result is tested, so both outcomes release it.
    const bool got = std::fgets(out, (int)capacity, f) != nullptr;
    std::fclose(f);
    if (!got)
        return false;
    size_t n = std::strlen(out);
    // Binary mode keeps a carriage return, so both line-end characters are stripped. A line
    // holding nothing else ends at length 0 and counts as a failure.
    while (n && (out[n - 1] == '\r' || out[n - 1] == '\n'))
        out[--n] = 0;
    return n > 0;
}

} // namespace

bool lm_try_cached_rom_name(const char* name, char out[1024])
{
    if (lm_empty(name) || !out)
        return false;
    const std::string exe_dir = plat_executable_dir();
    char candidates[2][1100];
    int count = 0;
    // The count rises only on success, so a rejected candidate leaves no gap and its slot is
    // reused by the next.
    if (lm_cache_candidate_path(nullptr, name, candidates[count], sizeof candidates[count]))
        count++;
    if (!exe_dir.empty() && lm_cache_candidate_path(exe_dir.c_str(), name, candidates[count], sizeof candidates[count]))
        count++;
    // The first sidecar whose remembered path still opens wins. A missing sidecar, or one naming a
    // file that is gone, falls through to the next candidate.
    for (int i = 0; i < count; i++) {
        char line[1024];
        if (!lm_file_opens(candidates[i]) || !read_first_line(candidates[i], line, sizeof line))
            continue;
        if (lm_file_opens(line)) {
            lm_copy_text(out, 1024, line, 1023);
            return true;
        }
    }
    return false;
}

bool lm_read_whole(const char* path, std::vector<uint8_t>& out)
{
    out.clear();
    if (lm_empty(path))
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = true;
    // Growing the vector can throw, and catching it here makes sure the file is still closed.
    // After a failure out may hold the bytes read so far, so callers must check the result.
    try {
        uint8_t block[8192];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            out.insert(out.end(), block, block + n);
        // fread returns 0 both at the end and on an error; ferror tells them apart.
        ok = !std::ferror(f);
    } catch (...) {
        ok = false;
    }
    std::fclose(f);
    return ok;
}

// Folds the digits into one byte: the seed is XORed with the first digit, then each round
// multiplies, keeps the low 8 bits and XORs the next digit. The multiplication makes the result
// depend on digit order as well as on the digits.
uint8_t launcher_password_check_byte(const uint8_t digits[12])
{
    uint8_t v = (uint8_t)(k_launcher_password_check_seed ^ digits[0]);
    for (int i = 1; i < 12; i++)
        v = (uint8_t)((uint8_t)(v * k_launcher_password_check_multiplier) ^ digits[i]);
    return v;
}

void launcher_model_password_reload(LauncherModel* m)
{
    if (!m)
        return;
    // Clearing first means each early return below leaves an empty display rather than an old
    // password.
    m->password_display[0] = 0;
    // The save record takes precedence. If it is unreadable or invalid the display stays empty,
    // and the text file is not tried.
    if (!lm_empty(m->password_save_path)) {
        std::FILE* f = std::fopen(m->password_save_path, "rb");
        if (!f)
            return;
        uint8_t record[k_launcher_password_record_size];
        const bool placed = m->password_offset <= 0 || std::fseek(f, m->password_offset, SEEK_SET) == 0;
        const bool whole = placed && std::fread(record, 1, sizeof record, f) == sizeof record;
        std::fclose(f);
        // The tag fills bytes 0 to 7 including its zero byte, hence memcmp. Byte 8 must be 1, the
        // digits take bytes 9 to 20 and the check byte is at 21.
        if (!whole || std::memcmp(record, "QOZPASS\0", 8) != 0 || record[8] != 1)
            return;
        const uint8_t* digits = record + 9;
        // The digits are stored as plain numbers from 1 to 8, not as characters, which is why they
        // are printed with %u.
        for (int i = 0; i < 12; i++)
            if (digits[i] < 1 || digits[i] > 8)
                return;
        if (launcher_password_check_byte(digits) != record[21])
            return;
        std::snprintf(m->password_display, sizeof m->password_display, "%u%u%u%u-%u%u%u%u-%u%u%u%u", digits[0],
                      digits[1], digits[2], digits[3], digits[4], digits[5], digits[6], digits[7], digits[8], digits[9],
                      digits[10], digits[11]);
        return;
    }
    if (!lm_empty(m->password_text_path)) {
        char line[128];
        std::FILE* f = std::fopen(m->password_text_path, "rb");
        if (!f)
            return;
        if (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n && (line[n - 1] == '\r' || line[n - 1] == '\n'))
                line[--n] = 0;
            lm_copy_text(m->password_display, line, 127);
        }
        std::fclose(f);
    }
}

void lm_inspect_memcard(LauncherModel* m, int slot)
{
    if (!m || slot < 0 || slot > 1)
        return;
    // Cleared before the early returns, so a card that is absent or cannot be read is not shown
    // with its former state. The block mask is not cleared, so read it only while
    // memcard_inspected is true.
    m->memcard_formatted[slot] = false;
    m->memcard_inspected[slot] = false;
    if (!m->memcard_inspect || !m->settings.memcard_path[slot][0])
        return;
    SkiffLauncherCMemcard card{};
    if (!m->memcard_inspect(m->settings.memcard_path[slot], &card))
        return;
    uint16_t mask = 0;
    // Bit k stands for block k, so blocks 0 and 3 in use give a mask of 9.
    for (int k = 0; k < 15; k++)
        if (card.block_used[k])
            mask |= (uint16_t)(1u << k);
    m->memcard_block_mask[slot] = mask;
    m->memcard_formatted[slot] = card.formatted != 0;
    m->memcard_inspected[slot] = true;
}

void lm_inspect_tpak(LauncherModel* m, int port)
{
    if (!m || port < 0 || port > 3)
        return;
    const SkiffLauncherCSettings& s = m->settings;
    // Old details are wiped first, so a port without an inspector or a ROM path ends up zeroed and
    // not valid.
    std::memset(&m->tpak_info[port], 0, sizeof m->tpak_info[port]);
    m->tpak_info_valid[port] = false;
    if (m->tpak_inspect && s.tpak_rom_path[port][0])
        m->tpak_info_valid[port] = m->tpak_inspect(s.tpak_rom_path[port],
                                                   s.tpak_save_path[port][0] ? s.tpak_save_path[port] : nullptr,
                                                   &m->tpak_info[port]) != 0;
}

int launcher_model_pak_ports(const LauncherModel* m)
{
    if (!m)
        return 0;
    int ports = lm_clamp(m->max_players, 1, 8);
    const bool psx = m->system_profile && std::strcmp(m->system_profile->console_id, "psx") == 0;
    // Without a multitap this console counts at most two ports, however many players the game
    // allows.
    if (psx && ports > 2 && !m->settings.multitap)
        ports = 2;
    // The profile's flag bypasses the host's port count, leaving only the player limit and the cap
    // of 4.
    if (m->system_profile && m->system_profile->pak_on_all_ports)
        return ports < 4 ? ports : 4;
    const int host = m->pak_port_count < 0 ? 0 : m->pak_port_count;
    // The smaller number wins: 4 players and a host count of 2 give 2 ports, and a negative host
    // count gives none.
    if (host < ports)
        ports = host;
    return ports < 4 ? ports : 4;
}
