// Composed replacement images: a draw covered by several folder-layout parts, or by one part
// covering a piece of it, is shown as one image made of the draw's own texels from VRAM with
// every decoded part resampled over its rectangle. The cache keeps at most 256 compositions
// and 64 MiB of RGBA, the least recently used going first, found again by a signature of
// everything they were made from and the mask of the parts decoded into them. Used by the
// session's draw acquisition on the drawing thread; no lock.
#pragma once

#include <memory>
#include <vector>

#include "render/textures/folder_texture_pack.h"
#include "render/textures/hd_texture_query.h"

struct HdComposition {
    std::vector<u64> signature;
    std::vector<u8> rgba; // width x height x 4
    u32 width, height;
    u64 key;   // the serial with bit 63 set
    u64 stamp; // the cache clock at the last use
    u64 mask;  // bit k: part k was decoded and drawn
};

struct HdCompositionCache {
    std::vector<std::shared_ptr<HdComposition>> compositions;
    u64 bytes = 0;
    u64 lru_clock = 0;
    u64 hits = 0, builds = 0, pixels = 0;
};

constexpr size_t HD_COMPOSITION_MAX_ENTRIES = 256;
constexpr u64 HD_COMPOSITION_MAX_BYTES = 67108864;
constexpr u32 HD_COMPOSITION_MAX_SIDE = 8192;

// The signature of a composition for the draw and its parts; *palette receives the draw's
// palette words (16, 256 or none), which composing reads again.
std::vector<u64> hd_composition_signature(const HdTextureDrawQuery& query, const FolderTextureMatch* parts,
                                          size_t count, bool linear, std::vector<u16>& palette);
// The first composition with this mask and signature (counted as a hit and stamped), or null.
std::shared_ptr<HdComposition> hd_composition_find(HdCompositionCache& cache, const std::vector<u64>& signature,
                                                   u64 mask);
// The composition of the decoded parts (decoded[k].pixels null for parts not decoded yet),
// from the cache or made and added; null when the draw leaves VRAM, nothing is decoded or the
// image would pass 8192 pixels a side or 64 MiB. Throws std::bad_alloc when memory runs out.
std::shared_ptr<HdComposition> hd_compose(HdCompositionCache& cache, const HdTextureDrawQuery& query,
                                          const FolderTextureMatch* parts, const FolderTexturePixels* decoded,
                                          size_t count, const std::vector<u64>& signature,
                                          const std::vector<u16>& palette, bool linear);
// Drops every composition (leases keep theirs alive).
void hd_composition_clear(HdCompositionCache& cache);
