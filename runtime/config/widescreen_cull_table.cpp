// The [widescreen.cull] table of game.toml: the game's culling tests that the widescreen
// engine widens (site lists, masked-reject branches, pinned and scaled compares, view-angle
// constants), the aspect-cone table at its place, the guard pixels and the screen-size
// immediates. Called by the [widescreen] reader; each site array keeps its own duplicate
// set by physical address, and the first bad value throws.
#include "runtime/config/config_readers.h"

#include <fmt/format.h>

#include <set>

namespace CorvaneV4 {

namespace {

    // The size test in read_masked_reject runs after the push, so the 256th entry is accepted and
    // the 257th throws.
    constexpr size_t k_max_masked_reject = 256;

    // SLT or SLTU (opcode 0, function 0x2A or 0x2B); the register and shift fields are free.
    bool is_slt_or_sltu(uint32_t word) { return (word & 0xFC00003Eu) == 0x2Au; }
    // SLTI or SLTIU (opcodes 0x0A, 0x0B).
    bool is_slti_or_sltiu(uint32_t word) { return (word & 0xF8000000u) == 0x28000000u; }

    // Walks a table of key names and pointers to GameConfig members, so a further list needs one
    // row here and a vector member of its own. The rows are read in the order written, which
    // decides which bad list is reported first.
    void read_site_lists(const toml::value& cull, GameConfig& cfg)
    {
        static const struct {
            const char* key;
            std::vector<uint32_t> GameConfig::*member;
        } k_lists[] = {
            { "bias_sites", &GameConfig::widescreen_cull_bias_sites },
            { "bias_lower_sites", &GameConfig::widescreen_cull_bias_lower_sites },
            { "range_sites", &GameConfig::widescreen_cull_range_sites },
            { "a1_sites", &GameConfig::widescreen_cull_a1_sites },
            { "screen_x_sites", &GameConfig::widescreen_cull_screen_x_sites },
            { "slti_sites", &GameConfig::widescreen_cull_slti_sites },
            { "slti_lower_sites", &GameConfig::widescreen_cull_slti_lower_sites },
            { "bltz_sites", &GameConfig::widescreen_cull_bltz_sites },
            { "negsub_sites", &GameConfig::widescreen_cull_negsub_sites },
            { "vxrange_sites", &GameConfig::widescreen_cull_vxrange_sites },
            { "depth_sites", &GameConfig::widescreen_cull_depth_sites },
            { "plane_nx_sites", &GameConfig::widescreen_cull_plane_nx_sites },
            { "xclip_load_sites", &GameConfig::widescreen_cull_xclip_load_sites },
            { "nclip_keep_sites", &GameConfig::widescreen_cull_nclip_keep_sites },
            { "nclip_exact_sites", &GameConfig::widescreen_cull_nclip_exact_sites },
            { "branch_keep_sites", &GameConfig::widescreen_cull_branch_keep_sites },
            { "bgez_sites", &GameConfig::widescreen_cull_bgez_sites },
            { "clip_edge_x_load_sites", &GameConfig::widescreen_cull_clip_edge_x_load_sites },
        };
        for (const auto& list : k_lists)
            append_cull_site_list(cull, list.key, cfg.*list.member);
    }

    // Gives a pointer into cull itself, not a copy, so it is good only while the parsed document
    // lives. Null means the key is missing; a key that holds something other than an array throws
    // in as_array.
    const toml::array* entries(const toml::value& cull, const char* key)
    {
        return has_key(cull, key) ? &toml::find(cull, key).as_array() : nullptr;
    }

