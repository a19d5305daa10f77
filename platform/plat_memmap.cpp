// Linux side of the memory map (see plat_memmap.h): /proc/self/maps read with open and read
// into static storage and parsed without allocating; the executable's base from
// dl_iterate_phdr and its ".text" section from the section headers of /proc/self/exe.
#include "platform/plat_memmap.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Turns the kernel's text list of mappings into an array searched by address, and works out where
// the executable's code section sits in memory. A snapshot fills one static text buffer, the
// parser cuts it into lines in place, and a second pass gives file-backed regions their image
// base; lookups then search that array. Region paths point into the buffer, so the next snapshot
// overwrites what an earlier map refers to. The executable's range is separate state, filled once
// by plat_exe_image_init, which must run before plat_exe_image has anything to report.
constexpr size_t k_maps_text_bytes = 1 << 20;
constexpr int k_max_regions = 16384;
char s_maps_text[k_maps_text_bytes];
PlatMemRegion s_regions[k_max_regions];

uint64_t s_exe_base, s_text_lo, s_text_hi;
int s_exe_known;

// Reads a hex number at *p; returns 0 when there are no digits.
int take_hex(const char*& p, const char* end, uint64_t* out)
{
    uint64_t v = 0;
    const char* start = p;
    while (p < end) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // The shift below would push a nonzero top digit out of the value, so a 17th significant
        // digit is refused, while leading zeros pass in any number.
        if (v >> 60)
            return 0; // more than 64 bits
        v = (v << 4) | uint64_t(d);
        p++;
    }
    *out = v;
    return p > start;
}

int take_char(const char*& p, const char* end, char c)
{
    if (p < end && *p == c) {
        p++;
        return 1;
    }
    return 0;
}

void skip_field(const char*& p, const char* end)
{
    while (p < end && *p != ' ')
        p++;
}

void skip_spaces(const char*& p, const char* end)
{
    while (p < end && *p == ' ')
        p++;
}

// One line "start-end perms offset dev inode [path]"; the path is cut in place.
int parse_line(char* line, char* end, PlatMemRegion* r)
{
    const char* p = line;
    uint64_t start, stop, offset;
    if (!take_hex(p, end, &start) || !take_char(p, end, '-') || !take_hex(p, end, &stop) || !take_char(p, end, ' '))
        return 0;
    // The permission letters are indexed without further checks, so four characters must remain.
    // An empty range (stop equal to start) is accepted; a reversed one is not.
    if (end - p < 4 || stop < start)
        return 0;
    r->start = start;
    r->end = stop;
    r->readable = p[0] == 'r';
    r->writable = p[1] == 'w';
    r->executable = p[2] == 'x';
    p += 4;
    if (!take_char(p, end, ' ') || !take_hex(p, end, &offset) || !take_char(p, end, ' '))
        return 0;
    r->file_offset = offset;
    skip_field(p, end); // device
    skip_spaces(p, end);
    skip_field(p, end); // inode
    // The path is whatever follows the padding up to the line end, so a name with spaces in it
    // stays whole. For an anonymous mapping p has reached end here, and the NUL written there
    // makes the path empty.
    skip_spaces(p, end);
    *end = '\0';
    r->path = p;
    r->image_base = 0;
    return 1;
}

// Looks backwards for the nearest region with the same path and copies its base, which already is
// the base of the first one. With /a mapped at 0x1000, 0x2000 and 0x5000, the third region takes
// 0x1000 from the second. Anonymous regions and names such as [heap] keep 0.
void find_image_bases(PlatMemRegion* regions, int n)
{
    for (int i = 0; i < n; i++) {
        PlatMemRegion& r = regions[i];
        if (r.path[0] != '/')
            continue;
        r.image_base = r.start;
        for (int j = i - 1; j >= 0; j--)
            if (std::strcmp(regions[j].path, r.path) == 0) {
                r.image_base = regions[j].image_base;
                break;
            }
    }
}

int find_exe_base(struct dl_phdr_info* info, size_t, void* data)
{
    // The first object reported is the program itself.
    *static_cast<uint64_t*>(data) = uint64_t(info->dlpi_addr);
    // A nonzero result ends dl_iterate_phdr, so no later object overwrites the base.
    return 1;
}

} // namespace

int plat_memmap_parse(char* text, size_t len, PlatMemRegion* regions, int max)
{
    int n = 0;
    char* p = text;
    char* end = text + len;
    while (p < end && n < max) {
        char* nl = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
        char* line_end = nl ? nl : end;
        // A refused line may leave regions[n] half written; n stays where it is, so the next good
        // line sets every field again.
        if (line_end > p && parse_line(p, line_end, &regions[n]))
            n++;
        if (!nl)
            break;
        p = nl + 1;
    }
    find_image_bases(regions, n);
    return n;
}

