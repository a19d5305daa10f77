// What the console keeps beside the game, on the launcher model: the memory-card slots, the
// battery save with its backup, and the typed game password. Every file is published
// atomically; the battery-save operations undo their backup when the save itself cannot be
// replaced or removed, so a failure leaves both files as they were. See launcher_model_saves.h.
#include "launcher/core/launcher_model_saves.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_memcard_format.h"
#include "launcher/core/launcher_model_util.h"
#include "platform/plat_file.h"

namespace {

bool valid_slot(int slot) { return slot == 0 || slot == 1; }

bool exists(const std::string& path) { return plat_file_info(path.c_str(), nullptr, nullptr) == 1; }

// "<save>.bak" made from the save, and put back as it was when the operation it guards fails.
class SaveBackup {
public:
    explicit SaveBackup(const std::string& save) : save_(save), bak_(save + ".bak") {}

    // Copies an existing save to the backup; true when there was nothing to copy.
    bool take()
    {
        if (!exists(save_))
            return true;
        had_bak_ = exists(bak_);
        if (had_bak_ && !lm_read_whole(bak_.c_str(), old_bak_))
            return false;
        if (!lm_copy_file(save_.c_str(), bak_.c_str()))
            return false;
        taken_ = true;
        return true;
    }

    void undo()
    {
        if (!taken_)
            return;
        const int saved_errno = errno;
        if (had_bak_)
            plat_file_write_atomic(bak_.c_str(), old_bak_.data(), old_bak_.size());
        else
            std::remove(bak_.c_str());
        errno = saved_errno;
    }

private:
    std::string save_, bak_;
    std::vector<uint8_t> old_bak_;
    bool had_bak_ = false, taken_ = false;
};

void report_sram_failure(const char* what, const char* path)
{
    std::fprintf(stderr, "launcher: could not %s the battery save (%s: %s); it was left as it was\n", what, path,
                 std::strerror(errno));
}

// The 12 digits of a typed password, each 1-8; separators skipped.
bool parse_password(const char* text, uint8_t digits[12])
{
    int count = 0;
    for (const char* p = text ? text : ""; *p; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '-')
            continue;
        if (*p < '1' || *p > '8' || count == 12)
            return false;
        digits[count++] = (uint8_t)(*p - '0');
    }
    return count == 12;
}

} // namespace

// ---- Memory cards ----

void launcher_model_set_memcard_path(LauncherModel* m, int slot, const char* path)
{
    if (!m || !valid_slot(slot))
        return;
    lm_copy_text(m->settings.memcard_path[slot], path, 511);
    m->memcard_new[slot] = false;
    lm_inspect_memcard(m, slot);
}

void launcher_model_toggle_memcard(LauncherModel* m, int slot)
{
    if (m && valid_slot(slot))
        m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] == 0;
}

void launcher_model_new_memcard(LauncherModel* m, int slot, const char* path)
{
    // A longer path would be cut when stored and name another file than the one written.
    if (!m || !valid_slot(slot) || lm_empty(path) || std::strlen(path) > 511)
        return;
    if (skiffui_memcard_format_file(path) != 0)
        return;
    launcher_model_set_memcard_path(m, slot, path);
    m->memcard_new[slot] = true;
}

int launcher_model_memcard_blocks_used(LauncherModel* m, int slot)
{
    if (!m || !valid_slot(slot))
        return 0;
    if (m->memcard_inspected[slot])
        return m->memcard_block_mask[slot];
    if (m->memcard_new[slot] || m->memcard_inspect)
        return 0;
    if (m->system_profile && m->system_profile->memcard_preview && m->system_profile->memcard_preview(m, slot, 0))
        return m->memcard_block_mask[slot];
    return slot == 0 ? 37 : 9; // sample cards: blocks 0, 2, 5 and 0, 3
}

// ---- Battery save ----

bool lm_copy_file(const char* source, const char* destination)
{
    std::vector<uint8_t> data;
    if (lm_empty(destination) || !lm_read_whole(source, data))
        return false;
    return plat_file_write_atomic(destination, data.data(), data.size()) == 1;
}

void launcher_model_import_sram(LauncherModel* m, const char* source)
{
    if (!m || lm_empty(m->sram_path) || lm_empty(source))
        return;
    std::vector<uint8_t> data;
    if (!lm_read_whole(source, data)) {
        report_sram_failure("import", source);
        return;
    }
    SaveBackup backup(m->sram_path);
    if (!backup.take()) {
        report_sram_failure("back up", m->sram_path);
        return;
    }
    if (!plat_file_write_atomic(m->sram_path, data.data(), data.size())) {
        backup.undo();
        report_sram_failure("replace", m->sram_path);
    }
}

void launcher_model_clear_sram(LauncherModel* m)
{
    if (!m || lm_empty(m->sram_path) || !exists(m->sram_path))
        return;
    SaveBackup backup(m->sram_path);
    if (!backup.take()) {
        report_sram_failure("back up", m->sram_path);
        return;
    }
    if (std::remove(m->sram_path) != 0) {
        backup.undo();
        report_sram_failure("clear", m->sram_path);
    }
}

// ---- Game password ----

void launcher_model_password_commit(LauncherModel* m, const char* text)
{
    if (!m)
        return;
    if (lm_empty(m->password_save_path)) {
        if (lm_empty(m->password_text_path))
            return;
        const std::string line = std::string(text ? text : "") + "\n";
        plat_file_write_atomic(m->password_text_path, line.data(), line.size());
        launcher_model_password_reload(m);
        return;
    }
    uint8_t digits[12];
    if (!parse_password(text, digits))
        return;
    // The rest of the game's file is kept byte for byte; only the record changes.
    std::vector<uint8_t> file;
    if (exists(m->password_save_path) && !lm_read_whole(m->password_save_path, file))
        return;
    const size_t offset = m->password_offset > 0 ? (size_t)m->password_offset : 0;
    const size_t end = offset + k_launcher_password_record_size;
    const size_t least = m->password_file_size < 1 ? 2048 : (size_t)m->password_file_size;
    try {
        if (file.size() < (least > end ? least : end))
            file.resize(least > end ? least : end, 0);
    } catch (...) {
        return;
    }
    uint8_t* record = file.data() + offset;
    std::memcpy(record, "QOZPASS\0", 8);
    record[8] = 1;
    std::memcpy(record + 9, digits, 12);
    record[21] = launcher_password_check_byte(digits);
    plat_file_write_atomic(m->password_save_path, file.data(), file.size());
    launcher_model_password_reload(m);
}
