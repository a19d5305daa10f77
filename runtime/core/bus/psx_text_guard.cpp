// The text image guard armed from an executable (see psx_text_guard.h): the reference
// bytes, the translation's fingerprint over the executable and the entry handed to the
// cycle account.
#include "runtime/core/bus/psx_text_guard.h"

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/psx_dispatch_tables.h"
#include "runtime/dispatch/psx_game_tables.h"

namespace {

constexpr size_t k_exe_header = 2048;
// Drops the segment bits, so 0x80010000 and 0x00010000 compare as the same place.
constexpr u32 k_phys_mask = 0x1FFFFFFFu;
constexpr size_t k_header_pc0 = 0x10;
constexpr size_t k_header_t_addr = 0x18;

// The guard keeps a pointer to the image, so the bytes live here until the next arming.
std::vector<u8> s_text_image;

// Assembles a little-endian word on any host: bytes 00 00 01 80 give 0x80010000. It does no bounds
// check, so callers first make sure the file is longer than the header.
u32 header_word(const std::vector<u8>& exe, size_t at)
{
    return u32(exe[at]) | u32(exe[at + 1]) << 8 | u32(exe[at + 2]) << 16 | u32(exe[at + 3]) << 24;
}

u32 load_address_of(const std::vector<u8>& exe, u32 load_address)
{
    return load_address ? load_address : header_word(exe, k_header_t_addr);
}

} // namespace

int psx_text_guard_translation_matches(const std::vector<u8>& exe, u32 load_address, const PsxGameTables& t)
{
    if (!t.source)
        return 1;
    if (exe.size() <= k_exe_header)
        return 0;
    const u32 base = load_address_of(exe, load_address) & k_phys_mask;
    const u64 image_bytes = exe.size() - k_exe_header;
    // One running CRC spans all ranges in table order and is inverted only at the end, so
    // reordering the ranges changes the result.
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < t.range_count; i++) {
        const PsxCodeRange& r = t.ranges[i];
        const u32 start = r.start & k_phys_mask;
        // Testing start against base first keeps the subtraction from wrapping, and the 64-bit sum
        // cannot overflow. With base 0x10000, a range at 0x10800 is read from file offset 0x1000.
        if (start < base || u64(start - base) + r.length > image_bytes)
            return 0;
        crc = crc32_update(crc, exe.data() + k_exe_header + (start - base), r.length);
    }
    return ~crc == t.code_crc32;
}

int psx_text_guard_arm(const std::vector<u8>& exe, u32 load_address, const PsxGameTables* translation,
                       PsxTextGuardArm* out)
{
    if (exe.size() <= k_exe_header)
        return 0;
    const u32 load = load_address_of(exe, load_address);
    out->translation = PSX_TEXT_GUARD_NO_TRANSLATION;
    if (translation) {
        const bool ours = psx_text_guard_translation_matches(exe, load, *translation);
        // Null takes the installed tables out; when no translation is given, this call is skipped
        // and they stay as they are.
        psx_game_tables_install(ours ? translation : nullptr);
        out->translation = ours ? PSX_TEXT_GUARD_MATCHES : PSX_TEXT_GUARD_FOREIGN;
    }
    const u32 size = u32(exe.size() - k_exe_header);
    s_text_image.assign(exe.begin() + k_exe_header, exe.end());
    // Registration must follow the assign, which may move the buffer. The guard gets the physical
    // address, while out->lo and out->hi keep the segment bits of the load address.
    dirty_ram_register_text_image(load & k_phys_mask, s_text_image.data(), size);
    out->lo = load;
    out->hi = load + size;
    out->entry = header_word(exe, k_header_pc0);
    psx_exec_account_set_handover_pc(out->entry);
    return 1;
}
