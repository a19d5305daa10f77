// The memory-card image slots (see memcard.h): binding slots to files, loading and creating
// card images, the empty card's layout, sector access for the card protocol, atomic
// write-back through platform/'s publication, and the operations of start-up, shutdown,
// netplay and the launcher glue. Owns the two slot records.
#include "runtime/ports/memcard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/host_osd.h"
#include "platform/plat_file.h"

namespace {

// path and present are independent: a slot whose file was refused stays bound but has no card.
// dirty means data holds changes its file has not received.
struct MemcardSlot {
    u8 data[MEMCARD_SIZE];
    char path[MEMCARD_PATH_MAX + 1]; // empty: not bound
    s32 present;
    s32 dirty;
    s32 write_failing; // the last write-back failed and said so
};
MemcardSlot cards[2];

constexpr u32 k_frame = MEMCARD_SECTOR_SIZE;

bool bad_slot(u32 slot) { return slot > 1; }

constexpr int k_failure_toast_ms = 4000;

// Prints one line and shows one toast per slot for a run of failures; a success ends the run.
void note_write_result(u32 slot, bool ok, int error)
{
    MemcardSlot& c = cards[slot];
    if (ok) {
        c.write_failing = 0;
        return;
    }
    if (!c.write_failing) {
        std::fprintf(stderr, "corvane: memory card %u: cannot write %s: %s (kept in memory; retried at the next flush)\n",
                     slot + 1, c.path, std::strerror(error));
        char toast[64];
        std::snprintf(toast, sizeof toast, "Memory card %u not saved (kept in memory)", slot + 1);
        host_osd_push(toast, k_failure_toast_ms);
    }
    c.write_failing = 1;
}

// The image out to the slot's file; the dirty flag says whether it is still owed.
bool write_image(u32 slot)
{
    MemcardSlot& c = cards[slot];
    // Cleared so that an error left by an earlier call is not reported for this write. EIO stands
    // in when the write fails without setting errno.
    errno = 0;
    const bool ok = plat_file_write_atomic(c.path, c.data, MEMCARD_SIZE) == 1;
    note_write_result(slot, ok, errno ? errno : EIO);
    if (ok)
        c.dirty = 0;
    return ok;
}

// Before a slot's image leaves its file, an unwritten change goes to the file it belongs to.
void settle_before_rebind(u32 slot)
{
    MemcardSlot& c = cards[slot];
    if (c.dirty && c.path[0])
        write_image(slot);
    // Cleared whatever the write's result. Otherwise a later flush could put the old file's image
    // into the newly bound one.
    c.dirty = 0;
}

bool set_path(u32 slot, const std::string& path)
{
    // 511 characters plus the terminator exactly fill the path array. A refused path leaves the
    // slot's old one in place.
    if (path.size() > MEMCARD_PATH_MAX) {
        std::fprintf(stderr, "corvane: memory card %u: the path %s is longer than %zu characters; no card in the slot\n",
                     slot + 1, path.c_str(), MEMCARD_PATH_MAX);
        return false;
    }
    std::memcpy(cards[slot].path, path.c_str(), path.size() + 1);
    return true;
}

// File names count from 1: slot 0 in folder "saves" gives "saves/card1.mcd".
std::string default_card_path(const char* folder, u32 slot) { return std::string(folder) + "/card" + std::to_string(slot + 1) + ".mcd"; }

enum LoadResult { LOADED, MISSING, REFUSED };

// Loads an image of exactly 131,072 bytes; a file of any other size, or one that cannot be
// read, is left as it is.
LoadResult load_image(u32 slot, bool quiet_missing)
{
    MemcardSlot& c = cards[slot];
    std::FILE* f = std::fopen(c.path, "rb");
    if (!f) {
        // Read at once, before another library call can change errno.
        const int error = errno;
        if (error == ENOENT && quiet_missing)
            return MISSING;
        std::fprintf(stderr, "corvane: memory card %u: cannot read %s: %s; no card in the slot\n", slot + 1, c.path,
                     std::strerror(error));
        // The difference matters to memcard_init_slots, which creates a new card only for MISSING.
        // A file that exists but cannot be opened is REFUSED, so it is not replaced by an empty
        // card.
        return error == ENOENT ? MISSING : REFUSED;
    }
    // One byte more than a card, so that a longer file shows: it reads as 131,073 bytes and fails
    // the size test.
    static u8 s_buf[MEMCARD_SIZE + 1];
    const size_t got = std::fread(s_buf, 1, sizeof s_buf, f);
    const bool read_error = std::ferror(f);
    std::fclose(f);
    if (got != MEMCARD_SIZE || read_error) {
        std::fprintf(stderr, "corvane: memory card %u: %s is not a %u-byte card image; no card in the slot, the file is left as it is\n",
                     slot + 1, c.path, MEMCARD_SIZE);
        return REFUSED;
    }
    // Copied only after the checks, so a refused file leaves the slot's image in memory unchanged.
    std::memcpy(c.data, s_buf, MEMCARD_SIZE);
    return LOADED;
}

// The last byte of a frame is the XOR of the 127 before it. For the header, 'M' (0x4D) and 'C'
// (0x43) give 0x0E. Call it after the frame's other bytes are set.
void set_frame_checksum(u8* frame)
{
    u8 x = 0;
    for (u32 i = 0; i < k_frame - 1; i++)
        x ^= frame[i];
    frame[k_frame - 1] = x;
}

u64 mtime_seconds(const char* path)
{
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(path, ec);
    if (ec)
        return 0;
    // The file clock's epoch is up to the implementation, so the time is converted to the system
    // clock before it is counted in seconds.
    const auto sys = std::chrono::file_clock::to_sys(t);
    const s64 s = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return s > 0 ? (u64)s : 0;
}

// The folder part of a path (up to its last '/', unless that is the first character).
std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

} // namespace

