// Writing one capture: page selection, the capture file's JSON text, its FNV-1a signature,
// the temporary file, the content-named store copy, the latest file (never replaced by an
// older snapshot) and the history line. Called by the two writer threads and by synchronous
// writes on the main thread; the commit lock serialises storing, publishing and the history.
#include "runtime/overlay/overlay_capture_internal.h"
#include "runtime/overlay/overlay_capture_config.h"

#include "platform/plat_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

// Turns evidence into JSON and commits it to disk. The text goes to a temporary file, is read back
// and signed; under the commit lock those bytes get a store copy named by signature, the temporary
// file is renamed to the latest file unless a newer capture is there already, and a history line
// follows. The sequence number, drawn when a capture is made, decides what is newer, since retries
// can finish out of order. Success depends on the store copy, not on the latest file.
static std::atomic<u64> s_seq{0};
static u64 s_latest_seq = 0; // under the commit lock

u64 capture_next_seq(void) { return s_seq.fetch_add(1) + 1; }

// Selects pages of [start, end) with at least one executed word. Widening also considers one page
// on either side within RAM: 0x10000 to 0x11000 then tests pages 15 to 17. An empty range selects
// nothing.
void capture_executed_pages(u32* pages, u32 page_words, const u32* executed, u32 start, u32 end, int widen,
                            u32 ram_size)
{
    std::memset(pages, 0, size_t(page_words) * 4);
    if (end > ram_size)
        end = ram_size;
    if (start >= end)
        return;
    u32 last = (end - 1) / 4096, first = start / 4096;
    if (widen && (last + 1) * 4096u < ram_size)
        last++;
    if (widen && start >= 4096)
        first--;
    for (u32 p = first; p <= last && p < page_words * 32; p++) {
        // A page's 1024 words take 32 bitmap entries.
        const u32* w = executed + size_t(p) * 32;
        u32 any = 0;
        for (int i = 0; i < 32; i++)
            any |= w[i];
        if (any)
            pages[p >> 5] |= 1u << (p & 31);
    }
}

static inline int bit_at(const u32* bm, u32 word_index) { return (bm[word_index >> 5] >> (word_index & 31)) & 1; }

// Packs three bytes into four characters and pads the tail: the single byte 0x4D splits into 19
// and 16 and gives "TQ==".
static void base64_append(std::string& out, const u8* p, size_t n)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const u32 v = u32(p[i]) << 16 | u32(p[i + 1]) << 8 | p[i + 2];
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    if (n - i == 1) {
        const u32 v = u32(p[i]) << 16;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const u32 v = u32(p[i]) << 16 | u32(p[i + 1]) << 8;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += '=';
    }
}

// The list of words of [start, start + size) whose bit is set in a (and in b when given).
static void pc_list(std::string& out, const u32* a, const u32* b, u32 start, u32 size, u32 tag)
{
    out += '[';
    bool first = true;
    char buf[16];
    for (u32 o = start; o < start + size; o += 4) {
        const u32 w = o >> 2;
        if (!bit_at(a, w) || (b && !bit_at(b, w)))
            continue;
        // The offset is physical and the tag adds the segment base: bitmap word 0x4000 is offset
        // 0x10000, printed as 0x80010000 with the tag 0x80000000.
        std::snprintf(buf, sizeof buf, "\"0x%08X\"", o | tag);
        if (!first)
            out += ", ";
        out += buf;
        first = false;
    }
    out += ']';
}

static u32 count_bits(const u32* bm, u32 start, u32 size)
{
    u32 n = 0;
    for (u32 o = start; o < start + size; o += 4)
        n += bit_at(bm, o >> 2);
    return n;
}

