// Reads game.toml's [widescreen.cull.aspect_cone] table into GameConfig: where the camera's
// forward vector and the object queues live, and the culling compares the engine re-tests
// against a cone widened with the screen.
#include "runtime/config/config_readers.h"

#include <fmt/format.h>

#include <set>

namespace CorvaneV4 {

namespace {

    // The order, with z before y, is shared by the register arrays in read_sites and
    // read_aspect_cone_table, which pair keys and fields by index. Reordering one alone would load
    // a register into the wrong field.
    constexpr const char* k_register_keys[4] = { "object_reg", "x_reg", "z_reg", "y_reg" };

    [[noreturn]] void table_fail(const std::string& path, const std::string& what)
    {
        // config_fail must not return, because the callers go on to use the checked values without
        // a return of their own.
        config_fail(fmt::format("{}: [widescreen.cull.aspect_cone] {}", path, what));
    }

    // Negative capacities are refused here; the range and the reserve are checked per queue below.
    std::array<int64_t, 3> read_capacities(const toml::value& cone, const std::string& path)
    {
        const toml::array& items = read_aspect_cone_triple(cone, path, "queue_capacities", toml::value_t::integer);
        std::array<int64_t, 3> out {};
        for (size_t i = 0; i < 3; ++i) {
            // Values stay 64-bit until the range check in read_aspect_cone_table, so an oversized
            // number is refused rather than cut down to a valid-looking one.
            out[i] = items[i].as_integer();
            if (out[i] < 0)
                table_fail(path, "queue_capacities values must be non-negative");
        }
        return out;
    }

    // The engine replaces a signed less-than result, so only SLTI and a plain SLT (shift amount 0) qualify.
    bool is_signed_cone_compare(uint32_t word) { return (word >> 26) == 0x0A || (word & 0xFC0007FFu) == 0x2Au; }