// Frame 0 is the header, 1-15 the directory, 16-35 the broken-sector list, and 63 repeats the
// header. Frames 36-62 stay zero. These 64 frames make up the first 8,192-byte block, and the rest
// is the 15 data blocks.
void memcard_format(u8* image)
{
    std::memset(image, 0, MEMCARD_SIZE);
    u8* header = image;
    header[0] = 'M';
    header[1] = 'C';
    set_frame_checksum(header);
    for (u32 f = 1; f <= 15; f++) { // directory: every block free, no next block
        u8* d = image + f * k_frame;
        // 0xA0 marks a free block. memcard_summary_path counts a block as used when the high
        // nibble is 5, so a new card shows none.
        d[0] = 0xA0;
        d[8] = d[9] = 0xFF;
        set_frame_checksum(d);
    }
    for (u32 f = 16; f <= 35; f++) { // broken-sector list: none
        u8* b = image + f * k_frame;
        // 0xFFFFFFFF is an entry without a broken sector. The 0xFF bytes cancel in pairs, so the
        // checksum of these frames is 0.
        std::memset(b, 0xFF, 4);
        b[8] = b[9] = 0xFF;
        set_frame_checksum(b);
    }
    // Copied after set_frame_checksum, so the second header carries the checksum as well.
    std::memcpy(image + 63 * k_frame, header, k_frame);
    std::memset(image + 64 * k_frame, 0xFF, MEMCARD_SIZE - 64 * k_frame);
}

void memcard_ensure_dir(const char* folder)
{
    if (!folder || !*folder)
        return;
    std::string p(folder);
    if (p.size() > MEMCARD_PATH_MAX)
        return; // a cut path would name another folder
    // Trailing slashes are dropped, but a lone "/" is kept so that the root does not become an
    // empty path.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::error_code ec;
    // Creates each parent in turn: for "/a/b/c" the loop makes "/a" and "/a/b", and the call after
    // it makes the whole path. Starting at 1 skips the leading slash, and the second test skips
    // doubled ones.
    for (size_t i = 1; i < p.size(); i++)
        if (p[i] == '/' && p[i - 1] != '/')
            std::filesystem::create_directory(p.substr(0, i), ec);
    std::filesystem::create_directory(p, ec);
}

