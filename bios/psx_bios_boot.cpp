// Machine boot for a program the project BIOS starts (see psx_bios_boot.h). The BIOS
// looks for the boot record at reset: a magic word, then the program's header fields.
#include "bios/psx_bios_boot.h"

#include "bios/psx_bios_console.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"

namespace {

constexpr u32 k_boot_record = 0x8000FF00u;
constexpr u32 k_boot_magic = 0x43455845u; // "EXEC", read by the BIOS at reset

} // namespace

void psx_bios_boot_disc(CPUState* cpu, const char* rom_path, const PsxBiosBackend* backend)
{
    psx_machine_reset(cpu, rom_path);
    psx_bios_activate(backend);
    psx_bios_hle_configure(0, 0);
    psx_bios_exit_reset();
    // The disc's program is written into RAM by the BIOS: all of it above the kernel is
    // code the interpreter may run.
    g_overlay_region_floor = 0x10000u;
}

int psx_bios_boot_program(CPUState* cpu, const char* rom_path, const PsxBiosBackend* backend,
                          const Corvane::PS1Executable& exe, std::string* error)
{
    psx_bios_boot_disc(cpu, rom_path, backend);

    const Corvane::PS1ExeHeader& h = exe.header;
    const u32 phys = h.t_addr() & 0x1FFFFFFFu;
    if (phys + u64(exe.data.size()) > memory_get_ram_bytes()) {
        *error = "the program does not fit in guest RAM";
        return 0;
    }
    psx_host_write_bytes(h.t_addr(), exe.data.data(), u32(exe.data.size()));
    // No translation of the program exists, so all of it from its load address up is
    // code the interpreter may run.
    g_overlay_region_floor = phys > 0x10000u ? phys : 0x10000u;
    psx_host_write_word(k_boot_record, k_boot_magic);
    for (u32 off = 0x10; off < 0x38; off += 4)
        psx_host_write_word(k_boot_record + off - 0x0C, h.word(off));
    return 1;
}
