// The [netplay], [recompiler] (with [[recompiler.patch]]), hook-site and
// [load_accel.vsync_query] tables of game.toml. Called by load_game_config in file
// order; each reader fills its members of the record or throws at the first bad value.
// Sites are compared by physical address, so KUSEG/KSEG0/KSEG1 aliases collide.
#include "runtime/config/config_readers.h"
#include "host/host_paths.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>

namespace CorvaneV4 {

namespace {

    // Turns four parts of the parsed TOML tree into members of one GameConfig, checking each value
    // before anything later relies on it. The readers share only that record and signal a bad
    // value by throwing, so none of them returns a status. [netplay] and [load_accel.vsync_query]
    // may be absent and then leave the defaults standing, while [recompiler] is mandatory.
    // read_recompiler_table has to run before read_hook_site_lists, which looks up the same table
    // without testing for it, and it needs config_path and project_root already filled in.
    // Settings that depend on each other are checked once both have been read.
    std::string optional_string(const toml::value& table, const char* key)
    {
        return has_key(table, key) ? toml::find<std::string>(table, key) : std::string();
    }

    // Word-aligned, in the first 8 MiB of RAM, seen through KUSEG, KSEG0 or KSEG1.
    bool is_aligned_ram_site(uint32_t addr)
    {
        // The top three address bits select the segment: 0x80012344 >> 29 is 4 (KSEG0), 0xA0012344
        // gives 5 (KSEG1) and 0x00012344 gives 0 (KUSEG). The mask then tests two things at once:
        // bits 23 to 28 must be clear, which keeps the offset below 0x800000, and so must bits 0
        // and 1, which makes it a multiple of 4. So 0x80800000 fails on bit 23 and 0x80012346 on
        // bit 1.
        const uint32_t segment = addr >> 29;
        return (segment == 0 || segment == 4 || segment == 5) && (addr & 0x1F800003u) == 0;
    }

