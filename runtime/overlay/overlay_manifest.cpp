// The module-name grammar, the ".ranges" parser and the structural entry test (see
// overlay_manifest.h). The cache scan, the lazy index and the loader all trust what passes
// here, so every field is bounded before it is stored.
#include "runtime/overlay/overlay_manifest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file_handle.h"
#include "runtime/core/util/psx_hex.h"

namespace {

// Turns manifest text into a heap array of entries and checks the names of module files.
// parse_manifest reads the file and passes its bytes to parse_manifest_text, which feeds them line
// by line to read_line; that gathers entries, segment, pair and provenance in one ParseState. A
// bad line ends the parse, and the finished array must then pass man_structurally_valid for its
// last entry and entries_consistent for the set. Order matters within the text: S precedes the F
// lines, and an R line belongs to the F before it. On success the caller owns the array and
// releases it with free.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr u32 k_window = 0x800000u; // the 8 MiB physical window modules may name
constexpr u32 k_segment_mask = 0xE0000000u;
constexpr size_t k_max_line = 159;
constexpr size_t k_max_line_before_cr = 128;
constexpr int k_first_capacity = 1024;
const char k_module_suffix[] = ".so";
const char k_provenance[] = "# corvane overlay provenance ";

// Counting the carriage return as blank lets lines with CRLF endings parse like plain ones.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool is_segment(u32 seg) { return seg == 0x00000000u || seg == 0x80000000u || seg == 0xA0000000u; }

// One line of a record after its letter: blank-separated hex fields.
struct FieldReader {
    const char* p;
    const char* end;

    // The next field of 1 to max_digits digits, followed by a blank or the end of the line.
    bool next(u64* out, int max_digits)
    {
        while (p < end && is_blank(*p))
            ++p;
        u64 v = 0;
        int n = 0;
        for (; p < end && psx_hex_digit(*p) >= 0; ++p, ++n) {
            if (n == max_digits)
                return false;
            v = (v << 4) | u64(psx_hex_digit(*p));
        }
        if (n == 0 || (p < end && !is_blank(*p)))
            return false;
        *out = v;
        return true;
    }
    bool only_blanks_left()
    {
        while (p < end && is_blank(*p))
            ++p;
        return p == end;
    }
};

// Has no destructor: parse_manifest_text either frees the array or hands it to its caller. Growth
// may move the entries, so a pointer into them must not be held across append.
struct ManifestBuilder {
    OverlayManifestEntry* entries = nullptr;
    int count = 0;
    int capacity = 0;