// Writes one JSON object for the pages from b up to but excluding a. A window without executed or
// dispatched words is left out, and first stays untouched so no stray comma appears.
static void window_entry(std::string& out, const CaptureSource& s, u32 b, u32 a, bool& first)
{
    const u32 start = b * 4096;
    u32 size = (a - b) * 4096;
    // One word past the window is included, as it holds the delay slot of a branch in the last
    // word. Page 16 alone gives size 4100 with guard_bytes 4; a window ending at the end of RAM
    // has no guard.
    u32 guard = 0;
    if (start + size <= s.ram_size && s.ram_size >= 4 && s.ram_size - 4 >= start + size)
        guard = 4;
    size += guard;
    if (start + size > s.ram_size)
        size = s.ram_size > start ? s.ram_size - start : 0;
    if (!count_bits(s.executed, start, size) && !count_bits(s.dispatch, start, size))
        return;
    if (!first)
        out += ",\n";
    first = false;
    char buf[64];
    out += "  {\n    \"schema\": \"corvane overlay capture v3\",\n";
    // The mask works only for a RAM size that is a power of two.
    std::snprintf(buf, sizeof buf, "    \"load_addr\": \"0x%08X\",\n",
                  (start & (s.ram_size - 1) & 0x7FF000u) | 0x80000000u);
    out += buf;
    std::snprintf(buf, sizeof buf, "    \"size\": %u,\n    \"guard_bytes\": %u,\n", size, guard);
    out += buf;
    out += "    \"bytes_b64\": \"";
    base64_append(out, s.ram + start, size);
    out += "\",\n    \"executed_pcs\": ";
    pc_list(out, s.executed, nullptr, start, size, 0x80000000u);
    out += ",\n    \"dispatch_entry_pcs\": ";
    pc_list(out, s.dispatch, nullptr, start, size, 0x80000000u);
    out += ",\n    \"dispatch_entry_segments\": {\"kuseg\": ";
    // Each segment list keeps the dispatched words also marked in that segment's plane, so one
    // word can appear under several segments.
    pc_list(out, s.dispatch, s.segments, start, size, 0);
    out += ", \"kseg0\": ";
    pc_list(out, s.dispatch, s.segments + DIRTY_RAM_WORD_BITS, start, size, 0x80000000u);
    out += ", \"kseg1\": ";
    pc_list(out, s.dispatch, s.segments + 2 * DIRTY_RAM_WORD_BITS, start, size, 0xA0000000u);
    out += "},\n    \"function_entry_pcs\": [],\n    \"seeds\": ";
    pc_list(out, s.dispatch, nullptr, start, size, 0x80000000u);
    out += "\n  }";
}

// Emits one window per run of consecutive selected pages, but splits runs at page 16 (0x10000) and
// at the overlay region floor. With the floor higher up, selected pages 14 to 17 become the
// windows 14 to 15 and 16 to 17.
std::string capture_file_text(const CaptureSource& s)
{
    std::string out = "[\n";
    bool first = true;
    const u32 total = s.page_words * 32;
    const u32 floor_page = g_overlay_region_floor / 4096;
    const u32 bounds[4] = {0, 16 < total ? 16 : total, floor_page < total ? floor_page : total, total};
    for (int r = 0; r < 3; r++) {
        const u32 lo = bounds[r], hi = bounds[r + 1] > lo ? bounds[r + 1] : lo;
        for (u32 p = lo; p < hi;) {
            if (!bit_at(s.pages, p)) {
                p++;
                continue;
            }
            u32 q = p;
            while (q < hi && bit_at(s.pages, q))
                q++;
            window_entry(out, s, p, q, first);
            p = q;
        }
    }
    out += "\n]\n";
    return out;
}

// Store names come from this value, so changing the start value or the step would file an already
// stored text again under a new name.
u64 capture_signature(const void* data, size_t size)
{
    u64 h = 0x14650FB0739D0383ull;
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; i++) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