    // The reject messages carry neither the path nor the address.
    void read_masked_reject(const toml::value& cull, GameConfig& cfg)
    {
        const toml::array* list = entries(cull, "masked_reject");
        if (!list)
            return;
        // The set is local to one call, so the same address may stand here and in another table,
        // but not twice in this one.
        std::set<uint32_t> seen;
        for (const toml::value& entry : *list) {
            WidescreenMaskedRejectSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.masked_reject.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.masked_reject.expected");
            site.reject_mask = read_hex(entry, "reject_mask", "widescreen.cull.masked_reject.reject_mask");
            // The mask 0xFC1F0000 covers the opcode and the rt field, so the compare demands
            // opcode 5 (BNE) with rt = $zero. The rs field must be a real register, because BNE
            // zero,zero never branches. For example 0x14400005 has rs = 2 and passes, while
            // 0x14000005 has rs = 0 and is refused.
            const bool bne_reg_zero = (site.expected & 0xFC1F0000u) == 0x14000000u && ((site.expected >> 21) & 31) != 0;
            if (site.address % 4 != 0 || !bne_reg_zero || site.reject_mask == 0)
                config_fail("masked_reject needs aligned BNE reg,zero and nonzero reject_mask");
            // Dropping the top three bits makes the segment mirrors of one word equal: 0x80012340
            // and 0xA0012340 both become 0x00012340. The two low bits are already zero here, since
            // the alignment test above has passed.
            if (!seen.insert(site.address & 0x1FFFFFFCu).second)
                config_fail("duplicate masked_reject address");
            cfg.widescreen_cull_masked_reject.push_back(site);
            if (cfg.widescreen_cull_masked_reject.size() > k_max_masked_reject)
                config_fail("masked_reject supports at most 256 sites");
        }
    }

    // Takes both the register and the immediate forms of the compare, as the entry gives a fixed
    // result and names no operand.
    void read_keep(const toml::value& cull, const std::string& path, GameConfig& cfg)
    {
        const toml::array* list = entries(cull, "keep");
        if (!list)
            return;
        std::set<uint32_t> seen;
        for (const toml::value& entry : *list) {
            WidescreenCullKeepSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.keep.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.keep.expected");
            // Stays 64 bits wide until the range test below has passed. Narrowed first, 4294967297
            // would become 1 and be accepted.
            const int64_t result = read_integer(entry, "result");
            if (!is_slti_or_sltiu(site.expected) && !is_slt_or_sltu(site.expected))
                config_fail(fmt::format("{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU", path));
            if (result != 0 && result != 1)
                config_fail(fmt::format("{}: [[widescreen.cull.keep]] result must be 0 or 1", path));
            site.result = int32_t(result);
            // The masked address is the key for the duplicate test; the address as written goes
            // along beside it.
            require_new_site(seen, site.address & 0x1FFFFFFFu, site.address, path, "[[widescreen.cull.keep]]");
            cfg.widescreen_cull_keep.push_back(site);
        }
    }

    // Accepts the register compares alone, unlike read_keep: operand picks one of the two compared
    // registers, and in SLTI and SLTIU rt is the destination, not an input.
    void read_scale(const toml::value& cull, const std::string& path, GameConfig& cfg)
    {
        const toml::array* list = entries(cull, "scale");
        if (!list)
            return;
        std::set<uint32_t> seen;
        for (const toml::value& entry : *list) {
            WidescreenCullScaleSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.scale.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.scale.expected");
            // A missing operand, or one that is not a string, throws inside toml::find before the
            // spelling is looked at.
            const std::string operand = toml::find<std::string>(entry, "operand");
            if (operand != "rs" && operand != "rt")
                config_fail(fmt::format("{}: [[widescreen.cull.scale]] operand must be rs or rt", path));
            // Stored as 0 for rs and 1 for rt. The test above has ruled out other words, so the 0
            // branch can only mean rs.
            site.operand = operand == "rt" ? 1 : 0;
            const int64_t half_extent = read_integer(entry, "half_extent");
            // Both ends are allowed: 1 and 1024 pass, 0 and 1025 throw. Checking before the cast
            // below keeps a large 64-bit value from wrapping into the range.
            if (half_extent < 1 || half_extent > 1024)
                config_fail(fmt::format("{}: [[widescreen.cull.scale]] half_extent must be 1..1024", path));
            site.half_extent = int32_t(half_extent);
            if (!is_slt_or_sltu(site.expected))
                config_fail(fmt::format("{}: [[widescreen.cull.scale]] expected must be SLT/SLTU", path));
            require_new_site(seen, site.address & 0x1FFFFFFFu, site.address, path, "[[widescreen.cull.scale]]");
            cfg.widescreen_cull_scale.push_back(site);
        }
    }

