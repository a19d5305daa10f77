// PS-X EXE parsing and checks. Called by the game-configuration loader (header defaults)
// and by the fuzz target; owns no state. Sizes are bounded before anything is read in
// full: a valid image is at most 2,048 + 8 MiB bytes, so larger files are judged on
// their header alone and never loaded into memory.
#include "runtime/core/bios/psx_exe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace Corvane {

namespace {

    constexpr size_t k_header_bytes = 2048;
    // Header plus one 32-bit word, 2052 bytes.
    constexpr size_t k_min_file_bytes = k_header_bytes + 4;
    constexpr uint32_t k_ram_window = 0x800000;

    const char* segment_name(uint32_t addr)
    {
        switch (addr >> 29) {
        case 0:
            return "KUSEG";
        case 4:
            return "KSEG0";
        case 5:
            return "KSEG1";
        default:
            return "outside main RAM";
        }
    }

    // The top three bits pick the segment, and the mask requires bits 23 to 28 to be clear,
    // leaving an 8 MiB offset. 0x807FFFFF passes; 0x80800000 has bit 23 set and fails.
    bool in_main_ram(uint32_t addr)
    {
        uint32_t seg = addr >> 29;
        return (seg == 0 || seg == 4 || seg == 5) && (addr & 0x1F800000u) == 0;
    }

} // namespace

// Assembles the value byte by byte as little-endian, so host byte order and alignment don't
// matter. The offset is not checked: offset + 3 must lie inside the header.
uint32_t PS1ExeHeader::word(size_t offset) const
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
        | uint32_t(bytes[offset + 3]) << 24;
}

void PS1ExeHeader::set_word(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

// The return value is the verdict, not the error text: an accepted header may still leave a
// warning in error, and success does not clear old text.
bool PS1ExeParser::validate_header(const PS1ExeHeader& h, std::string& error)
{
    if (std::memcmp(h.bytes, "PS-X EXE", 8) != 0) {
        // The eight header bytes carry no terminator; copying them into a string supplies one,
        // which bounds the strlen on the next line.
        std::string magic(reinterpret_cast<const char*>(h.bytes), 8);
        magic.resize(std::strlen(magic.c_str())); // {:.8s} of a C string stops at NUL
        error = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'", magic);
        return false;
    }
    const uint32_t t_addr = h.t_addr(), t_size = h.t_size(), pc0 = h.pc0();
    if (!in_main_ram(t_addr)) {
        error = fmt::format("Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, "
                            "KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
            t_addr);
        return false;
    }
    if (t_size == 0) {
        error = "Invalid file size: 0 bytes";
        return false;
    }
    // Must precede the region check: with the size capped at 0x800000, the 32-bit sum there cannot
    // wrap.
    if (t_size > k_ram_window) {
        error = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)", t_size);
        return false;
    }
    // The end may touch the window's limit but not pass it. Loading at 0x80010000, a size of
    // 0x7F0000 sums to exactly 0x800000 and passes; one byte more fails.
    if ((t_addr & 0x7FFFFFu) + t_size > k_ram_window) {
        error = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})", t_addr, t_addr + t_size,
            (t_addr & 0xE0000000u) | k_ram_window);
        return false;
    }
    if (!in_main_ram(pc0)) {
        error = fmt::format("Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", pc0);
        return false;
    }
    // Also makes the plain address comparisons below meaningful, since both addresses now share
    // their segment bits.
    if ((pc0 >> 29) != (t_addr >> 29)) {
        error = fmt::format("Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in different segments; "
                            "an image has one link segment",
            pc0, segment_name(pc0), t_addr, segment_name(t_addr));
        return false;
    }
    const uint32_t end = t_addr + t_size;
    // Not a failure. The end is exclusive: with load address 0x80010000 and size 0x800, an entry
    // at 0x80010800 gets the warning.
    if (pc0 < t_addr || pc0 >= end)
        error = fmt::format("Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, 0x{:08X}). "
                            "This may indicate overlay-based loading.",
            pc0, t_addr, end);
    return true;
}

// Checks the header first, because the arithmetic below relies on its range limits, then the
// payload length, which the BSS scan uses as its end.
bool PS1Executable::validate(std::string& error) const
{
    if (!PS1ExeParser::validate_header(header, error))
        return false;
    const uint32_t t_addr = header.t_addr(), t_size = header.t_size();
    if (data.size() != t_size) {
        error = fmt::format("Code data size mismatch: header specifies {} bytes, got {}", t_size, data.size());
        return false;
    }
    const uint32_t b_addr = header.b_addr(), b_size = header.b_size();
    if (b_size == 0)
        return true;
    // Segment bits are dropped so that a BSS address in KSEG0 compares correctly with a load
    // address in KUSEG or KSEG1.
    const uint32_t b = b_addr & 0x1FFFFFFFu, t = t_addr & 0x1FFFFFFFu, e = (t_addr + t_size) & 0x1FFFFFFFu;
    if (b >= e)
        return true;
    // A BSS that starts inside the image is accepted when every payload byte from there to the end
    // is zero. With t = 0x10000, e = 0x10800 and b = 0x10700, offsets 0x700 to 0x7FF are scanned,
    // whatever the BSS size.
    if (b >= t) {
        bool zero = std::all_of(data.begin() + (b - t), data.end(), [](uint8_t v) { return v == 0; });
        if (zero)
            return true;
        error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data [0x{:08X}, 0x{:08X})", b_addr,
            b_addr + b_size, t_addr, t_addr + t_size);
        return false;
    }
    error = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, 0x{:08X})", b_addr,
        b_addr + b_size, t_addr, t_addr + t_size);
    return false;
}

