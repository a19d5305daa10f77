// Fuzz target for config.yaml of folder-layout packs: any text is read without a crash, the
// limits it sets stay within their caps, every note is counted, and aliases whose targets
// do not exist (the replacements folder is missing) add no entry.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "render/textures/folder_texture_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto pack = std::make_unique<FolderTexturePack>();
    pack->replacements_dir = "/nonexistent-texture-pack/replacements";
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    folder_pack::parse_config(*pack, in);
    if (pack->hash_cache_limit > 4096 || pack->snapshot_budget > 64u * 1048576 || pack->worker.budget > 64u * 1048576)
        std::abort();
    if (!pack->entries.empty() || (pack->ignored_count == 0) != pack->notes.empty())
        std::abort();
    // Notes stop growing once past 2,048 characters: at most one note (a key of a line of at
    // most 4,096 characters plus its text) beyond that.
    if (pack->notes.size() > 2048 + 2 + 4096 + 64)
        std::abort();
    return 0;
}
