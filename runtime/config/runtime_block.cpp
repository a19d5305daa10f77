// parse_runtime_block: the [localization], [runtime], [quenby_timing] and [timing]
// tables of game.toml into RuntimeConfig ([video], [audio] and [controller] follow in
// runtime_block_av.cpp). Called only by load_game_config; starts from the defaults,
// overwrites what the file gives and throws at the first bad value.
#include "runtime/config/config_readers.h"
#include "host/host_paths.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace CorvaneV4 {

namespace {

    // "language" and "default" both land in rc.language, and the option list is built only from
    // entries that carry a non-empty code. A missing key leaves what rc already holds, while a
    // value of the wrong type throws out of the toml accessors.
    void read_localization(const toml::value& loc, RuntimeConfig& rc)
    {
        set_string(loc, "language", rc.language);
        // Comes second on purpose of order: when both keys are given, "default" replaces
        // "language". [runtime] language is read later still, by read_runtime, and replaces both.
        set_string(loc, "default", rc.language);
        // A "languages" value that is not an array is passed over, not refused, so the list stays
        // as it was.
        if (!has_key(loc, "languages") || !toml::find(loc, "languages").is_array())
            return;
        for (const toml::value& entry : toml::find(loc, "languages").as_array()) {
            entry.as_table(); // entries must be tables
            if (!has_key(entry, "code"))
                continue;
            RuntimeConfig::LanguageOption option;
            option.code = toml::find<std::string>(entry, "code");
            // An empty code is dropped like a missing one, without failing the load.
            if (option.code.empty())
                continue;
            // Only an absent label falls back to the code: code = "fr" alone gives the label "fr",
            // while label = "" stays empty.
            option.label = has_key(entry, "label") ? toml::find<std::string>(entry, "label") : option.code;
            rc.languages.push_back(std::move(option));
        }
    }

    // Builds one route in a local and appends it as the last step, so a refused route never
    // reaches rc.warm_cd_routes. The name is only the prefix of the messages, which lets the
    // single deprecated table and the entries of the array share this reader.
    void read_warm_route(const toml::value& t, const std::string& name, RuntimeConfig& rc)
    {
        if (!has_key(t, "arm_lba") || !has_key(t, "lbas"))
            config_fail(name + " arm_lba and lbas are required");
        RuntimeConfig::WarmCdRoute route;
        const toml::integer arm = toml::find(t, "arm_lba").as_integer();
        // The range is checked on the 64-bit TOML integer, before the cast. 2147483648 would
        // otherwise turn negative in int32_t.
        if (arm < 0 || arm > 2147483647)
            config_fail(fmt::format("{} arm_lba out of range: {}", name, arm));
        route.arm_lba = int32_t(arm);
        const toml::array& lbas = toml::find(t, "lbas").as_array();
        // The lower bound also serves the duplicate check below, which calls lbas.front(); on an
        // empty vector that call is undefined.
        if (lbas.empty() || lbas.size() > 64)
            config_fail(name + " lbas must contain 1..64 entries");
        for (const toml::value& item : lbas) {
            const toml::integer lba = item.as_integer();
            // The list is stored unsigned but kept to the same non-negative 31-bit range as
            // arm_lba.
            if (lba < 0 || lba > 2147483647)
                config_fail(fmt::format("{} LBA out of range: {}", name, lba));
            route.lbas.push_back(uint32_t(lba));
        }
        if (has_key(t, "instant_max_per_frame")) {
            const toml::integer budget = toml::find(t, "instant_max_per_frame").as_integer();
            if (budget < 1 || budget > 4096)
                config_fail(fmt::format("{} instant_max_per_frame out of range (1..4096): {}", name, budget));
            route.instant_max_per_frame = int32_t(budget);
        }
        // Two routes clash when both the arm and the first LBA match; the rest of the list is not
        // compared. Arm 100 with 200, 201 clashes with arm 100 with 200, 300, but not with arm 100
        // with 201, 200.
        for (const RuntimeConfig::WarmCdRoute& other : rc.warm_cd_routes)
            if (other.arm_lba == route.arm_lba && other.lbas.front() == route.lbas.front())
                config_fail(
                    fmt::format("{} duplicates route arm {} / first LBA {}", name, route.arm_lba, route.lbas.front()));
        rc.warm_cd_routes.push_back(std::move(route));
    }