// Reads an optional marker at 0x7E0 and a byte count after it. An absent marker or an unacceptable
// count yields 0 rather than an error, so it cannot make parsing fail.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader& header, uint32_t text_size)
{
    if (std::memcmp(header.bytes + 0x7E0, "CRVNGRD1", 8) != 0)
        return 0;
    const uint32_t g = header.word(0x7E8);
    if (g < 4 || g > 4096 || (g & 3) != 0)
        return 0;
    // At least one instruction word must remain besides the guard: for a text size of 0x800, a
    // guard of 0x7FC is kept and 0x800 gives 0.
    return uint64_t(text_size) >= uint64_t(g) + 4 ? g : 0;
}

// The header is validated before its size field is used, and the buffer must match that size
// exactly: t_size 0x800 needs 4096 bytes, so trailing padding is refused. A returned executable
// may come with a warning in error.
std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<uint8_t>& bytes, std::string& error)
{
    if (bytes.size() < k_min_file_bytes) {
        error = fmt::format("Buffer too small: {} bytes (minimum 2052 bytes)", bytes.size());
        return std::nullopt;
    }
    PS1Executable exe;
    std::memcpy(exe.header.bytes, bytes.data(), k_header_bytes);
    if (!validate_header(exe.header, error))
        return std::nullopt;
    const uint32_t t_size = exe.header.t_size();
    const uint64_t total = k_header_bytes + uint64_t(t_size);
    if (bytes.size() != total) {
        error = fmt::format(
            "File size mismatch: header specifies {} bytes total (2048 + {}), got {}", total, t_size, bytes.size());
        return std::nullopt;
    }
    exe.data.assign(bytes.begin() + k_header_bytes, bytes.end());
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, t_size);
    if (!exe.validate(error))
        return std::nullopt;
    return exe;
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path& path, std::string& error)
{
    std::error_code ec;
    std::ifstream in;
    // On some platforms a directory can be opened as a stream, so it is left unopened and reported
    // through the same failure below. The error_code overload keeps the query from throwing.
    if (!std::filesystem::is_directory(path, ec))
        in.open(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) {
        error = fmt::format("Failed to open file: {}", path.string());
        return std::nullopt;
    }
    // The stream was opened at its end, so the position is the file size; -1 signals failure.
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "Failed to read file";
        return std::nullopt;
    }
    if (size < std::streamoff(k_min_file_bytes)) {
        error = fmt::format("File too small: {} bytes (minimum 2052 bytes)", size);
        return std::nullopt;
    }
    in.seekg(0);
    // Nothing larger than the biggest valid image is read whole: its header decides the
    // message, and a valid header then fails the size comparison.
    const bool oversized = uint64_t(size) > k_header_bytes + k_ram_window;
    std::vector<uint8_t> bytes(oversized ? k_header_bytes : size_t(size), 0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        error = "Failed to read file";
        return std::nullopt;
    }
    if (oversized) {
        PS1ExeHeader header;
        std::memcpy(header.bytes, bytes.data(), k_header_bytes);
        // A warning left by a successful check is overwritten here, since the size mismatch is the
        // real reason for refusal.
        if (validate_header(header, error))
            error = fmt::format("File size mismatch: header specifies {} bytes total (2048 + {}), got {}",
                k_header_bytes + uint64_t(header.t_size()), header.t_size(), size);
        return std::nullopt;
    }
    return parse_buffer(bytes, error);
}

// Ends in one of three ways: a size equal to the header's, or its page-rounded form, succeeds
// without changes; a smaller page-aligned size cuts the image; anything else fails. All checks
// come before the first write, so a failure leaves exe untouched.
bool apply_static_analysis_bound(PS1Executable& exe, uint32_t text_size, std::string& error)
{
    const uint32_t t_addr = exe.header.t_addr(), t_size = exe.header.t_size(), pc0 = exe.header.pc0();
    if (text_size == 0) {
        error = "game.text_size must be nonzero";
        return false;
    }
    if (text_size % 4 != 0) {
        error = fmt::format("game.text_size 0x{:X} is not instruction-aligned", text_size);
        return false;
    }
    if (uint64_t(t_addr & 0x1FFFFFFFu) + text_size > k_ram_window) {
        error = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", text_size);
        return false;
    }
    // The entry must fall within both the requested bound and the bytes present. Testing pc0 <
    // t_addr first keeps the subtraction from wrapping.
    const uint32_t bound = std::min(text_size, t_size);
    if (pc0 < t_addr || pc0 - t_addr >= bound) {
        error = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", text_size, pc0);
        return false;
    }
    if (text_size > t_size) {
        // Rounds up to the next 4 KiB: t_size 0x1234 gives 0x2000, so 0x2000 is accepted and
        // 0x3000 refused.
        const uint64_t page_rounded = (uint64_t(t_size) + 0xFFF) & ~uint64_t(0xFFF);
        if (text_size == page_rounded)
            return true;
        error = fmt::format("game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not its canonical "
                            "page-rounded reservation",
            text_size, t_size);
        return false;
    }
    if (text_size == t_size)
        return true;
    if (text_size % 4096 != 0) {
        error = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned", text_size);
        return false;
    }
    // Guarantees that the resize below shrinks the payload rather than padding it.
    if (exe.data.size() != t_size) {
        error = fmt::format(
            "cannot apply analysis bound: EXE payload is {} bytes, header is {}", exe.data.size(), t_size);
        return false;
    }
    // Header size and payload length change together, because validate() requires them to be
    // equal.
    exe.header.set_word(0x1C, text_size);
    exe.data.resize(text_size);
    // The guard count was accepted against the longer text, so it does not carry over to the cut
    // image.
    exe.analysis_guard_bytes = 0;
    return true;
}

} // namespace Corvane
