// Input side of recomp: reads a little-endian MIPS ELF (allocated sections, the code
// symbols of its symbol table and its data symbols inside code), a PS-X EXE (its text at
// the load address, entry pc0) or a raw image at a given base. Every size and offset is
// checked against the file.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/recomp/recomp.h"

namespace recomp {

namespace {

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw Error("cannot open " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Keeps a reference, so the byte vector must outlive the Reader.
struct Reader {
    const std::vector<uint8_t>& b;
    u32 u32_at(size_t off) const
    {
        // Testing off first keeps b.size() - off from wrapping below zero. In a 10-byte file,
        // offset 6 passes with 4 bytes left and offset 7 throws.
        if (off > b.size() || b.size() - off < 4)
            throw Error("truncated input");
        return u32(b[off]) | u32(b[off + 1]) << 8 | u32(b[off + 2]) << 16 | u32(b[off + 3]) << 24;
    }
    u32 u16_at(size_t off) const
    {
        if (off > b.size() || b.size() - off < 2)
            throw Error("truncated input");
        return u32(b[off]) | u32(b[off + 1]) << 8;
    }
    void need(size_t off, size_t len) const
    {
        if (off > b.size() || b.size() - off < len)
            throw Error("truncated input");
    }
};

// No guest memory region (RAM, BIOS ROM) comes near this; larger inputs are not code.
constexpr u32 k_max_region = 16u << 20;

constexpr u32 SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_NOBITS = 8;
constexpr u32 SHF_ALLOC = 2, SHF_EXECINSTR = 4;
constexpr u32 STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2;

struct Section {
    u32 type, flags, addr, offset, size, link, entsize;
};

// Works in two passes: all section headers are gathered first, then the loadable ones become
// regions and the symbol tables are read, since a symbol names its section by index.
Image read_elf(const std::vector<uint8_t>& file)
{
    Reader r{file};
    r.need(0, 52);
    if (file[4] != 1 || file[5] != 1)
        throw Error("not a 32-bit little-endian ELF");
    if (r.u16_at(18) != 8)
        throw Error("not a MIPS ELF");
    Image img;
    // The header's entry address goes in unchecked here; read_image tests it once the regions
    // exist.
    img.entries.push_back(r.u32_at(24));
    const u32 shoff = r.u32_at(32), shentsize = r.u16_at(46), shnum = r.u16_at(48);
    if (shnum == 0 || shentsize < 40)
        throw Error("ELF has no section table");
    // Keeps every header, including those that give no region, so that a position in secs equals
    // the index a symbol's shndx refers to.
    std::vector<Section> secs;
    for (u32 i = 0; i < shnum; i++) {
        const size_t o = size_t(shoff) + size_t(i) * shentsize;
        r.need(o, 40);
        secs.push_back({r.u32_at(o + 4), r.u32_at(o + 8), r.u32_at(o + 12), r.u32_at(o + 16), r.u32_at(o + 20),
                        r.u32_at(o + 24), r.u32_at(o + 36)});
    }
    // Starts at the highest address so that the first region lowers it. The empty-regions check
    // below throws before this start value could be returned.
    img.load_base = 0xFFFFFFFFu;
    for (const Section& s : secs) {
        if (!(s.flags & SHF_ALLOC) || s.size == 0 || (s.type != SHT_PROGBITS && s.type != SHT_NOBITS))
            continue;
        // The sum is taken modulo 2^32. 0xFFFFF000 + 0x2000 gives 0x1000, which is below the start
        // and is refused; an end at exactly 2^32 gives 0 and is refused too.
        if (u32(s.addr + s.size) < s.addr)
            throw Error("ELF section wraps the address space");
        // Also bounds the zero fill below: a NOBITS size has no file bytes behind it, so need()
        // could not catch an absurd one.
        if (s.size > k_max_region)
            throw Error("ELF section larger than guest memory");
        Region reg;
        reg.addr = s.addr;
        reg.code = s.flags & SHF_EXECINSTR;
        if (s.type == SHT_PROGBITS) {
            // Must precede the assign, whose iterators would otherwise run past the end of the
            // file.
            r.need(s.offset, s.size);
            reg.bytes.assign(file.begin() + s.offset, file.begin() + s.offset + s.size);
        } else {
            reg.bytes.assign(s.size, 0);
        }
        img.load_base = std::min(img.load_base, s.addr);
        img.regions.push_back(std::move(reg));
    }
    if (img.regions.empty())
        throw Error("ELF has no loadable sections");
    for (const Section& s : secs) {
        if (s.type != SHT_SYMTAB || s.entsize < 16)
            continue;
        // The entsize test above guarantees a step of at least 16, so the loop advances. A
        // trailing partial entry is ignored: size 40 with entsize 16 reads offsets 0 and 16, then
        // stops.
        for (u32 off = 0; off + 16 <= s.size; off += s.entsize) {
            const size_t o = size_t(s.offset) + off;
            r.need(o, 16);
            const u32 value = r.u32_at(o + 4);
            // The low four bits hold the type and the high four the binding: 0x12 is a global
            // function, type 2.
            const u32 type = file[o + 12] & 15;
            const u32 shndx = r.u16_at(o + 14);
            // Index 0 marks an undefined symbol. The range test must come before secs[shndx], as
            // reserved indices such as 0xFFF1 (absolute) name no real section.
            if (shndx == 0 || shndx >= secs.size() || !(secs[shndx].flags & SHF_EXECINSTR) || (value & 3) != 0)
                continue;
            if (type == STT_FUNC || type == STT_NOTYPE)
                img.symbols.push_back(value);
            else if (type == STT_OBJECT)
                img.data_in_code.push_back(value);
        }
    }
    return img;
}

Image read_exe(const std::vector<uint8_t>& file)
{
    Reader r{file};
    r.need(0, 0x800);
    const u32 pc0 = r.u32_at(0x10), t_addr = r.u32_at(0x18), t_size = r.u32_at(0x1C);
    // A t_size of 0 passes and gives an empty region; read_image then refuses pc0, because no
    // address lies inside it.
    if (t_size > k_max_region || u32(t_addr + t_size) < t_addr)
        throw Error("PS-X EXE text too large");
    r.need(0x800, t_size);
    Image img;
    Region reg;
    reg.addr = t_addr;
    reg.code = true;
    reg.bytes.assign(file.begin() + 0x800, file.begin() + 0x800 + t_size);
    img.load_base = t_addr;
    img.regions.push_back(std::move(reg));
    img.entries.push_back(pc0);
    return img;
}

// Adds no entry of its own: a raw image has no header, so its entries come from the options alone.
Image read_raw(const std::vector<uint8_t>& file, u32 base)
{
    if (file.empty() || file.size() > k_max_region || u32(base + file.size()) < base)
        throw Error("raw image is empty, too large or does not fit at its base");
    Image img;
    Region reg;
    reg.addr = base;
    reg.code = true;
    reg.bytes = file;
    img.load_base = base;
    img.regions.push_back(std::move(reg));
    return img;
}

} // namespace

// Leaves *out untouched when it returns false. The four bytes must lie in one region; where
// regions overlap, the first in the list answers.
bool Image::word(u32 addr, u32* out) const
{
    for (const Region& r : regions) {
        // An addr below the region wraps to a huge offset and fails the first test. With 16 bytes
        // at 0x80010000, 0x8001000C has 4 left and is read, while 0x8001000D has 3 and is not.
        if (addr - r.addr < r.bytes.size() && r.bytes.size() - (addr - r.addr) >= 4) {
            const uint8_t* p = &r.bytes[addr - r.addr];
            *out = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
            return true;
        }
    }
    return false;
}

bool Image::is_code(u32 addr) const
{
    for (const Region& r : regions)
        if (r.code && addr - r.addr < r.bytes.size())
            return true;
    return false;
}

Image read_input(const Options& opt) { return read_image(read_file(opt.input), opt); }

Image read_image(const std::vector<uint8_t>& file, const Options& opt)
{
    std::string fmt = opt.format;
    if (fmt == "auto") {
        // The literal is split because the hex escape would otherwise swallow the E as another
        // digit.
        if (file.size() >= 4 && std::memcmp(file.data(), "\x7F" "ELF", 4) == 0)
            fmt = "elf";
        else if (file.size() >= 8 && std::memcmp(file.data(), "PS-X EXE", 8) == 0)
            fmt = "exe";
        else
            fmt = "raw";
    }
    Image img;
    if (fmt == "elf")
        img = read_elf(file);
    else if (fmt == "exe")
        img = read_exe(file);
    else if (fmt == "raw") {
        // A separate flag lets 0 be a valid base.
        if (!opt.have_raw_base)
            throw Error("a raw image needs --base");
        img = read_raw(file, opt.raw_base);
    } else
        throw Error("unknown input format " + fmt);
    // Joined before the loop so that entries from the file and from the options pass the same
    // test. Addresses are compared as they stand: 0xA0010000 does not match a region at
    // 0x80010000.
    img.entries.insert(img.entries.end(), opt.entries.begin(), opt.entries.end());
    for (u32 e : img.entries)
        if ((e & 3) != 0 || !img.is_code(e))
            throw Error("entry point outside the code");
    return img;
}

} // namespace recomp