    // Works on the text alone and never touches the disk. It returns quietly when the path passes,
    // and an empty path does pass; each refusal throws.
    void check_capture_dir(const std::string& dir)
    {
        const char* key = "runtime.overlay_capture_persist_dir";
        // A TOML string can hold a NUL through an escape, and anything that takes the path as a C
        // string would stop reading there.
        if (dir.find('\0') != std::string::npos)
            config_fail(fmt::format("{} must not contain a NUL byte", key));
        // Matches the drive prefix with or without a slash after it, since "C:data" is also tied
        // to a drive on Windows. The size test must stay first, as it guards dir[1].
        const bool drive = dir.size() >= 2 && dir[1] == ':'
            && ((dir[0] >= 'a' && dir[0] <= 'z') || (dir[0] >= 'A' && dir[0] <= 'Z'));
        if ((!dir.empty() && (dir[0] == '/' || dir[0] == '\\')) || drive)
            config_fail(fmt::format("{} must be project-relative", key));
        size_t start = 0;
        // Walks the components between slashes of either kind. "a/../b" gives "a" at 0..1, then
        // ".." at 2..4 and is refused, while "a..b" is one component and passes. The last
        // component sets start to size + 1, which ends the loop; a trailing slash yields one empty
        // component first.
        while (start <= dir.size()) {
            size_t end = dir.find_first_of("/\\", start);
            if (end == std::string::npos)
                end = dir.size();
            if (dir.compare(start, end - start, "..") == 0 && end - start == 2)
                config_fail(fmt::format("{} must stay inside the project", key));
            start = end + 1;
        }
    }

    // Takes the floor as a hex string or as a plain integer, then applies one range check to both.
    void read_overlay_region_floor(const toml::value& t, RuntimeConfig& rc)
    {
        const char* message = "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, "
                              "KSEG0/KSEG1 prefix allowed): ";
        const toml::value& v = toml::find(t, "overlay_region_floor");
        uint32_t floor = 0;
        if (v.is_string()) {
            floor = parse_hex(v.as_string(), "runtime.overlay_region_floor");
        } else {
            const toml::integer n = v.as_integer();
            if (n < 0 || n > 4294967295LL)
                config_fail(fmt::format("{}{}", message, n));
            floor = uint32_t(n);
        }
        // The mask drops the segment bits 29..31 and the low 16 bits, so the check works on the
        // physical 64 KiB page. 0x80012345 becomes 0x00010000 and passes, 0x8000FFFF becomes 0 and
        // fails, and 0x7FFFFF becomes 0x7F0000, the last page allowed.
        const uint32_t physical_page = floor & 0x1FFF0000u;
        if (physical_page < 0x10000 || physical_page > 0x7F0000)
            config_fail(fmt::format("{}0x{:08X}", message, floor));
        // Stores the value as written, not physical_page: segment prefix and low bits are still in
        // it, so code that uses the field cannot assume a physical or page-aligned address.
        rc.overlay_region_floor = floor;
        rc.has_overlay_region_floor = true;
    }