    bool append(u32 entry, u32 crc)
    {
        if (count == capacity) {
            int grown = capacity ? capacity * 2 : k_first_capacity;
            void* p = std::realloc(entries, sizeof(OverlayManifestEntry) * size_t(grown));
            // A failed realloc leaves the old array in place, still to be freed by
            // parse_manifest_text.
            if (!p)
                return false;
            entries = static_cast<OverlayManifestEntry*>(p);
            capacity = grown;
        }
        OverlayManifestEntry& e = entries[count++];
        // realloc leaves new memory unset, and the R lines count on range_count starting at 0.
        std::memset(&e, 0, sizeof e);
        e.entry = entry;
        e.crc = crc;
        e.present = 1;
        return true;
    }
};

// The initial values are what a manifest without S or provenance lines ends up with: segment
// 0x80000000 and provenance 0.
struct ParseState {
    ManifestBuilder built;
    u32 segment = 0x80000000u;
    bool seen_segment = false;
    bool seen_pair = false;
    int provenance = 0;
    bool seen_provenance = false;
};

void read_provenance(ParseState& st, const char* line, size_t len)
{
    // Cannot cut into the prefix, since that ends in a space and the caller has already matched
    // it; len - head below therefore does not underflow.
    while (len > 0 && line[len - 1] == '\r')
        --len;
    const size_t head = sizeof k_provenance - 1;
    const std::string rest(line + head, len - head);
    int value = -1;
    if (rest == "hosted-v1")
        value = 1;
    else if (rest == "orphan-v1")
        value = 2;
    // A second provenance line gives -1 even if it repeats the first. Unknown text also gives -1,
    // a value that loaded_pair_find does not match.
    st.provenance = st.seen_provenance ? -1 : value;
    st.seen_provenance = true;
}

// false: the line makes the manifest invalid.
bool read_line(ParseState& st, const char* line, size_t len, u64* pair_id, int* has_pair)
{
    if (len > k_max_line)
        return false;
    const void* cr = std::memchr(line, '\r', len);
    // Without a carriage return the whole line counts, so 128 is then the effective limit: 140
    // plain characters are refused, while 128 plus a carriage return pass.
    const size_t before_cr = cr ? size_t(static_cast<const char*>(cr) - line) : len;
    if (before_cr > k_max_line_before_cr)
        return false;
    // Applies to comments too. It also protects the strchr below, which would find a NUL at the
    // end of its letter string and take it for a record letter.
    for (size_t i = 0; i < len; ++i)
        if (line[i] == '\0' || static_cast<unsigned char>(line[i]) >= 0x80)
            return false;
    // Must come before the letter test, which would skip this line as a comment because it starts
    // with '#'.
    if (len >= sizeof k_provenance - 1 && std::memcmp(line, k_provenance, sizeof k_provenance - 1) == 0) {
        read_provenance(st, line, len);
        return true;
    }

    const char* p = line;
    const char* end = line + len;
    while (p < end && is_blank(*p))
        ++p;
    if (p == end)
        return true;
    const char letter = *p;
    // "Source" is a comment because no blank follows the S, but a lone "S" is a record and fails
    // for want of its field.
    if (std::strchr("SFRP", letter) == nullptr || (p + 1 < end && !is_blank(p[1])))
        return true; // a comment
    FieldReader f{p + 1, end};
    u64 a = 0, b = 0;
    ManifestBuilder& m = st.built;
    switch (letter) {
    case 'S':
        // At most one S line, ahead of the first entry, because F lines are checked against the
        // segment as they are read.
        if (!f.next(&a, 8) || !f.only_blanks_left() || st.seen_segment || m.count > 0 || !is_segment(u32(a)))
            return false;
        st.segment = u32(a);
        st.seen_segment = true;
        return true;
    case 'F':
        // With the default segment, "F 80010000 1234ABCD" is accepted and "F 00010000 1234ABCD"
        // makes the manifest invalid.
        if (!f.next(&a, 8) || !f.next(&b, 8) || !f.only_blanks_left() || (u32(a) & k_segment_mask) != st.segment)
            return false;
        return m.append(u32(a), u32(b));
    case 'R': {
        if (!f.next(&a, 8) || !f.next(&b, 8) || !f.only_blanks_left() || b == 0)
            return false;
        if (m.count == 0)
            return true; // ranges before any entry belong to nothing
        OverlayManifestEntry& e = m.entries[m.count - 1];
        // Tested before the write, as the range arrays hold no more than this many.
        if (e.range_count == OVERLAY_MANIFEST_MAX_RANGES)
            return false;
        e.range_start[e.range_count] = u32(a);
        e.range_len[e.range_count] = u32(b);
        ++e.range_count;
        return true;
    }
    default: // 'P'
        if (!f.next(&a, 16) || !f.only_blanks_left() || st.seen_pair)
            return false;
        st.seen_pair = true;
        // Written straight to the caller, so a pair id can be set even though a later line refuses
        // the manifest; the returned pointer is what tells success.
        if (pair_id)
            *pair_id = a;
        if (has_pair)
            *has_pair = 1;
        return true;
    }
}

// Every entry has ranges inside the window, one of them covering the entry, and no two
// entries share a physical address.
bool entries_consistent(const OverlayManifestEntry* es, int n)
{
    std::vector<u32> phys;
    phys.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const OverlayManifestEntry& e = es[i];
        if (e.range_count < 1)
            return false;
        const u32 addr = e.entry & k_phys_mask;
        bool covered = false;
        for (int r = 0; r < e.range_count; ++r) {
            const u64 start = e.range_start[r] & k_phys_mask;
            const u64 stop = start + e.range_len[r];
            // The end is exclusive and may equal the window size. Start 0x7FFFF0 with length 0x10
            // fits, and with 0x20 it does not.
            if (start >= k_window || stop > k_window)
                return false;
            covered = covered || (start <= addr && addr < stop);
        }
        if (!covered)
            return false;
        phys.push_back(addr);
    }
    // Sorting puts equal addresses side by side, so one pass over neighbours finds a duplicate.
    std::sort(phys.begin(), phys.end());
    return std::adjacent_find(phys.begin(), phys.end()) == phys.end();
}

} // namespace

// Accepts exactly eight digits. A shorter string fails at its terminator, so nothing past it is
// read, and out is written only on success.
int parse_hex8(const char* text, u32* out)
{
    if (!text)
        return 0;
    u32 v = 0;
    for (int i = 0; i < 8; ++i) {
        const int d = psx_hex_digit(text[i]);
        if (d < 0)
            return 0;
        v = (v << 4) | u32(d);
    }
    if (text[8] != '\0')
        return 0;
    if (out)
        *out = v;
    return 1;
}

// Two fields make 8 + 1 + 8 = 17 characters before the suffix, three make 26.
// "80010000_1234ABCD.so" gives region 0x80010000 and key 0x1234ABCD. A third field must be valid
// hex but is not returned.
int psx_overlay_cache_name_parse(const char* name, u32* region, u32* name_key)
{
    if (!name)
        return 0;
    const size_t suffix = sizeof k_module_suffix - 1;
    const size_t len = std::strlen(name);
    int fields = 0;
    if (len == 17 + suffix)
        fields = 2;
    else if (len == 26 + suffix)
        fields = 3;
    else
        return 0;
    if (std::strcmp(name + len - suffix, k_module_suffix) != 0)
        return 0;
    u32 v[3] = {};
    for (int i = 0; i < fields; ++i) {
        const char* field = name + i * 9;
        const char sep = field[8];
        // Fields lie 9 characters apart; the last one is followed by the dot that opens the
        // suffix.
        if (sep != (i + 1 < fields ? '_' : '.'))
            return 0;
        char digits[9];
        std::memcpy(digits, field, 8);
        digits[8] = '\0';
        if (!parse_hex8(digits, &v[i]))
            return 0;
    }
    if (region)
        *region = v[0];
    if (name_key)
        *name_key = v[1];
    return 1;
}