void memcard_init_slots(const char* folder, const MemcardSlotPaths* paths)
{
    // Drops whatever the slots held without writing it, so flush before calling this again.
    std::memset(cards, 0, sizeof cards);
    memcard_ensure_dir(folder);
    for (u32 slot = 0; slot < 2; slot++) {
        if (paths && !paths->slot[slot].enabled)
            continue;
        // A slot's own path wins over the folder's default name. With neither, the slot stays
        // unbound and absent.
        const char* explicit_path = paths ? paths->slot[slot].path : nullptr;
        std::string path;
        if (explicit_path && *explicit_path)
            path = explicit_path;
        else if (folder && *folder)
            path = default_card_path(folder, slot);
        else
            continue;
        if (!set_path(slot, path))
            continue;
        MemcardSlot& c = cards[slot];
        const LoadResult r = load_image(slot, true);
        if (r == LOADED) {
            c.present = 1;
        } else if (r == MISSING) {
            memcard_format(c.data);
            // A new card counts as present only once its file has been written, so a game does not
            // see a card that could not be created.
            c.present = write_image(slot) ? 1 : 0;
        }
        c.dirty = 0;
    }
}

void memcard_init(const char* folder) { memcard_init_slots(folder, nullptr); }

int memcard_format_file(const char* path)
{
    if (!path || !*path)
        return -1;
    // A separate buffer, so the call does not change either slot's image, even if the file is
    // bound to one.
    static u8 s_image[MEMCARD_SIZE];
    memcard_format(s_image);
    return plat_file_write_atomic(path, s_image, MEMCARD_SIZE) == 1 ? 0 : -1;
}

int memcard_summary_path(const char* path, MemcardSummary* out)
{
    if (!out)
        return -1;
    // Zeroed first, so the early returns for an empty path or a missing file still give a complete
    // record with exists at 0.
    std::memset(out, 0, sizeof *out);
    out->blocks_total = 15;
    if (!path || !*path)
        return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    out->exists = 1;
    static u8 s_image[MEMCARD_SIZE];
    const size_t got = std::fread(s_image, 1, MEMCARD_SIZE, f);
    std::fclose(f);
    out->bytes_read = got;
    out->mtime = mtime_seconds(path);
    // The size test also guards the static buffer, which after a short read still holds bytes from
    // an earlier file.
    if (got == MEMCARD_SIZE && s_image[0] == 'M' && s_image[1] == 'C') {
        out->valid = 1;
        // The first byte of directory frame f gives the state of block f, stored at used[f - 1].
        // 0x51, 0x52 and 0x53 count as used, 0xA0 does not.
        for (u32 f = 1; f <= 15; f++)
            if ((s_image[f * k_frame] & 0xF0) == 0x50) {
                out->used[f - 1] = 1;
                out->blocks_used++;
            }
    }
    return 0;
}

int memcard_is_present(u32 slot) { return !bad_slot(slot) && cards[slot].present ? 1 : 0; }

int memcard_read_sector(u32 slot, u32 sector, u8* out)
{
    if (bad_slot(slot) || sector >= MEMCARD_SECTORS || !cards[slot].present || !out)
        return -1;
    // The range check keeps this within the image: sector 1,023 starts at 130,944 and ends at byte
    // 131,071.
    std::memcpy(out, cards[slot].data + sector * MEMCARD_SECTOR_SIZE, MEMCARD_SECTOR_SIZE);
    return 0;
}

int memcard_write_sector(u32 slot, u32 sector, const u8* data)
{
    if (bad_slot(slot) || sector >= MEMCARD_SECTORS || !cards[slot].present || !data)
        return -1;
    std::memcpy(cards[slot].data + sector * MEMCARD_SECTOR_SIZE, data, MEMCARD_SECTOR_SIZE);
    // Only memory changes here. The file follows at the next flush, which writes the whole image
    // once for any number of sectors.
    cards[slot].dirty = 1;
    return 0;
}

void memcard_flush(u32 slot)
{
    if (!bad_slot(slot) && cards[slot].dirty && cards[slot].path[0])
        write_image(slot);
}

void memcard_flush_all(void)
{
    memcard_flush(0);
    memcard_flush(1);
}

int memcard_export_raw(u32 slot, u8* out)
{
    if (bad_slot(slot) || !out || !cards[slot].present)
        return -1;
    std::memcpy(out, cards[slot].data, MEMCARD_SIZE);
    return 0;
}

int memcard_import_raw(u32 slot, const u8* image)
{
    // Needs a bound file but not a present card, so an import can fill a slot that had none.
    if (bad_slot(slot) || !image || !cards[slot].path[0])
        return -1;
    MemcardSlot& c = cards[slot];
    std::memcpy(c.data, image, MEMCARD_SIZE);
    c.present = 1;
    // Set before the write, which clears it on success, so a failed import is still owed to the
    // file.
    c.dirty = 1;
    return write_image(slot) ? 0 : -1;
}

