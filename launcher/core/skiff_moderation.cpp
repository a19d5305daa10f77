// The moderation list (see skiff_moderation.h): 512 entries in a fixed table, the INI-style
// file read line by line and written whole through platform/'s atomic publication, so a crash
// or a full disk leaves the old list rather than half of the new one.
#include "launcher/core/skiff_moderation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/plat_file.h"

namespace {

constexpr int k_max_entries = 512;
constexpr size_t k_id_max = 39;
constexpr size_t k_label_max = 63;

ModerationEntry g_entries[k_max_entries];
int g_count = 0;
bool g_loaded = false;
char g_path[1024];

const char k_header[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

const char* k_sections[] = {nullptr, "[ignored]", "[blocked]"};

bool is_trim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// [b, e) trimmed of leading spaces and tabs and trailing white space and line ends.
void trim(const char*& b, const char*& e)
{
    while (b < e && (*b == ' ' || *b == '\t'))
        b++;
    while (e > b && is_trim(e[-1]))
        e--;
}

void copy_cut(char* dst, size_t max, const char* src, size_t n)
{
    if (n > max)
        n = max;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

void copy_out(char* dst, size_t cap, const char* src)
{
    if (!dst || cap == 0)
        return;
    std::snprintf(dst, cap, "%s", src);
}

int find(const char* id)
{
    for (int i = 0; i < g_count; i++)
        if (std::strcmp(g_entries[i].account_id, id) == 0)
            return i;
    return -1;
}

// An id the file holds as one key: no '=', white space or control character, and not read
// back as a comment or a section line.
bool id_storable(const char* id)
{
    if (id[0] == '#' || id[0] == ';' || id[0] == '[')
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(id); *p; p++)
        if (*p == '=' || *p <= ' ' || *p == 0x7F)
            return false;
    return true;
}

// The label without control characters, so it stays on its own line.
std::string clean_label(const char* label)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p; p++)
        if (*p >= ' ' && *p != 0x7F)
            out.push_back(char(*p));
    return out;
}

} // namespace

void skiff_moderation_load(const char* folder)
{
    g_count = 0;
    g_loaded = true;
    std::snprintf(g_path, sizeof g_path, "%s/moderation.ini", folder && folder[0] ? folder : ".");
    std::FILE* f = std::fopen(g_path, "rb");
    if (!f)
        return;
    char line[512];
    int level = 0;
    while (std::fgets(line, sizeof line, f)) {
        const char* b = line;
        const char* e = line + std::strlen(line);
        trim(b, e);
        if (b == e || *b == '#' || *b == ';')
            continue;
        if (*b == '[') {
            const std::string head(b, e);
            level = head == k_sections[1] ? 1 : head == k_sections[2] ? 2 : 0;
            continue;
        }
        if (level == 0)
            continue;
        if (g_count >= k_max_entries)
            break;
        const char* eq = static_cast<const char*>(std::memchr(b, '=', size_t(e - b)));
        const char *kb = b, *ke = eq ? eq : e, *vb = eq ? eq + 1 : e, *ve = e;
        trim(kb, ke);
        trim(vb, ve);
        if (kb == ke || size_t(ke - kb) > k_id_max)
            continue;
        // Held to the rules of a change, so that what is read is what would be written.
        const std::string id(kb, ke), label = clean_label(std::string(vb, ve).c_str());
        if (!id_storable(id.c_str()))
            continue;
        ModerationEntry& m = g_entries[g_count++];
        copy_cut(m.account_id, k_id_max, id.data(), id.size());
        copy_cut(m.label, k_label_max, label.data(), label.size());
        m.level = level;
    }
    std::fclose(f);
}

int skiff_moderation_save(void)
{
    if (!g_loaded)
        return -1;
    std::string text = k_header;
    for (int level = 1; level <= 2; level++) {
        bool any = false;
        for (int i = 0; i < g_count; i++) {
            if (g_entries[i].level != level)
                continue;
            if (!any)
                text += std::string("\n") + k_sections[level] + "\n";
            any = true;
            text += std::string(g_entries[i].account_id) + " = " + g_entries[i].label + "\n";
        }
    }
    return plat_file_write_atomic(g_path, text.data(), text.size()) ? 0 : -1;
}

int skiff_moderation_level(const char* account_id)
{
    if (!account_id || !account_id[0])
        return 0;
    const int i = find(account_id);
    return i < 0 ? 0 : g_entries[i].level;
}

int skiff_moderation_is_ignored(const char* account_id) { return skiff_moderation_level(account_id) >= 1; }

int skiff_moderation_is_blocked(const char* account_id) { return skiff_moderation_level(account_id) == 2; }

void skiff_moderation_set(const char* account_id, const char* label, int level)
{
    if (!account_id || !account_id[0] || level < 0 || level > 2)
        return;
    char id[k_id_max + 1];
    copy_cut(id, k_id_max, account_id, std::strlen(account_id));
    if (!id_storable(id))
        return;
    const int i = find(id);
    if (level == 0) {
        if (i < 0)
            return;
        g_entries[i] = g_entries[--g_count];
        skiff_moderation_save();
        return;
    }
    ModerationEntry* m = nullptr;
    if (i >= 0) {
        m = &g_entries[i];
    } else {
        if (g_count >= k_max_entries)
            return;
        m = &g_entries[g_count++];
        *m = ModerationEntry{};
        std::memcpy(m->account_id, id, sizeof id);
    }
    const std::string clean = label ? clean_label(label) : std::string();
    if (!clean.empty())
        copy_cut(m->label, k_label_max, clean.data(), clean.size());
    m->level = level;
    skiff_moderation_save();
}

int skiff_moderation_count(void) { return g_count; }

int skiff_moderation_get(int index, char* id_out, size_t id_cap, char* label_out, size_t label_cap, int* level_out)
{
    if (index < 0 || index >= g_count)
        return 0;
    copy_out(id_out, id_cap, g_entries[index].account_id);
    copy_out(label_out, label_cap, g_entries[index].label);
    if (level_out)
        *level_out = g_entries[index].level;
    return 1;
}

size_t skiff_moderation_blocked_list(char* buffer, size_t capacity)
{
    const bool write = buffer && capacity > 0;
    if (write)
        buffer[0] = 0;
    size_t need = 0, used = 0;
    bool first = true, stopped = false;
    for (int i = 0; i < g_count; i++) {
        if (g_entries[i].level != 2)
            continue;
        const size_t n = std::strlen(g_entries[i].account_id);
        const size_t piece = n + (first ? 0 : 1);
        need += piece;
        if (write && !stopped) {
            if (used + piece + 1 <= capacity) {
                if (!first)
                    buffer[used++] = ';';
                std::memcpy(buffer + used, g_entries[i].account_id, n);
                used += n;
                buffer[used] = 0;
            } else {
                stopped = true;
            }
        }
        first = false;
    }
    return need;
}
