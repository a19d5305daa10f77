// ws_sites: reads a game.toml through the configuration loader and writes the widescreen
// sites the translation calls predicates at, one "family address [expected]" line each
// (addresses and words in hexadecimal), for recomp --ws-sites, and the [recompiler] lists of
// functions and instructions translated with the mod runtime's hooks (mod_function_entry,
// mod_instruction: an address each). recomp cannot link the
// loader itself: the runtime it belongs to contains recomp's own output (the BIOS).
// Usage: ws_sites GAME.toml OUT.txt
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "runtime/config/game_config.h"

namespace {

using CorvaneV4::GameConfig;

void list(std::string& out, const char* family, const std::vector<uint32_t>& sites)
{
    for (uint32_t a : sites)
        out += std::string(family) + " " + std::to_string(a) + "\n";
}

template <class Site>
void keyed(std::string& out, const char* family, const std::vector<Site>& sites)
{
    for (const Site& s : sites)
        out += std::string(family) + " " + std::to_string(s.address) + " " + std::to_string(s.expected) + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ws_sites GAME.toml OUT.txt\n");
        return 2;
    }
    try {
        const GameConfig c = CorvaneV4::load_game_config(argv[1]);
        std::string out;
        list(out, "bias", c.widescreen_cull_bias_sites);
        list(out, "bias_lower", c.widescreen_cull_bias_lower_sites);
        list(out, "range", c.widescreen_cull_range_sites);
        list(out, "slti", c.widescreen_cull_slti_sites);
        list(out, "slti_lower", c.widescreen_cull_slti_lower_sites);
        list(out, "negsub", c.widescreen_cull_negsub_sites);
        list(out, "vxrange", c.widescreen_cull_vxrange_sites);
        list(out, "depth", c.widescreen_cull_depth_sites);
        list(out, "plane_nx", c.widescreen_cull_plane_nx_sites);
        list(out, "xclip_load", c.widescreen_cull_xclip_load_sites);
        list(out, "bltz", c.widescreen_cull_bltz_sites);
        list(out, "bgez", c.widescreen_cull_bgez_sites);
        list(out, "branch_keep", c.widescreen_cull_branch_keep_sites);
        list(out, "clip_edge_x_load", c.widescreen_cull_clip_edge_x_load_sites);
        list(out, "backdrop_x", c.widescreen_backdrop_x_sites);
        list(out, "a1", c.widescreen_cull_a1_sites);
        list(out, "screen_x", c.widescreen_cull_screen_x_sites);
        list(out, "nclip_keep", c.widescreen_cull_nclip_keep_sites);
        list(out, "nclip_exact", c.widescreen_cull_nclip_exact_sites);
        keyed(out, "keep", c.widescreen_cull_keep);
        keyed(out, "scale", c.widescreen_cull_scale);
        keyed(out, "masked_reject", c.widescreen_cull_masked_reject);
        keyed(out, "signed_x_bound", c.widescreen_signed_x_bound);
        keyed(out, "angle", c.widescreen_cull_angle);
        keyed(out, "aspect_cone", c.widescreen_aspect_cone_sites);
        list(out, "mod_function_entry", c.mod_function_entry_funcs);
        list(out, "mod_instruction", c.mod_instruction_sites);
        std::FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "ws_sites: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ws_sites: %s\n", e.what());
        return 1;
    }
}