    // The has_ flags record that the file gave a value, which the value alone cannot show when it
    // equals the default. A throw may leave rc half filled; that does no harm because
    // parse_runtime_block owns it as a local and it is lost with the exception.
    void read_runtime(const toml::value& t, const std::filesystem::path& project_root, RuntimeConfig& rc)
    {
        set_string(t, "language", rc.language);
        if (has_key(t, "debug_port")) {
            // The bounds make the cast to uint16_t exact. Port 0 is accepted and still sets the
            // flag, so it differs from an absent key.
            rc.debug_port
                = uint16_t(int_in_range(t, "debug_port", 0, 65535, "[runtime] debug_port out of range (0..65535): {}"));
            rc.has_debug_port = true;
        }
        set_string(t, "window_title", rc.window_title, rc.has_window_title);
        if (has_key(t, "controller")) {
            // Lower-cased before the comparison and stored that way: "DualShock" is accepted and
            // kept as "dualshock".
            rc.controller = ascii_lowered(toml::find<std::string>(t, "controller"));
            if (rc.controller != "digital" && rc.controller != "dualshock")
                config_fail(
                    fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller));
            rc.has_controller = true;
        }
        if (has_key(t, "memcard_dir")) {
            rc.memcard_dir = host_resolve(project_root, toml::find<std::string>(t, "memcard_dir"));
            rc.has_memcard_dir = true;
        }
        set_string(t, "disc_speed", rc.disc_speed, rc.has_disc_speed);
        set_int_in_range(t, "instant_max_per_frame", 1, 4096,
            "[runtime] instant_max_per_frame out of range (1..4096): {}", rc.instant_max_per_frame,
            rc.has_instant_max_per_frame);
        // The old single table still works and is read first, so its route precedes those of the
        // array and takes part in their duplicate check. The limit of 16 counts the array alone;
        // with this one there can be 17.
        if (has_key(t, "warm_cd_route")) {
            std::fputs(
                "corvane: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n", stderr);
            read_warm_route(toml::find(t, "warm_cd_route"), "[runtime.warm_cd_route]", rc);
        }
        if (has_key(t, "warm_cd_routes")) {
            const toml::value& routes = toml::find(t, "warm_cd_routes");
            // An empty array is refused too; a file without routes leaves the key out.
            if (!routes.is_array() || routes.as_array().empty() || routes.as_array().size() > 16)
                config_fail("[[runtime.warm_cd_routes]] must contain 1..16 routes");
            // The shape of all entries is checked before the first is read, so a non-table gets
            // this message and not one from inside read_warm_route.
            for (const toml::value& entry : routes.as_array())
                if (!entry.is_table())
                    config_fail("[[runtime.warm_cd_routes]] entries must be tables");
            size_t index = 0;
            // Entries are numbered from 0 in the messages.
            for (const toml::value& entry : routes.as_array())
                read_warm_route(entry, fmt::format("[[runtime.warm_cd_routes]] entry {}", index++), rc);
        }
        set_bool(t, "fast_boot", rc.fast_boot);
        set_bool(t, "openbios", rc.openbios);
        set_bool(t, "bios_hle", rc.bios_hle);
        set_bool(t, "bios_hle_keep_intro", rc.bios_hle_keep_intro);
        set_bool(t, "hide_hidden_mod_features", rc.hide_hidden_mod_features);
        set_bool(t, "hle_scheduler", rc.hle_scheduler);
        set_bool(t, "overlay_cache", rc.overlay_cache);
        set_bool(t, "overlay_capture_history", rc.overlay_capture_history);
        if (has_key(t, "overlay_capture_persist_dir")) {
            const std::string dir = toml::find<std::string>(t, "overlay_capture_persist_dir");
            // The check runs on a local copy, so rc never holds a refused path.
            check_capture_dir(dir);
            rc.overlay_capture_persist_dir = dir;
        }
        set_bool(t, "turbo_loads", rc.turbo_loads, rc.has_turbo_loads);
        set_bool(t, "offer_turbo_loads", rc.offer_turbo_loads, rc.has_offer_turbo_loads);
        set_bool(t, "turbo_audio_sink", rc.turbo_audio_sink);
        set_bool(t, "idle_skip_store_counters", rc.idle_skip_store_counters);
        append_hex_list(t, "idle_skip_store_counter_sites", "runtime.idle_skip_store_counter_sites",
            rc.idle_skip_store_counter_sites);
        set_bool(t, "idle_skip", rc.idle_skip);
        set_string(t, "overlay_autocompile_cmd", rc.overlay_autocompile_cmd);
        // This flag follows the resulting text, not the presence of the key: an explicit "" leaves
        // it false. The tcc command below works the same way.
        rc.has_overlay_autocompile_cmd = !rc.overlay_autocompile_cmd.empty();
        set_string(t, "overlay_autocompile_cmd_tcc", rc.overlay_autocompile_cmd_tcc);
        rc.has_overlay_autocompile_cmd_tcc = !rc.overlay_autocompile_cmd_tcc.empty();
        set_string(t, "overlay_backend", rc.overlay_backend);
        if (has_key(t, "overlay_region_floor"))
            read_overlay_region_floor(t, rc);
        append_hex_list(t, "overlay_native_block", "runtime.overlay_native_block", rc.overlay_native_block);
    }

    // The flag is set before any key is read, so an empty [quenby_timing] table already counts as
    // given. The mode is only lower-cased here, not matched against a list of words.
    void read_quenby_timing(const toml::value& t, RuntimeConfig& rc)
    {
        rc.has_quenby_timing = true;
        if (has_key(t, "mode"))
            rc.quenby_mode = ascii_lowered(toml::find<std::string>(t, "mode"));
        // Pairing each key with its field lets both share one range check; the field is written
        // only after the check passes.
        const std::pair<const char*, int32_t*> extras[]
            = { { "extra_early", &rc.quenby_extra_early }, { "extra_late", &rc.quenby_extra_late } };
        for (const auto& [key, member] : extras) {
            if (!has_key(t, key))
                continue;
            const toml::integer v = toml::find(t, key).as_integer();
            if (v < 0 || v > 60)
                config_fail(fmt::format("[quenby_timing] {} out of range (0..60): {}", key, v));
            *member = int32_t(v);
        }
    }

    // Reads a required 32-bit word: toml::find throws when the key is missing, so callers test
    // has_key first for optional ones. Checking in 64 bits refuses -1 instead of wrapping it to
    // 0xFFFFFFFF.
    uint32_t gate_word(const toml::value& pred, const char* key)
    {
        const toml::integer v = toml::find(pred, key).as_integer();
        if (v < 0 || v > 4294967295LL)
            config_fail(fmt::format("[timing] guest_cycle_scale_gate: {} must be 0..0xFFFFFFFF", key));
        return uint32_t(v);
    }

    void read_timing(const toml::value& t, RuntimeConfig& rc)
    {
        if (has_key(t, "guest_cycle_scale")) {
            const toml::integer scale = toml::find(t, "guest_cycle_scale").as_integer();
            if (scale < 1 || scale > 64)
                config_fail("[timing] guest_cycle_scale must be 1..64");
            rc.guest_cycle_scale = int32_t(scale);
        }
        set_bool(t, "guest_cycle_scale_gated", rc.guest_cycle_scale_gated);
        set_bool(t, "guest_cycle_scale_batch", rc.guest_cycle_scale_batch);
        // Leaves the function when there is no gate, so a key read after this point would be
        // skipped in files without one.
        if (!has_key(t, "guest_cycle_scale_gate"))
            return;
        const toml::value& gate = toml::find(t, "guest_cycle_scale_gate");
        // Wraps a lone table as a list of one, so the loop below serves both spellings. For an
        // array, preds refers to the gate's own elements and this wrapper goes unused.
        const toml::array single { gate };
        const toml::array& preds = gate.is_array() ? gate.as_array() : single;
        if (preds.size() > 8)
            config_fail("[timing] guest_cycle_scale_gate: at most 8 predicates");
        for (const toml::value& pred : preds) {
            pred.as_table(); // each predicate must be a table
            RuntimeConfig::GuestCycleScaleGatePred p;
            // addr and value are required; size and mask keep the defaults of
            // GuestCycleScaleGatePred when absent.
            p.addr = gate_word(pred, "addr");
            if (has_key(pred, "size"))
                p.size = gate_word(pred, "size");
            if (has_key(pred, "mask"))
                p.mask = gate_word(pred, "mask");
            p.value = gate_word(pred, "value");
            // The size test must come first: with size 0, size - 1 would wrap to all ones. For
            // size 4 the mask is 3 plus bits 23..28, so 0x80010004 passes, 0x80010006 fails on
            // alignment and 0x1F800000 fails as not main RAM. Bits 29..31 are left out, which lets
            // segment prefixes through.
            if ((p.size != 1 && p.size != 2 && p.size != 4) || (p.addr & ((p.size - 1) | 0x1F800000u)) != 0)
                config_fail(
                    "[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
            rc.guest_cycle_scale_gate.push_back(p);
        }
    }

} // namespace