static bool read_whole(const std::string& path, std::string& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // A read of zero bytes means end of file or an error; this tells them apart, so a partial text
    // is not reported as whole.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Writes, flushes and syncs a fresh file; removes it on failure.
static bool write_synced(const std::string& path, const std::string& data)
{
    if (plat_file_write_whole(path.c_str(), data.data(), data.size()) && plat_file_sync(path.c_str()))
        return true;
    std::remove(path.c_str());
    return false;
}

static bool publish_via(const std::string& path, const std::string& tmp, const std::string& data)
{
    if (plat_file_publish_via(path.c_str(), tmp.c_str(), data.data(), data.size()) == PLAT_PUBLISHED)
        return true;
    std::remove(tmp.c_str());
    return false;
}

// The store copy: 1 stored (or already there), 0 failed; its name goes to name.
static int store_capture(const std::string& text, u64 sig, u64 seq, std::string& name)
{
    const std::string dir = capture_cfg().path + ".d";
    capture_make_dir(dir.c_str());
    char buf[64];
    // The signature alone does not prove equality, so the content is compared. Equal text counts
    // as stored; a file with other text is kept and the next name tried, with "-1", then "-2"
    // after the signature.
    for (u32 n = 0;; n++) {
        if (n == 0)
            std::snprintf(buf, sizeof buf, "/%016llX.json", (unsigned long long)sig);
        else
            std::snprintf(buf, sizeof buf, "/%016llX-%u.json", (unsigned long long)sig, n);
        name = dir + buf;
        std::string existing;
        std::FILE* f = std::fopen(name.c_str(), "rb");
        if (!f)
            break;
        std::fclose(f);
        if (read_whole(name, existing) && existing == text)
            return 1;
    }
    // Process id and sequence number keep the temporary names of concurrent captures apart.
    const std::string tmp = name + "." + std::to_string(capture_pid()) + "." + std::to_string(seq) + ".tmp";
    if (publish_via(name, tmp, text))
        return 1;
    std::fprintf(stderr, "corvane: ERROR: additive capture history write failed: %s\n", name.c_str());
    return 0;
}

u64 write_and_commit_snapshot(const CaptureSource& src, const char* reason, u64 seq)
{
    CaptureConfig& cfg = capture_cfg();
    const std::string text = capture_file_text(src);
    const std::string tmp = cfg.path + "." + std::to_string(capture_pid()) + "." + std::to_string(seq) + ".tmp";
    if (!write_synced(tmp, text))
        return 0;
    std::string back;
    if (!read_whole(tmp, back)) {
        std::remove(tmp.c_str());
        return 0;
    }
    // Signs what was read back, and the store copy and history use the same bytes, so all of them
    // agree with the file on disk.
    const u64 sig = capture_signature(back.data(), back.size());
    // Zero is the failure value for callers, so a text hashing to it cannot be reported as
    // written.
    if (sig == 0) {
        std::remove(tmp.c_str());
        return 0;
    }
    // Taken only now, so encoding and writing the temporary file do not hold up another capture's
    // commit.
    std::lock_guard<std::mutex> lock(cfg.commit_lock);
    std::string name;
    const int stored = store_capture(back, sig, seq, name);
    // If capture 7 is retried after 8 was published, 7 keeps its store copy and history line but
    // not the latest file. An equal number passes, so a retry of the newest capture can publish
    // again.
    if (seq < s_latest_seq) {
        std::remove(tmp.c_str());
    } else if (std::rename(tmp.c_str(), cfg.path.c_str()) == 0) {
        capture_sync_parent(cfg.path.c_str());
        s_latest_seq = seq;
    } else {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "corvane: ERROR: latest capture write failed: %s\n", cfg.path.c_str());
    }
    // Zero makes the preservation writer retry the whole write, even if the latest file was
    // already replaced.
    if (!stored)
        return 0;
    if (cfg.history)
        capture_history_record(name, back, sig, reason ? reason : "snapshot");
    return sig;
}

void capture_store_reset_for_tests(void)
{
    s_seq = 0;
    s_latest_seq = 0;
}
