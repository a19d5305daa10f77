// The test disc's own values in every row of the file tables (sizes, whole-sector digests,
// first words from make_velk_disc.py's refs.json, and the sectors the effective disc gives
// each file), for the tests and the benchmarks that install complete tables.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "game/features/velk_quirks.h"
#include "mods/runtime/mod_disc.h"

// digests keeps the texts the rows point to. Returns the path of the first row the effective
// disc has no extent for, or null when every row has one.
inline const char* velk_fill_tables_from_refs(VelkTables& t, const nlohmann::json& refs,
                                              std::vector<std::string>& digests)
{
    const char* missing = nullptr;
    digests.clear();
    for (const nlohmann::json& r : refs)
        digests.push_back(r["sectors_sha256"]);
    for (uint32_t i = 0; i < k_velk_file_count; i++) {
        uint32_t lba = 0, size = 0;
        if (psx_mod_disc_file_extent(t.VELKFiles[i].path, &lba, &size) != 1 && !missing)
            missing = t.VELKFiles[i].path;
        t.VELKFiles[i].size = t.VELKFileContracts[i].size = refs[i]["size"].get<uint32_t>();
        t.VELKFiles[i].sha256 = digests[i].c_str();
        t.VELKFileContracts[i].sector = lba;
        t.VELKFileContracts[i].first_word = refs[i]["first_word"].get<uint32_t>();
    }
    return missing;
}