// Both bounds are inclusive. A missing key throws from toml::find, so callers test has_key first.
// The message is a format string known only at run time; it may omit its "{}", as fmt ignores
// surplus arguments.
int64_t int_in_range(const toml::value& table, const char* key, int64_t lo, int64_t hi, const char* message)
{
    const toml::integer v = toml::find(table, key).as_integer();
    if (v < lo || v > hi)
        config_fail(fmt::format(fmt::runtime(message), v));
    return v;
}

// out and present change only after the value has passed. The cast is exact as long as the
// caller's bounds fit int32_t.
void set_int_in_range(
    const toml::value& table, const char* key, int64_t lo, int64_t hi, const char* message, int32_t& out, bool& present)
{
    if (has_key(table, key)) {
        out = int32_t(int_in_range(table, key, lo, hi, message));
        present = true;
    }
}

// [localization] must stay before [runtime], whose language key is meant to win by coming later.
// The result is built in a local, so a throw from any reader leaves the caller with no partial
// config.
RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root)
{
    RuntimeConfig rc;
    if (has_key(root, "localization"))
        read_localization(toml::find(root, "localization"), rc);
    if (has_key(root, "runtime"))
        read_runtime(toml::find(root, "runtime"), project_root, rc);
    if (has_key(root, "quenby_timing")) {
        const toml::value& q = toml::find(root, "quenby_timing");
        // Called for its type check: a non-table throws here, before read_quenby_timing marks the
        // table as given.
        q.as_table();
        read_quenby_timing(q, rc);
    }
    if (has_key(root, "timing"))
        read_timing(toml::find(root, "timing"), rc);
    read_video_audio_controller(root, rc);
    return rc;
}

} // namespace CorvaneV4
