// psxexe: packs a little-endian MIPS ELF executable into a PS-X EXE image.
// The build runs it on every guest test program. The loadable segments are laid out
// flat from the lowest address (gaps and .bss zero-filled), padded to 2048 bytes and
// placed behind the 2048-byte PS-X EXE header; the entry point comes from the ELF.
//
// usage: psxexe input.elf output.exe [--stack ADDR]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds the value byte by byte, so neither the host's byte order nor alignment matters. A read
// past the end throws, which main reports with exit status 1.
uint32_t rd32(const std::vector<uint8_t>& b, size_t off)
{
    if (off + 4 > b.size())
        throw std::runtime_error("truncated ELF");
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

uint16_t rd16(const std::vector<uint8_t>& b, size_t off)
{
    if (off + 2 > b.size())
        throw std::runtime_error("truncated ELF");
    return uint16_t(b[off] | b[off + 1] << 8);
}

// Stores the lowest byte first and checks no bounds: the caller must pass an offset with four
// bytes behind it, as main's header offsets have.
void wr32(std::vector<uint8_t>& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = uint8_t(v >> (8 * i));
}

// Where memsz exceeds filesz, the remainder has no bytes in the file and must read as zero (.bss).
struct Segment {
    uint32_t vaddr, offset, filesz, memsz;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: psxexe input.elf output.exe [--stack ADDR]\n");
        return 2;
    }
    // The default stack top lies 16 bytes below 0x80200000, the end of the 2 MB of main RAM in
    // KSEG0.
    uint32_t stack = 0x801FFFF0u;
    for (int i = 3; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--stack") == 0)
            stack = uint32_t(std::strtoul(argv[i + 1], nullptr, 0));

    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open input");
        std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 52 bytes is a whole 32-bit ELF header, so the size test comes first and keeps the fixed
        // header reads below in bounds.
        if (elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0 || elf[4] != 1 || elf[5] != 1)
            throw std::runtime_error("not a 32-bit little-endian ELF");
        if (rd16(elf, 18) != 8)
            throw std::runtime_error("not a MIPS ELF");
        uint32_t entry = rd32(elf, 24), phoff = rd32(elf, 28);
        uint16_t phentsize = rd16(elf, 42), phnum = rd16(elf, 44);

        std::vector<Segment> segs;
        // Opposite extremes, so the first segment kept sets both bounds.
        uint32_t lo = 0xFFFFFFFFu, hi = 0;
        for (uint16_t i = 0; i < phnum; i++) {
            size_t ph = size_t(phoff) + size_t(i) * phentsize;
            if (rd32(elf, ph) != 1 /* PT_LOAD */)
                continue;
            Segment s{rd32(elf, ph + 8), rd32(elf, ph + 4), rd32(elf, ph + 16), rd32(elf, ph + 20)};
            // An empty segment would only stretch lo and hi.
            if (s.memsz == 0)
                continue;
            // The second test keeps the copy below inside the range that hi covers, since hi
            // counts memsz.
            if (size_t(s.offset) + s.filesz > elf.size() || s.filesz > s.memsz)
                throw std::runtime_error("segment outside the file");
            segs.push_back(s);
            lo = std::min(lo, s.vaddr);
            hi = std::max(hi, s.vaddr + s.memsz);
        }
        if (segs.empty())
            throw std::runtime_error("no loadable segment");

        // Rounds up to whole 2048-byte blocks: a span of 0x804 (2052) gives 4099, masked to 4096.
        uint32_t size = (hi - lo + 2047u) & ~2047u;
        std::vector<uint8_t> out(2048 + size, 0);
        std::memcpy(out.data(), "PS-X EXE", 8);
        wr32(out, 0x10, entry);
        wr32(out, 0x14, 0);     // gp0: programs set up $gp themselves
        wr32(out, 0x18, lo);    // t_addr
        // Counts the padded body without the header.
        wr32(out, 0x1C, size);  // t_size
        wr32(out, 0x30, stack); // s_addr
        wr32(out, 0x34, 0);     // s_size
        static const char marker[] = "Sony Computer Entertainment Inc. for North America area";
        std::memcpy(out.data() + 0x4C, marker, sizeof marker - 1);
        // Each segment lands at its distance from lo behind the header. Only filesz bytes are
        // copied, so .bss keeps the buffer's zeros.
        for (const Segment& s : segs)
            std::memcpy(out.data() + 2048 + (s.vaddr - lo), elf.data() + s.offset, s.filesz);

        std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        if (!o)
            throw std::runtime_error("cannot write output");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "psxexe: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
