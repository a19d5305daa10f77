// The save-state store's configuration and folders: the identity words, the active folder
// (root plus BIOS token), the disc token, the slot file names, and the one-time move of
// files of the older flat layout into BIOS-token folders (never over an existing file),
// recorded by a marker file in the root. Called by start-up and the netplay session.
#include <cstdio>
#include <cstring>

#include "platform/plat_dir.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_internal.h"
#include "runtime/snapshot/snapshot.h"

// Settles where save files live and what they are called, holding the answer in one global
// configuration that the other save-state code reads. savestate_configure records the identity
// words, moves old flat files once, picks and creates the active folder, then counts the files in
// it that carry no disc token. savestate_set_disc_scope fills that token separately, so it has to
// run before savestate_configure for the count to happen. ss_slot_file builds a name afresh from
// the current values at each call, so a change of scope or folder applies to the next lookup.
SavestateConfig g_ss_cfg;

namespace {

void copy_text(char* dst, size_t cap, const char* src)
{
    std::snprintf(dst, cap, "%s", src ? src : "");
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "state_", 1 to 8 hex digits, then the rest; returns where the digits end, or null.
const char* after_entry_word(const char* name)
{
    if (std::strncmp(name, "state_", 6) != 0)
        return nullptr;
    const char* p = name + 6;
    int n = 0;
    // Stops at eight digits: for "state_80010000_slot03.pst" the result points at "_slot03.pst",
    // while "state__slot03.pst" has no digit and gives null.
    while (n < 8 && is_hex(p[n]))
        n++;
    return n ? p + n : nullptr;
}

// "_slot", two digits, ".pst" and the end.
bool is_slot_tail(const char* p)
{
    // The tests run left to right and stop at the first mismatch, so a short name is never read
    // past its terminator.
    return std::strncmp(p, "_slot", 5) == 0 && is_digit(p[5]) && is_digit(p[6]) && std::strcmp(p + 7, ".pst") == 0;
}

bool is_flat_slot_name(const char* name)
{
    const char* p = after_entry_word(name);
    // A name with a disc token, such as "state_80010000_disc1_slot03.pst", fails here because
    // "_disc1" follows the digits, so that file stays where it is.
    return p && is_slot_tail(p);
}

// Picks the folder for an old file from its first three words. With a word sum of 0, a short file
// or a version outside 7 to 10, the answer falls back to "scph1001".
const char* token_of_flat_file(const char* path, u32 openbios_wordsum)
{
    u8 head[12];
    size_t got = 0;
    if (std::FILE* f = std::fopen(path, "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    if (got == sizeof head) {
        u32 w[3];
        std::memcpy(w, head, sizeof w);
        if (w[0] == BOOT_STATE_MAGIC && w[1] >= 7 && w[1] <= 10 && openbios_wordsum && w[2] == openbios_wordsum)
            return "openbios";
    }
    return "scph1001";
}

struct IsolateScan {
    const char* root;
    u32 wordsum;
    int moved, skipped;
};

int isolate_one(void* user, const char* name)
{
    IsolateScan& s = *static_cast<IsolateScan*>(user);
    if (!is_flat_slot_name(name))
        return 1;
    char from[1024], folder[1024], to[1280];
    std::snprintf(from, sizeof from, "%s/%s", s.root, name);
    std::snprintf(folder, sizeof folder, "%s/%s", s.root, token_of_flat_file(from, s.wordsum));
    std::snprintf(to, sizeof to, "%s/%s", folder, name);
    ensure_dir(folder);
    // The rename refuses to replace a file, so a name already in the folder stays and the flat one
    // is counted as skipped.
    if (plat_rename_noreplace(from, to) == 1)
        s.moved++;
    else
        s.skipped++;
    return 1;
}

void isolate_flat_layout(const char* root, u32 wordsum)
{
    char marker[1100];
    std::snprintf(marker, sizeof marker, "%s/.pst_bios_isolated", root);
    if (std::FILE* f = std::fopen(marker, "rb")) {
        std::fclose(f);
        return;
    }
    ensure_dir(root);
    IsolateScan scan = {root, wordsum, 0, 0};
    plat_dir_each_file(root, isolate_one, &scan);
    // Written even when nothing moved or some files were skipped, so the next start returns at the
    // marker without scanning.
    if (std::FILE* f = std::fopen(marker, "wb")) {
        std::fprintf(f, "corvane-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", scan.moved, scan.skipped);
        std::fclose(f);
    }
    if (scan.moved || scan.skipped)
        std::printf("corvane: savestate BIOS isolate — migrated %d legacy .pst (skipped %d) under %s\n", scan.moved,
                    scan.skipped, root);
}

struct UndiscScan {
    int count;
};

int count_undisc(void* user, const char* name)
{
    const char* p = after_entry_word(name);
    if (p && is_slot_tail(p))
        static_cast<UndiscScan*>(user)->count++;
    return 1;
}

} // namespace

void ensure_dir(const char* path)
{
    if (!path || !*path)
        return;
    char buf[512];
    copy_text(buf, sizeof buf, path);
    size_t n = std::strlen(buf);
    while (n > 1 && (buf[n - 1] == '/' || buf[n - 1] == '\\'))
        buf[--n] = 0;
    // Starts at 1 so a leading slash never leaves an empty name. "C:/saves/pst/" is trimmed, skips
    // the slash after the colon, makes "C:/saves" and, after the loop, "C:/saves/pst".
    for (size_t i = 1; i < n; i++) {
        if (buf[i] != '/' && buf[i] != '\\')
            continue;
        if (buf[i - 1] == ':') // a drive prefix is no folder
            continue;
        const char c = buf[i];
        buf[i] = 0;
        plat_mkdir(buf);
        buf[i] = c;
    }
    plat_mkdir(buf);
}

void savestate_configure(const char* root, u32 bios_checksum, u32 entry_pc, const char* bios_token,
                         u32 openbios_wordsum)
{
    SavestateConfig& c = g_ss_cfg;
    c.bios_checksum = bios_checksum;
    c.entry_pc = entry_pc;
    c.configured = 1;
    // Without a root the folder is empty and slot names become relative to the working directory;
    // the store still counts as configured.
    if (!root || !*root) {
        c.root[0] = c.dir[0] = c.bios_token[0] = 0;
        return;
    }
    if (!bios_token || !*bios_token) {
        copy_text(c.root, sizeof c.root, root);
        copy_text(c.dir, sizeof c.dir, c.root);
        c.bios_token[0] = 0;
        ensure_dir(c.dir);
        return;
    }
    copy_text(c.root, sizeof c.root, root);
    size_t n = std::strlen(c.root);
    while (n > 1 && (c.root[n - 1] == '/' || c.root[n - 1] == '\\'))
        c.root[--n] = 0;
    copy_text(c.bios_token, sizeof c.bios_token, bios_token);
    c.openbios_wordsum = openbios_wordsum;

    isolate_flat_layout(c.root, openbios_wordsum);

    // 511 is the longest text dir can hold: an 8-character token fits behind a root of up to 502
    // characters (502 + 1 + 8), and a longer root is itself used as the folder.
    if (n + 1 + std::strlen(c.bios_token) > 511)
        copy_text(c.dir, sizeof c.dir, c.root);
    else
        std::snprintf(c.dir, sizeof c.dir, "%s/%s", c.root, c.bios_token);
    ensure_dir(c.dir);

    if (c.disc_token[0]) {
        UndiscScan scan = {0};
        plat_dir_each_file(c.dir, count_undisc, &scan);
        if (scan.count > 0)
            std::printf("corvane: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them "
                        "says which disc they were taken on, so rename with the disc token to use one.\n",
                        scan.count, c.dir);
    }
}

void savestate_set_disc_scope(int n)
{
    if (n >= 1)
        std::snprintf(g_ss_cfg.disc_token, sizeof g_ss_cfg.disc_token, "_disc%d", n);
    else
        g_ss_cfg.disc_token[0] = 0;
}

const char* savestate_dir(void) { return g_ss_cfg.dir; }
int savestate_configured(void) { return g_ss_cfg.configured ? 1 : 0; }
void savestate_unconfigure_for_tests(void) { g_ss_cfg = SavestateConfig{}; }
const char* savestate_root_dir(void) { return g_ss_cfg.root; }
const char* savestate_bios_token(void) { return g_ss_cfg.bios_token; }
u32 savestate_openbios_wordsum(void) { return g_ss_cfg.openbios_wordsum; }

void savestate_get_integrity(u32* out_bios, u32* out_entry)
{
    if (out_bios)
        *out_bios = g_ss_cfg.bios_checksum;
    if (out_entry)
        *out_entry = g_ss_cfg.entry_pc;
}

int ss_slot_file(int slot, const char* ext, char* buf, size_t cap)
{
    if (!buf || cap == 0 || slot < 0 || slot >= SAVESTATE_SLOTS || !g_ss_cfg.configured)
        return 0;
    const char* dir = g_ss_cfg.dir;
    // Slots count from 0 in file names though the menu shows them from 1: entry 0x80010000, disc
    // 2, slot 3 and ".pst" give "state_80010000_disc2_slot03.pst", listed as SLOT 04.
    const int n = std::snprintf(buf, cap, "%s%sstate_%08X%s_slot%02d%s", dir, *dir ? "/" : "", g_ss_cfg.entry_pc,
                                g_ss_cfg.disc_token, slot, ext);
    return n > 0 && size_t(n) < cap;
}

int savestate_slot_path(int slot, char* buf, size_t cap) { return ss_slot_file(slot, ".pst", buf, cap); }
