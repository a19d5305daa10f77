// Guest test programs outside a fixture (see guest_program.h).
#include "tests/support/guest_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

// Supplies what a guest test program needs around it: its reference output, symbol addresses, its
// text in RAM, the A-vector and a BIOS layout. Loading writes guest RAM and also the globals that
// describe the text image, while the layout call overwrites the global BIOS image and kernel
// bodies, so a caller that needs the earlier values must save them first.
std::string guest_reference(const std::string& name, bool plain_c)
{
    if (!plain_c)
        return read_file_text(std::string(CORVANE_SOURCE_DIR) + "/tests/guest/" + name + ".expected");
    const ProcessRun native = run_process({ std::string(CORVANE_GUEST_DIR) + "/guest_native_" + name });
    EXPECT_EQ(native.status, 0) << name;
    return native.out;
}

u32 guest_symbol(const std::string& program, const std::string& name)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-nm", std::string(CORVANE_GUEST_DIR) + "/" + program + ".elf"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string addr, kind, sym;
    while (in >> addr >> kind >> sym)
        if (sym == name)
            return u32(std::stoul(addr, nullptr, 16));
    ADD_FAILURE() << name << " not in " << program;
    return 0;
}

u32 guest_exe_load(const std::string& path)
{
    static std::vector<u8> s_text; // the reference copy must outlive the run
    const std::vector<u8> b = read_file_bytes(path);
    // The text starts at 0x800, after the header; a shorter file cannot hold even the header.
    if (b.size() < 0x800)
        return 0;
    u32 pc0, t_addr, t_size;
    std::memcpy(&pc0, &b[0x10], 4);
    std::memcpy(&t_addr, &b[0x18], 4);
    std::memcpy(&t_size, &b[0x1C], 4);
    // Drops the segment bits and keeps an offset within 2 MiB: 0x80010000 becomes 0x10000.
    const u32 phys = t_addr & 0x1FFFFFu;
    // The size check above keeps the subtraction from wrapping, and the sum is taken in 64 bits so
    // that it cannot wrap below the RAM limit.
    if (t_size > b.size() - 0x800 || phys + u64(t_size) > memory_get_ram_bytes())
        return 0;
    std::memcpy(memory_get_ram_ptr() + phys, &b[0x800], t_size);
    // Copied from the file's bytes, so guest writes to RAM do not change the reference.
    s_text.assign(b.begin() + 0x800, b.begin() + 0x800 + t_size);
    g_text_image_lo = phys;
    // Text of 0x3000 bytes at 0x10000 puts the floor at 0x13000.
    g_overlay_region_floor = phys + t_size;
    dirty_ram_register_text_image(phys, s_text.data(), t_size);
    return pc0;
}

void guest_a_vector_install(void)
{
    static const u32 k_trampoline[4] = { 0x3C080000u, 0x250805C4u, 0x01000008u, 0 };
    std::memcpy(memory_get_ram_ptr() + 0xA0, k_trampoline, sizeof k_trampoline);
}

void test_bios_layout(
    PsxDispatchLayout* layout, const std::vector<PsxBiosDispatchRow>& rows, std::vector<PsxKernelBody>* bodies)
{
    *layout = OpenBIOS_psx_dispatch_layout;
    // Only the pointer is stored, so adding to rows later could move the table away from under the
    // layout.
    layout->table = rows.data();
    layout->table_rows = u32(rows.size());
    bodies->clear();
    for (const PsxBiosDispatchRow& row : rows)
        if (row.key >= layout->kernel_ram_lo && row.key < layout->kernel_ram_hi)
            bodies->push_back({ row.key, row.key, row.key });
    psx_bios_image.kbless_ram_lo = layout->kernel_ram_lo;
    psx_bios_image.kbless_ram_hi = layout->kernel_ram_hi;
    // Turns the ROM address into an offset from the ROM's base: 0x1FC10000 would give 0x10000.
    psx_bios_image.kbless_rom_off = layout->kernel_rom - 0x1FC00000u;
    // Taken after the last push_back, because growth may move the vector's storage.
    psx_bios_kernel_bodies = bodies->data();
    psx_bios_kernel_body_count = u32(bodies->size());
    psx_kernel_bless_reset_for_boot();
}