    // local_viewport is read first because the aspect, the renderer and the state address are each
    // refused without it. The width sites are parsed before the renderer but judged after it,
    // since their check needs the renderer's final value.
    void read_local_viewport(const toml::value& np, GameConfig& cfg)
    {
        cfg.local_viewport = ascii_lowered(optional_string(np, "local_viewport"));
        if (!cfg.local_viewport.empty() && cfg.local_viewport != "vertical_split")
            config_fail(
                fmt::format("[netplay] local_viewport must be \"vertical_split\", got '{}'", cfg.local_viewport));

        cfg.local_viewport_aspect = ascii_lowered(optional_string(np, "local_viewport_aspect"));
        const std::string& aspect = cfg.local_viewport_aspect;
        // Empty text counts as not set here, just as for local_viewport, so it passes without
        // needing a viewport.
        if (!aspect.empty()) {
            if (aspect != "16:9" && aspect != "21:9" && aspect != "fixed" && aspect != "adaptive")
                config_fail(fmt::format("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or "
                                        "\"adaptive\", got '{}'",
                    aspect));
            if (cfg.local_viewport.empty())
                config_fail("[netplay] local_viewport_aspect requires local_viewport");
        }

        append_hex_list(
            np, "local_viewport_width_sites", "netplay.local_viewport_width_sites", cfg.local_viewport_width_sites);

        // Unlike the two settings above, a renderer key that is present must name one of the two
        // modes; empty text is refused, and only leaving the key out keeps the member empty.
        if (has_key(np, "local_viewport_renderer")) {
            cfg.local_viewport_renderer = ascii_lowered(toml::find<std::string>(np, "local_viewport_renderer"));
            if (cfg.local_viewport_renderer != "native_wide" && cfg.local_viewport_renderer != "projection")
                config_fail(fmt::format("[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", "
                                        "got '{}'",
                    cfg.local_viewport_renderer));
            if (cfg.local_viewport.empty())
                config_fail("[netplay] local_viewport_renderer requires local_viewport");
        }

        const std::vector<uint32_t>& sites = cfg.local_viewport_width_sites;
        if (!sites.empty()) {
            // This also guarantees a viewport: "projection" can only have been stored if
            // local_viewport was set, so the sites need no separate test for it.
            if (cfg.local_viewport_renderer != "projection")
                config_fail("[netplay] local_viewport_width_sites requires projection renderer");
            if (sites.size() > 16)
                config_fail("[netplay] local_viewport_width_sites supports at most 16 sites");
            std::set<uint32_t> seen;
            for (uint32_t site : sites) {
                // Dropping the segment bits makes aliases equal: 0x80012340 and 0xA0012340 both
                // become 0x00012340, and the second one fails the insert below. The mask also
                // clears the two low bits, so alignment has to be tested on the address as
                // written.
                const uint32_t physical = site & 0x1FFFFFFCu;
                if ((site & 3) != 0 || physical >= 0x800000)
                    config_fail("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
                if (!seen.insert(physical).second)
                    config_fail("[netplay] duplicate local_viewport_width_sites address");
            }
        }

        const bool has_addr = has_key(np, "local_viewport_state_addr");
        const bool has_values = has_key(np, "local_viewport_state_values");
        // Both keys or neither: past this point has_addr speaks for the pair, and the lookups
        // below cannot miss a key.
        if (has_addr != has_values)
            config_fail("[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
        if (has_addr) {
            if (cfg.local_viewport.empty())
                config_fail("[netplay] local_viewport_state_addr requires local_viewport");
            cfg.local_viewport_state_addr = parse_hex(
                toml::find<std::string>(np, "local_viewport_state_addr"), "netplay.local_viewport_state_addr");
            append_hex_list(np, "local_viewport_state_values", "netplay.local_viewport_state_values",
                cfg.local_viewport_state_values);
            // A list that is present but empty gets through the pairing test above, so it is
            // caught here, once parsed.
            if (cfg.local_viewport_state_values.empty())
                config_fail("[netplay] local_viewport_state_values must not be empty");
        }
    }

} // namespace

void read_netplay_table(const toml::value& root, GameConfig& cfg)
{
    if (!has_key(root, "netplay"))
        return;
    const toml::value& np = toml::find(root, "netplay");
    set_bool(np, "content_negotiation", cfg.content_negotiation);
    set_bool(np, "require_cue", cfg.netplay_require_cue);
    if (has_key(np, "required_tracks"))
        cfg.netplay_required_tracks = int32_t(read_int32_bits(np, "required_tracks", "[netplay] required_tracks"));
    if (has_key(np, "required_leadout_lba")) {
        cfg.netplay_required_leadout_lba
            = read_int32_bits(np, "required_leadout_lba", "[netplay] required_leadout_lba");
        // The flag is what tells a required lead-out of 0 from no requirement, because the number
        // itself also defaults to 0.
        cfg.netplay_has_required_leadout_lba = true;
    }
    // The single fingerprint and the list below are stored in lower case, so the record holds one
    // spelling whatever case the file uses.
    cfg.netplay_required_disc_fp = ascii_lowered(optional_string(np, "required_disc_fp"));
    if (has_key(np, "required_disc_fps"))
        for (const toml::value& fp : toml::find(np, "required_disc_fps").as_array())
            cfg.netplay_required_disc_fps.push_back(ascii_lowered(fp.as_string().str));
    read_local_viewport(np, cfg);
}

// Relative paths are resolved against project_root, not the working folder. exe_text is the
// executable path as text, used just to derive a default output stem. A missing table or a missing
// 'seeds' throws; the other keys outside the patch entries have defaults or stay empty.
void read_recompiler_table(const toml::value& root, GameConfig& cfg, const std::string& exe_text)
{
    const std::string path = cfg.config_path.string();
    if (!has_key(root, "recompiler"))
        config_fail(fmt::format("{}: missing [recompiler] block", path));
    const toml::value& rc = toml::find(root, "recompiler");
    if (!has_key(rc, "seeds"))
        config_fail(fmt::format("{}: [recompiler] missing 'seeds' field", path));
    cfg.seeds_path = host_resolve(cfg.project_root, toml::find<std::string>(rc, "seeds"));
    if (has_key(rc, "bios_thunks"))
        cfg.bios_thunks_path = host_resolve(cfg.project_root, toml::find<std::string>(rc, "bios_thunks"));
    if (has_key(rc, "bios_config"))
        cfg.bios_config_path = host_resolve(cfg.project_root, toml::find<std::string>(rc, "bios_config"));
    cfg.out_dir = host_resolve(
        cfg.project_root, has_key(rc, "out_dir") ? toml::find<std::string>(rc, "out_dir") : std::string("generated"));
    set_bool(rc, "strict", cfg.strict);
    cfg.discovery = has_key(rc, "discovery") ? toml::find<std::string>(rc, "discovery") : "whole-image";
    // The comparison is case-sensitive, unlike the [netplay] mode names, which are lower-cased
    // first.
    if (cfg.discovery != "whole-image" && cfg.discovery != "reachable")
        config_fail(fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", path));
    // Only the last path component counts for the default: "disc/GAME.EXE" becomes "GAME.EXE" and
    // then "GAME". An explicit out_stem is taken unchanged.
    cfg.out_stem = has_key(rc, "out_stem") ? toml::find<std::string>(rc, "out_stem")
                                           : derive_out_stem(std::filesystem::path(exe_text).filename().string());

    if (!has_key(rc, "patch"))
        return;
    // Two independent uniqueness rules hold across the whole array: no id twice, and no
    // instruction patched twice. The second is kept on physical addresses, so the order of the
    // entries cannot matter for which instruction ends up with which word.
    std::set<std::string> ids;
    std::set<uint32_t> physical_addresses;
    for (const toml::value& entry : toml::find(rc, "patch").as_array()) {
        RecompilerPatch patch;
        patch.id = toml::find<std::string>(entry, "id");
        patch.address = parse_hex(toml::find<std::string>(entry, "address"), "recompiler.patch.address");
        patch.expected = parse_hex(toml::find<std::string>(entry, "expected"), "recompiler.patch.expected");
        patch.replacement = parse_hex(toml::find<std::string>(entry, "replacement"), "recompiler.patch.replacement");
        patch.note = optional_string(entry, "note");
        // Tested before the other checks because their messages identify the patch by its id.
        if (patch.id.empty())
            config_fail("recompiler.patch.id must not be empty");
        if (patch.address % 4 != 0)
            config_fail(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned", path,
                patch.id, patch.address));
        if (!ids.insert(patch.id).second)
            config_fail(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", path, patch.id));
        // 0x80010000 and 0xA0010000 both reduce to 0x00010000, so the second is refused as a
        // duplicate. The reduced form serves the comparison only; the record keeps the address as
        // written.
        const uint32_t physical = patch.address & 0x1FFFFFFFu;
        if (!physical_addresses.insert(physical).second)
            config_fail(fmt::format("{}: duplicate [[recompiler.patch]] physical address 0x{:08X} "
                                    "(KUSEG/KSEG aliases are one site)",
                path, physical));
        cfg.patches.push_back(std::move(patch));
    }
}

// Expects read_recompiler_table to have accepted the same root, because toml::find throws if
// [recompiler] is absent. [data_shards] is optional.
void read_hook_site_lists(const toml::value& root, GameConfig& cfg)
{
    if (has_key(root, "data_shards"))
        append_hex_list(toml::find(root, "data_shards"), "funcs", "data_shards.funcs", cfg.data_shard_funcs);
    const toml::value& rc = toml::find(root, "recompiler");
    if (has_key(rc, "mod_instruction_sites"))
        for (const toml::value& item : toml::find(rc, "mod_instruction_sites").as_array()) {
            const uint32_t site = parse_hex(item.as_string(), "recompiler.mod_instruction_sites");
            // These sites are checked one by one because each must be a word-aligned instruction
            // in main RAM; the first bad one throws, and the loop keeps file order and duplicates.
            if (!is_aligned_ram_site(site))
                config_fail("mod instruction site must be aligned main RAM");
            cfg.mod_instruction_sites.push_back(site);
        }
    append_hex_list(
        rc, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs", cfg.mod_function_entry_funcs);
    append_hex_list(rc, "hot_funcs", "recompiler.hot_funcs", cfg.hot_funcs);
    set_bool(rc, "load_charge_batch", cfg.load_charge_batch);
    append_hex_list(rc, "load_charge_batch_funcs", "recompiler.load_charge_batch_funcs", cfg.load_charge_batch_funcs);
    // Has to follow both list reads. With batching on and no list of its own, the hot functions
    // are used; with batching off, an empty list stays empty even if hot_funcs is filled.
    if (cfg.load_charge_batch && cfg.load_charge_batch_funcs.empty())
        cfg.load_charge_batch_funcs = cfg.hot_funcs;
}

void read_vsync_query_table(const toml::value& root, GameConfig& cfg)
{
    if (!has_key(root, "load_accel"))
        return;
    const toml::value& accel = toml::find(root, "load_accel");
    if (!has_key(accel, "vsync_query"))
        return;
    const toml::value& vq = toml::find(accel, "vsync_query");
    static const char* const k_words[5]
        = { "func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr", "timer1_cache_addr" };
    // Counting the keys separates three cases: 0 means the feature is not configured, 5 means it
    // is complete, and 1 to 4 is an error. With 0 the event_horizon keys are not read either, so
    // they have no effect on their own.
    int present = 0;
    for (const char* key : k_words)
        present += has_key(vq, key) ? 1 : 0;
    if (present == 0)
        return;
    if (present != 5)
        config_fail(fmt::format("{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, "
                                "timer1_ptr_addr, and timer1_cache_addr must be set together",
            cfg.config_path.string()));
    // Parallel to k_words: entry i receives the value of key i. A key added or moved in one array
    // needs the same change in the other and in both counts of 5, or an address lands in the wrong
    // member.
    uint32_t* const targets[5] = { &cfg.vsync_query_func, &cfg.vsync_query_counter_addr,
        &cfg.vsync_query_gpustat_ptr_addr, &cfg.vsync_query_timer1_ptr_addr, &cfg.vsync_query_timer1_cache_addr };
    // The key is part of the field name given to parse_hex, so a bad second entry is reported as
    // load_accel.vsync_query.counter_addr.
    for (int i = 0; i < 5; ++i)
        *targets[i]
            = parse_hex(toml::find<std::string>(vq, k_words[i]), fmt::format("load_accel.vsync_query.{}", k_words[i]));
    append_hex_list(
        vq, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites", cfg.vsync_query_event_horizon_sites);
    append_hex_list(vq, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites",
        cfg.vsync_query_event_horizon_extra_sites);
    set_bool(vq, "event_horizon_any", cfg.vsync_query_event_horizon_any);
}

} // namespace CorvaneV4