int overlay_module_sibling(const char* module_path, const char* suffix, char* out, size_t cap)
{
    if (!module_path || !suffix || !out || cap == 0)
        return 0;
    // Emptied before the path is measured, so out must not be the same buffer as module_path.
    out[0] = '\0';
    const size_t len = std::strlen(module_path), tail = sizeof k_module_suffix - 1, add = std::strlen(suffix);
    // The 1 is for the terminator: "a/b.so" with ".ranges" needs 3 + 7 + 1 = 11 bytes.
    if (len < tail || std::strcmp(module_path + len - tail, k_module_suffix) != 0 || len - tail + add + 1 > cap)
        return 0;
    std::memcpy(out, module_path, len - tail);
    std::memcpy(out + len - tail, suffix, add + 1);
    return 1;
}

int man_structurally_valid(const OverlayManifestEntry* e)
{
    if (!e || !e->present || e->range_count < 1 || e->range_count > OVERLAY_MANIFEST_MAX_RANGES)
        return 0;
    // The middle mask refuses physical addresses of 8 MiB and above, and the last test refuses
    // entries not on a word boundary.
    if (!is_segment(e->entry & k_segment_mask) || (e->entry & 0x1F800000u) != 0 || (e->entry & 3u) != 0)
        return 0;
    const u32 a = e->entry & (k_window - 1);
    bool holds = false;
    for (int r = 0; r < e->range_count; ++r) {
        const u32 start = e->range_start[r];
        const u32 len = e->range_len[r];
        // Range starts must be written in the 0x80000000 segment, whichever segment the entry
        // uses.
        if (start < 0x80000000u || start > 0x807FFFFFu || (start & 3u) != 0)
            return 0;
        if (len < 4 || (len & 3u) != 0)
            return 0;
        const u32 s = start & (k_window - 1);
        if (u64(s) + len > k_window)
            return 0;
        for (int q = 0; q < r; ++q) {
            const u32 qs = e->range_start[q] & (k_window - 1);
            // Ranges may touch but not overlap: 0x100 with length 0x10 goes together with a range
            // starting at 0x110.
            if (s < u64(qs) + e->range_len[q] && qs < u64(s) + len)
                return 0;
        }
        // The whole word at the entry must lie inside. For a range at 0x10000 of length 8, entry
        // 0x10004 passes (4 <= 4) and 0x10008 fails. Testing s <= a first keeps the unsigned
        // subtraction from wrapping.
        holds = holds || (s <= a && a - s <= len - 4);
    }
    return holds ? 1 : 0;
}

OverlayManifestEntry* parse_manifest_text(const char* text, size_t size, int* out_count, u64* pair_id,
                                          int* has_pair, int* provenance, u32* out_segment)
{
    if (out_count)
        *out_count = 0;
    if (out_segment)
        *out_segment = 0x80000000u;
    if (pair_id)
        *pair_id = 0;
    if (has_pair)
        *has_pair = 0;
    if (provenance)
        *provenance = 0;
    if (!text && size)
        return nullptr;

    ParseState st;
    bool ok = true;
    // A last line without a newline is still read, and a final newline adds no empty line.
    for (size_t pos = 0; ok && pos < size;) {
        const void* nl = std::memchr(text + pos, '\n', size - pos);
        const size_t stop = nl ? size_t(static_cast<const char*>(nl) - text) : size;
        ok = read_line(st, text + pos, stop - pos, pair_id, has_pair);
        pos = stop + 1;
    }
    ManifestBuilder& m = st.built;
    // The count is tested first, so an empty manifest is refused before entries[count - 1] is
    // touched.
    if (ok)
        ok = m.count > 0 && man_structurally_valid(&m.entries[m.count - 1]) && entries_consistent(m.entries, m.count);
    if (!ok) {
        std::free(m.entries);
        return nullptr;
    }
    if (out_count)
        *out_count = m.count;
    if (out_segment)
        *out_segment = st.segment;
    if (provenance)
        *provenance = st.provenance;
    return m.entries;
}

OverlayManifestEntry* parse_manifest(const char* path, int* out_count, u64* pair_id, int* has_pair,
                                     int* provenance, u32* out_segment)
{
    // A manifest in the user's cache tree: a FIFO there must not block the scan, and a link
    // must not make another file the module's manifest.
    std::string text;
    if (plat_read_regular_file(path, 0, text) != PLAT_READ_OK) {
        // Same outputs as any other refusal.
        parse_manifest_text(nullptr, 0, out_count, pair_id, has_pair, provenance, out_segment);
        return nullptr;
    }
    return parse_manifest_text(text.data(), text.size(), out_count, pair_id, has_pair, provenance, out_segment);
}
