// The game's ARC archives for the language features: a file of the disc's file table read
// once per session from the effective disc and kept unpacked (its header sector beside it),
// and the derived file packed from the kept members, mounted in place of the file, with the
// executable's file-table row pointed at it through three patches.
#include <stdexcept>

#include "game/features/velk_localization.h"
#include "game/features/velk_quirks.h"
#include "mods/runtime/mod_disc.h"

namespace velk_localization {

namespace {

const char* k_missing_contract = "Missing native Velk archive contract";

const VelkFileRow& file_row(uint32_t index)
{
    if (index >= k_velk_file_count)
        throw std::runtime_error(k_missing_contract);
    return velk_tables().VELKFiles[index];
}

} // namespace

uint32_t file_index(const std::string& path)
{
    const VelkTables& t = velk_tables();
    for (uint32_t i = 0; i < k_velk_file_count; i++)
        if (t.VELKFiles[i].path && path == t.VELKFiles[i].path)
            return i;
    throw std::runtime_error(k_missing_contract);
}

std::vector<VelkLanguage::Member>& archive(uint32_t index)
{
    State& s = state();
    if (auto it = s.archives.find(index); it != s.archives.end())
        return it->second;
    const char* path = file_row(index).path;
    uint32_t size = 0;
    if (!psx_mod_read_disc_file(path, nullptr, 0, &size) || size == 0 || size > k_velk_arc_max_file_bytes)
        throw std::runtime_error(std::string("Cannot read ") + path);
    std::vector<uint8_t> bytes(size, 0);
    uint32_t got = 0;
    if (!psx_mod_read_disc_file(path, bytes.data(), size, &got) || got != size)
        throw std::runtime_error("Cannot read effective Velk asset");
    s.archive_headers[index].assign(bytes.begin(), bytes.begin() + std::min<size_t>(size, k_velk_arc_sector));
    std::vector<VelkLanguage::Member> members = VelkLanguage::unpack(bytes);
    return s.archives[index] = std::move(members);
}

void mount_archive(uint32_t index)
{
    const VelkFileRow& row = file_row(index);
    const VelkFileContract& contract = velk_tables().VELKFileContracts[index];
    if (!velk_contract_known(contract))
        throw std::runtime_error(k_missing_contract);
    const std::vector<VelkLanguage::Member>& members = archive(index);
    const std::vector<uint8_t> packed = VelkLanguage::pack(members, state().archive_headers[index]);
    uint32_t lba = 0;
    if (!psx_mod_replace_disc_file(row.path, packed.data(), uint32_t(packed.size()), &lba))
        throw std::runtime_error("Cannot mount derived Velk language archive");
    const uint32_t at = k_velk_file_table + k_velk_file_row_bytes * index;
    upsert_patch(at, contract.sector, lba);
    upsert_patch(at + 4, contract.size, uint32_t(packed.size()));
    upsert_patch(at + 8, contract.first_word, uint32_t(members.size()));
}

} // namespace velk_localization