    void read_sites(const toml::value& cone, const std::string& path, GameConfig& cfg)
    {
        if (!has_key(cone, "sites"))
            table_fail(path, "requires at least one [[...sites]] entry");
        // The table's registers serve as defaults for each site, so cfg must already hold them
        // when this function is called.
        const uint32_t table_regs[4] = { cfg.widescreen_aspect_cone_object_reg, cfg.widescreen_aspect_cone_x_reg,
            cfg.widescreen_aspect_cone_z_reg, cfg.widescreen_aspect_cone_y_reg };
        std::set<uint32_t> seen;
        for (const toml::value& entry : toml::find(cone, "sites").as_array()) {
            WidescreenAspectConeSite site;
            site.address = read_hex(entry, "address", "widescreen.cull.aspect_cone.sites.address");
            site.expected = read_hex(entry, "expected", "widescreen.cull.aspect_cone.sites.expected");
            // For example, 0x28430064 has 0x0A in its top six bits and passes as SLTI, and
            // 0x0043102A passes as SLT. The unsigned SLTU, ending in 0x2B, is refused.
            if (!is_signed_cone_compare(site.expected))
                config_fail(
                    fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT", path));
            // An SLTI compares with its own immediate; an SLT compares two registers, so its site must
            // give the threshold (-1 fails the range check).
            const int64_t implied = (site.expected >> 26) == 0x0A ? int64_t(site.expected & 0xFFFF) : -1;
            // For 0x28430064 the implied threshold is 0x64, or 100, unless the entry gives its
            // own. A negative immediate such as 0xFFFF is read as 65535 and so fails the range
            // check too.
            const int64_t threshold = integer_or(entry, "cosine_threshold", implied);
            if (threshold < 1 || threshold > 1023)
                config_fail(fmt::format("{}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in "
                                        "[1, 1023] (and is required for SLT)",
                    path));
            site.cosine_threshold = int32_t(threshold);
            uint32_t* const regs[4] = { &site.object_reg, &site.x_reg, &site.z_reg, &site.y_reg };
            // A site may override any of the four registers by itself; a key it leaves out takes
            // the table's value.
            for (int i = 0; i < 4; ++i)
                *regs[i] = read_register_index(entry, path, k_register_keys[i], table_regs[i]);
            site.queue_guard = bool_or(entry, "queue_guard", true);
            // The set spans all entries of this table, so a repeated address is caught here before
            // the site is added.
            require_new_aligned_site(seen, site.address, path, "aspect-cone");
            cfg.widescreen_aspect_cone_sites.push_back(site);
        }
    }

} // namespace

void read_aspect_cone_table(const toml::value& cone, GameConfig& cfg)
{
    const std::string path = cfg.config_path.string();
    const uint32_t forward = read_hex(cone, "forward_addr", "widescreen.cull.aspect_cone.forward_addr");
    const int64_t type_offset = read_integer(cone, "object_type_offset");
    // Kept in 64 bits until checked: narrowed first, 4294967301 would turn into register 5 and
    // pass.
    int64_t regs[4];
    for (int i = 0; i < 4; ++i)
        regs[i] = read_integer(cone, k_register_keys[i]);
    const int64_t hysteresis = integer_or(cone, "hysteresis_pixels", 0);
    const int64_t reserve = integer_or(cone, "queue_reserve", 0);

    if (type_offset < 0 || type_offset > 65535)
        table_fail(path, "object_type_offset must be in [0, 65535]");
    for (int64_t reg : regs)
        if (reg < 0 || reg > 31)
            table_fail(path, "register indices must be in [0, 31]");
    if (hysteresis < 0 || hysteresis > 256 || reserve < 0 || reserve > 256)
        table_fail(path, "hysteresis_pixels and queue_reserve must be in [0, 256]");
    // An odd address can't be used for a MIPS halfword load, so 0x80010001 is refused.
    if (forward % 2 != 0)
        table_fail(path, "forward_addr must be halfword-aligned");
    cfg.widescreen_aspect_cone_forward_addr = forward;
    cfg.widescreen_aspect_cone_object_type_offset = uint32_t(type_offset);
    uint32_t* const table_regs[4] = { &cfg.widescreen_aspect_cone_object_reg, &cfg.widescreen_aspect_cone_x_reg,
        &cfg.widescreen_aspect_cone_z_reg, &cfg.widescreen_aspect_cone_y_reg };
    // The casts can't lose anything, as the checks above have already limited each value to 0 to
    // 31.
    for (int i = 0; i < 4; ++i)
        *table_regs[i] = uint32_t(regs[i]);
    cfg.widescreen_aspect_cone_hysteresis_pixels = uint32_t(hysteresis);
    cfg.widescreen_aspect_cone_queue_reserve = uint32_t(reserve);

    // The addresses and masks go straight into cfg, and the loop below checks them there; only the
    // capacities wait in a local array.
    read_hex_triple(cone, path, "queue_count_addrs", cfg.widescreen_aspect_cone_queue_count_addrs);
    const std::array<int64_t, 3> capacities = read_capacities(cone, path);
    read_hex_triple(cone, path, "queue_type_masks", cfg.widescreen_aspect_cone_queue_type_masks);
    const std::array<uint32_t, 3>& masks = cfg.widescreen_aspect_cone_queue_type_masks;
    for (size_t q = 0; q < 3; ++q) {
        if (cfg.widescreen_aspect_cone_queue_count_addrs[q] % 2 != 0)
            table_fail(path, "queue_count_addrs values must be halfword-aligned");
        if (capacities[q] < 1 || capacities[q] > 32767)
            table_fail(path, "queue_capacities values must be in [1, 32767]");
        // At least one entry must remain beside the reserve: a capacity of 16 allows a reserve of
        // 15 but not 16.
        if (reserve >= capacities[q])
            table_fail(path, "queue_reserve must be smaller than every queue capacity");
        cfg.widescreen_aspect_cone_queue_capacities[q] = uint32_t(capacities[q]);
        // The second mask is compared with the first, and the third with both together, which
        // covers every pair. Masks 0x3, 0x4 and 0x6 fail at the third, since 0x7 and 0x6 share
        // bits. A zero mask overlaps nothing.
        const bool overlap
            = (q == 1 && (masks[0] & masks[1]) != 0) || (q == 2 && ((masks[0] | masks[1]) & masks[2]) != 0);
        if (overlap)
            table_fail(path, "queue_type_masks must not overlap");
    }
    // Sites come last because they inherit the registers stored above.
    read_sites(cone, path, cfg);
}

} // namespace CorvaneV4