int memcard_rebind_dir(const char* folder)
{
    if (!folder || !*folder)
        return -1;
    // Both names are checked before either slot is touched, so a refusal cannot leave one card
    // moved and the other not.
    for (u32 slot = 0; slot < 2; slot++)
        if (default_card_path(folder, slot).size() > MEMCARD_PATH_MAX) {
            std::fprintf(stderr, "corvane: memory cards: the folder %s is too long for card paths; the cards stay where they are\n", folder);
            return -1;
        }
    memcard_ensure_dir(folder);
    for (u32 slot = 0; slot < 2; slot++) {
        MemcardSlot& c = cards[slot];
        if (!c.present && !c.path[0])
            continue;
        set_path(slot, default_card_path(folder, slot));
        // The new file lacks this image even if the old one was up to date. Marking it dirty first
        // means a failed write is retried in the new folder.
        c.dirty = 1;
        write_image(slot);
    }
    return 0;
}

int memcard_rebind_path(u32 slot, const char* path)
{
    if (bad_slot(slot))
        return -1;
    MemcardSlot& c = cards[slot];
    if (!path || !*path) {
        settle_before_rebind(slot);
        c.path[0] = 0;
        c.present = 0;
        return 0;
    }
    // The length is checked before anything is settled or cleared, so a refused path leaves the
    // slot as it was.
    const std::string p(path);
    if (p.size() > MEMCARD_PATH_MAX) {
        std::fprintf(stderr, "corvane: memory card %u: the path %s is longer than %zu characters; the slot keeps its file\n",
                     slot + 1, path, MEMCARD_PATH_MAX);
        return -1;
    }
    // Must come before set_path, since write_image writes to whatever c.path names at that moment.
    settle_before_rebind(slot);
    // The image in memory and the present flag still belong to the old file. Call
    // memcard_reload_bound before the card is used, or a sector write and flush would put the old
    // image into the new file.
    set_path(slot, p);
    // The new file starts its own run of failures, so its first failed write is reported.
    c.write_failing = 0;
    memcard_ensure_dir(folder_of(p).c_str());
    return 0;
}

// An empty path leaves that slot's binding alone, whereas memcard_rebind_path would unbind it.
int memcard_rebind_paths(const char* path1, const char* path2)
{
    if (path1 && *path1)
        memcard_rebind_path(0, path1);
    if (path2 && *path2)
        memcard_rebind_path(1, path2);
    return 0;
}

int memcard_reload_bound(void)
{
    for (u32 slot = 0; slot < 2; slot++) {
        MemcardSlot& c = cards[slot];
        // Done before loading, which would otherwise overwrite sectors not yet written out.
        settle_before_rebind(slot);
        // A missing file is reported and leaves the slot absent. Unlike start-up, a reload creates
        // no new card.
        c.present = c.path[0] && load_image(slot, false) == LOADED ? 1 : 0;
        c.dirty = 0;
    }
    return 0;
}

int memcard_debug_info(u32 slot, char* path, size_t path_size, u8 head[2], s32* present, s32* dirty)
{
    if (bad_slot(slot))
        return -1;
    const MemcardSlot& c = cards[slot];
    if (path && path_size) {
        // strncpy adds no terminator when it cuts the path, so the last byte is set by hand.
        std::strncpy(path, c.path, path_size - 1);
        path[path_size - 1] = 0;
    }
    if (head) {
        head[0] = c.data[0];
        head[1] = c.data[1];
    }
    if (present)
        *present = c.present;
    if (dirty)
        *dirty = c.dirty;
    return 0;
}

u32 memcard_debug_read_buffer(u32 slot, u32 offset, u32 length, u8* out)
{
    if (bad_slot(slot) || !cards[slot].present || offset >= MEMCARD_SIZE || !length || !out)
        return 0;
    // offset is already known to be below the image size, so the subtraction cannot wrap. Offset
    // 131,000 with length 200 copies 72 bytes.
    const u32 n = std::min(length, MEMCARD_SIZE - offset);
    std::memcpy(out, cards[slot].data + offset, n);
    return n;
}
