// BIOS profiles: a TOML file describing one BIOS ROM image for translation (image and load
// addresses, translator seeds and output, call vectors and aliases, ROM-to-RAM copies,
// run-time install slots, the addresses that enable the BIOS fast paths). The loader
// follows load_game_config's conventions; every problem is thrown naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

struct BiosVectorTable {
    uint32_t ram_addr = 0;
    uint32_t index_reg = 0;
    uint32_t table_rom_addr = 0;
    uint32_t table_count = 0;
    uint32_t table_ram_addr = 0; // 0 when absent
    bool operator==(const BiosVectorTable&) const = default;
};

struct BiosAlias {
    uint32_t ram_addr = 0;
    uint32_t target_key = 0;
    bool operator==(const BiosAlias&) const = default;
};

struct BiosAddrCopy {
    std::string name;
    uint32_t rom_lo = 0;
    uint32_t rom_hi = 0;
    uint32_t ram_lo = 0;
    uint32_t runtime_base = 0;
    bool dispatch_ram = false; // dispatched by RAM ("ram") or ROM ("rom") addresses
    bool kernel_bless = false;
    bool operator==(const BiosAddrCopy&) const = default;
};

enum { BIOS_RESUME_JALR = 0, BIOS_RESUME_FALLTHROUGH = 1, BIOS_RESUME_NONE = 2 };

struct BiosInstallSlot {
    uint32_t ram_addr = 0;
    uint32_t len = 16;
    int32_t resume = BIOS_RESUME_JALR;
    bool operator==(const BiosInstallSlot&) const = default;
};

struct BiosConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::filesystem::path rom_path;
    uint32_t load_address = 0;
    uint32_t entry_pc = 0;
    uint32_t text_size = 0;
    std::string sha256;
    bool redistributable = false;
    std::filesystem::path seeds_path;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string out_stem;
    std::vector<BiosVectorTable> bios_vectors;
    std::vector<BiosAlias> bios_aliases;
    std::vector<BiosAddrCopy> copies;
    std::vector<BiosInstallSlot> install_slots;
    uint32_t shell_entry_phys = 0; // enables the boot skip; 0 = not given
    uint32_t deliver_event_ret = 0; // enables the kernel-call fast tier; 0 = not given
};

// Throws std::runtime_error (texts name the file) or the TOML library's errors.
BiosConfig load_bios_config(const std::filesystem::path& path);

} // namespace CorvaneV4