int plat_memmap_snapshot(PlatMemMap* out)
{
    // Set before the open, so that after a failure the map is empty and plat_memmap_find on it
    // gives null.
    out->regions = s_regions;
    out->count = 0;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t len = 0;
    // One byte stays free: a last line without a newline still has room for its NUL.
    while (len + 1 < sizeof s_maps_text) {
        const ssize_t r = read(fd, s_maps_text + len, sizeof s_maps_text - 1 - len);
        if (r < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop, and the text read so far is parsed
        // either way.
        if (r <= 0)
            break;
        len += size_t(r);
    }
    close(fd);
    // A line cut at the end of the buffer is left out rather than misread.
    if (len + 1 >= sizeof s_maps_text) {
        while (len > 0 && s_maps_text[len - 1] != '\n')
            len--;
    }
    out->count = plat_memmap_parse(s_maps_text, len, s_regions, k_max_regions);
    return 1;
}

// A binary search, which needs the regions in address order without overlaps. The end is
// exclusive: with [0x1000, 0x2000), 0x1fff is found and 0x2000 moves on to the right. An address
// in a gap, or an empty map, ends with lo above hi.
const PlatMemRegion* plat_memmap_find(const PlatMemMap* map, uint64_t addr)
{
    int lo = 0, hi = map->count - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const PlatMemRegion& r = map->regions[mid];
        if (addr < r.start)
            hi = mid - 1;
        else if (addr >= r.end)
            lo = mid + 1;
        else
            return &r;
    }
    return nullptr;
}

int plat_elf_text_section(const void* image, size_t size, uint64_t* vaddr, uint64_t* bytes)
{
    const unsigned char* b = static_cast<const unsigned char*>(image);
    Elf64_Ehdr eh;
    if (!b || size < sizeof eh)
        return 0;
    std::memcpy(&eh, b, sizeof eh);
    // Requiring e_shstrndx to be below e_shnum also refuses a file with no sections, so the name
    // table read below always exists.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64
        || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize < sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum)
        return 0;
    // The offset is compared first so that the subtraction cannot wrap; the product of two 16-bit
    // values fits easily.
    if (eh.e_shoff > size || uint64_t(eh.e_shnum) * eh.e_shentsize > size - eh.e_shoff)
        return 0;
    auto section = [&](unsigned i) {
        Elf64_Shdr sh;
        // Copied out because a header may start at any alignment in the file.
        std::memcpy(&sh, b + eh.e_shoff + uint64_t(i) * eh.e_shentsize, sizeof sh);
        return sh;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (names.sh_offset > size || names.sh_size > size - names.sh_offset)
        return 0;
    const char* strtab = reinterpret_cast<const char*>(b + names.sh_offset);
    static const char k_text[] = ".text";
    for (unsigned i = 0; i < eh.e_shnum; i++) {
        const Elf64_Shdr sh = section(i);
        // All six bytes of the name with its NUL must lie inside the table, or the compare would
        // read past it.
        if (sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < sizeof k_text)
            continue;
        // The NUL is compared too, so ".text.hot" does not match.
        if (std::memcmp(strtab + sh.sh_name, k_text, sizeof k_text) == 0) {
            *vaddr = sh.sh_addr;
            *bytes = sh.sh_size;
            return 1;
        }
    }
    return 0;
}

void plat_exe_image_init(void)
{
    static int s_done;
    if (s_done)
        return;
    // Set before the work, so a failed attempt is not repeated either.
    s_done = 1;
    uint64_t base = 0;
    dl_iterate_phdr(find_exe_base, &base);
    s_exe_base = base;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        void* m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (m != MAP_FAILED) {
            uint64_t vaddr = 0, bytes = 0;
            if (plat_elf_text_section(m, size_t(st.st_size), &vaddr, &bytes) && bytes > 0) {
                // Section addresses are relative to the load base: base 0x10000 and vaddr 0x1000
                // give 0x11000. The sums are plain numbers and outlive the munmap below.
                s_text_lo = base + vaddr;
                s_text_hi = s_text_lo + bytes;
                s_exe_known = 1;
            }
            munmap(m, size_t(st.st_size));
        }
    }
    close(fd);
}

// The base is filled in even when the result is 0, as it does not depend on reading the
// executable's file.
int plat_exe_image(uint64_t* base, uint64_t* text_lo, uint64_t* text_hi)
{
    *base = s_exe_base;
    *text_lo = s_exe_known ? s_text_lo : 0;
    *text_hi = s_exe_known ? s_text_hi : 0;
    return s_exe_known;
}
