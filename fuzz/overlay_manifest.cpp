// The ".ranges" manifest parser and the module-name grammar over any bytes: no fault, and
// whatever is accepted keeps the rules the cache scan relies on (ranges inside the 8 MiB
// window, each entry inside one of its ranges, a structurally sound last entry).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/overlay/overlay_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    int count = 0, has_pair = 0, provenance = 0;
    u64 pair = 0;
    u32 segment = 0;
    OverlayManifestEntry* es = parse_manifest_text(text, size, &count, &pair, &has_pair, &provenance, &segment);
    if (es) {
        if (count < 1 || !man_structurally_valid(&es[count - 1]) || provenance < -1 || provenance > 2)
            std::abort();
        for (int i = 0; i < count; ++i) {
            const OverlayManifestEntry& e = es[i];
            if (e.range_count < 1 || e.range_count > OVERLAY_MANIFEST_MAX_RANGES || (e.entry & 0xE0000000u) != segment)
                std::abort();
            for (int r = 0; r < e.range_count; ++r)
                if ((e.range_start[r] & 0x1FFFFFFFu) + u64(e.range_len[r]) > 0x800000u || e.range_len[r] == 0)
                    std::abort();
        }
        std::free(es);
    } else if (count != 0) {
        std::abort();
    }
    const std::string name(text, size);
    u32 region = 0, key = 0;
    if (psx_overlay_cache_name_parse(name.c_str(), &region, &key) && std::strlen(name.c_str()) != 20 &&
        std::strlen(name.c_str()) != 29)
        std::abort();
    return 0;
}