    void read_angle(const toml::value& cull, const std::string& path, GameConfig& cfg)
    {
        const toml::array* list = entries(cull, "angle");
        if (!list)
            return;
        std::set<uint32_t> seen;
        for (const toml::value& entry : *list) {
            WidescreenAngleSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.angle.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.angle.expected");
            const uint32_t op = site.expected >> 26;
            // The cast through int16_t extends the sign as the processor does, so 0xFFFF reads as
            // -1 and fails the lower bound instead of passing for 65535.
            const int32_t imm = int16_t(site.expected & 0xFFFF);
            // Opcodes 0x08 and 0x09 are ADDI and ADDIU. With rs = $zero the instruction loads its
            // plain immediate, so the word alone tells the constant: 0x24020155 is ADDIU into
            // register 2 with 0x155 = 341, which passes.
            if ((op != 0x08 && op != 0x09) || ((site.expected >> 21) & 31) != 0 || imm < 1 || imm > 1023)
                config_fail(fmt::format(
                    "{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]",
                    path));
            require_new_aligned_site(seen, site.address, path, "cull-angle");
            cfg.widescreen_cull_angle.push_back(site);
        }
    }

    // A missing key gives 0, and the caller stores the result without a test of its own. Values
    // from 0 to 256 pass, and -1 or 257 throws.
    uint32_t guard_pixels(const toml::value& cull, const std::string& path, const char* key)
    {
        if (!has_key(cull, key))
            return 0;
        const int64_t v = read_integer(cull, key);
        if (v < 0 || v > 256)
            config_fail(fmt::format("{}: [widescreen.cull] {} must be in [0, 256]", path, key));
        return uint32_t(v);
    }

    // The screen-size immediates start with their defaults; a written list replaces them.
    void replace_imms(const toml::value& cull, const char* key, std::vector<uint32_t>& out)
    {
        if (!has_key(cull, key))
            return;
        // append_cull_site_list adds to what is there, so without the clear the defaults would
        // stay in the vector beside the written sites.
        out.clear();
        append_cull_site_list(cull, key, out);
    }

} // namespace

// Fills cfg in place, so a throw leaves the groups read before it stored. The keep, scale, angle
// and masked_reject entries are pushed onto their vectors and the duplicate sets start empty on
// each call, so a second call on the same cfg would store those entries twice.
void read_widescreen_cull_table(const toml::value& cull, GameConfig& cfg)
{
    const std::string path = cfg.config_path.string();
    read_site_lists(cull, cfg);
    // Without the key the member keeps the value it had; a written width is checked as a 64-bit
    // number and narrowed afterwards.
    if (has_key(cull, "clip_edge_width")) {
        const int64_t width = read_integer(cull, "clip_edge_width");
        if (width < 1 || width > 1024)
            config_fail(fmt::format("{}: [widescreen.cull] clip_edge_width must be 1..1024", path));
        cfg.widescreen_cull_clip_edge_width = uint32_t(width);
    }
    read_masked_reject(cull, cfg);
    read_keep(cull, path, cfg);
    read_scale(cull, path, cfg);
    read_angle(cull, path, cfg);
    if (has_key(cull, "aspect_cone"))
        read_aspect_cone_table(toml::find(cull, "aspect_cone"), cfg);
    // Both guard members are assigned whether or not their key exists, so a cull table without
    // them sets 0 over any earlier value.
    cfg.widescreen_cull_guard_pixels = guard_pixels(cull, path, "guard_pixels");
    cfg.widescreen_cull_activation_guard_pixels = guard_pixels(cull, path, "activation_guard_pixels");
    replace_imms(cull, "screen_w_imms", cfg.widescreen_cull_screen_w_imms);
    replace_imms(cull, "screen_h_imms", cfg.widescreen_cull_screen_h_imms);
    set_bool(cull, "auto_screen_x", cfg.widescreen_cull_auto_screen_x);
    set_bool(cull, "auto_backdrop", cfg.widescreen_cull_auto_backdrop);
}

} // namespace CorvaneV4
