// The [widescreen] table of game.toml: its top-level keys with [[widescreen.signed_x_bound]],
// then [widescreen.cull] (widescreen_cull_table.cpp), [widescreen.bg2d], [widescreen.backdrop]
// and [widescreen.dome]. Called by load_game_config after [load_accel.vsync_query]; it only
// reads, checks and records (guest memory is never looked at), and the first bad value
// throws. Every other member keeps its default when a key or a table is missing.
#include "runtime/config/config_readers.h"
#include "runtime/config/setting_values.h"

#include <fmt/format.h>

#include <set>

namespace CorvaneV4 {

namespace {

    // auto_ui_anchor / auto_ui_size: one of the key's two words, spelt exactly. message
    // takes the config path and the text written.
    void read_word_flag(const toml::value& ws, const std::string& path, const char* key, const char* message, bool& out)
    {
        if (!has_key(ws, key))
            return;
        // toml::find throws by itself when the value is not a string; the message passed in covers
        // just a string that is not one of the key's words.
        const std::string text = toml::find<std::string>(ws, key);
        int32_t value = 0;
        // The key also selects the word list, so the name used in game.toml and the name known to
        // setting_words must stay the same. fmt::runtime is needed because the format text arrives
        // as a parameter and cannot be checked at compile time; each message must hold two
        // placeholders, path first.
        if (!setting_word_value(setting_words(key), text, &value))
            config_fail(fmt::format(fmt::runtime(message), path, text));
        out = value != 0;
    }

    // Checks the instruction word of each entry before its address, and stores the entry once both
    // have passed. The entries before a bad one are already in cfg when it throws.
    void read_signed_x_bounds(const toml::value& ws, const std::string& path, GameConfig& cfg)
    {
        if (!has_key(ws, "signed_x_bound"))
            return;
        std::set<uint32_t> seen;
        for (const toml::value& entry : toml::find(ws, "signed_x_bound").as_array()) {
            WidescreenSignedBoundSite site;
            site.address = read_hex(entry, "address", "widescreen.signed_x_bound.address");
            site.expected = read_hex(entry, "expected", "widescreen.signed_x_bound.expected");
            const uint32_t op = site.expected >> 26;
            // The opcodes are 0x09 ADDIU, 0x0D ORI and 0x0F LUI. For example 0x24080140 gives
            // 0x24080140 >> 26 = 9, with rs = 0, rt = 8 and the immediate 0x140 = 320, and passes
            // the tests below too.
            if (op != 0x09 && op != 0x0D && op != 0x0F)
                config_fail(fmt::format("{}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI", path));
            // LUI has no source register, so the rs test would mean nothing for it; a LUI word is
            // taken on its opcode alone.
            if (op != 0x0F) { // ADDIU, ORI: a constant built from $zero into a real register
                // With another rs the result would depend on a register at run time, and the
                // immediate would no longer be the whole constant.
                if (((site.expected >> 21) & 31) != 0)
                    config_fail(
                        fmt::format("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero", path));
                if (((site.expected >> 16) & 31) == 0)
                    config_fail(
                        fmt::format("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero", path));
                if ((site.expected & 0xFFFF) == 0)
                    config_fail(fmt::format(
                        "{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge",
                        path));
            }
            // The key drops the segment bits, so one instruction listed through two mirrors, such
            // as 0x80020000 and 0xA0020000, counts as a duplicate.
            require_new_site(seen, site.address & 0x1FFFFFFFu, site.address, path, "[[widescreen.signed_x_bound]]");
            cfg.widescreen_signed_x_bound.push_back(site);
        }
    }

    // Reads the keys in a fixed order and stores as it goes. Keys that depend on one another are
    // checked right after the later one is read, so a new rule between two keys has to come after
    // both.
    void read_top_level(const toml::value& ws, const std::string& path, GameConfig& cfg)
    {
        append_hex_list(ws, "sprite_tag_funcs", "widescreen.sprite_tag_funcs", cfg.widescreen_sprite_tag_funcs);
        if (has_key(ws, "sprite_anchor_addr"))
            cfg.widescreen_sprite_anchor_addr = read_hex(ws, "sprite_anchor_addr", "widescreen.sprite_anchor_addr");
        // Tests the stored members and not the keys, with 0 standing for no anchor: an address
        // written as 0 fails just like a missing one. An anchor without any tag functions is
        // accepted.
        if (!cfg.widescreen_sprite_tag_funcs.empty() && cfg.widescreen_sprite_anchor_addr == 0)
            config_fail(fmt::format("{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr", path));
        set_bool(ws, "hud_sprt_squash", cfg.widescreen_hud_sprt_squash);
        set_bool(ws, "auto_ui_squash", cfg.widescreen_auto_ui_squash);
        read_word_flag(ws, path, "auto_ui_anchor",
            "{}: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\", got \"{}\"",
            cfg.widescreen_auto_ui_in_place);
        read_word_flag(ws, path, "auto_ui_size",
            "{}: [widescreen] auto_ui_size must be \"original\" or \"proportional\", got \"{}\"",
            cfg.widescreen_auto_ui_proportional);
        set_bool(ws, "full_2d", cfg.widescreen_full_2d);
        set_bool(ws, "gte_game_mode", cfg.widescreen_gte_game_mode);
        set_bool(ws, "precise_nclip", cfg.widescreen_precise_nclip);

        const bool has_state = has_key(ws, "gameplay_state_addr");
        // Comparing the two presence flags throws when exactly one key is written; both or neither
        // pass.
        if (has_state != has_key(ws, "gameplay_state_values"))
            config_fail(fmt::format(
                "{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together", path));
        if (has_state) {
            cfg.widescreen_gameplay_state_addr = read_hex(ws, "gameplay_state_addr", "widescreen.gameplay_state_addr");
            append_hex_list(
                ws, "gameplay_state_values", "widescreen.gameplay_state_values", cfg.widescreen_gameplay_state_values);
            // The pair test above sees only that the key exists. This one catches a list that was
            // written but added nothing.
            if (cfg.widescreen_gameplay_state_values.empty())
                config_fail(fmt::format("{}: [widescreen] gameplay_state_values must not be empty", path));
        }

        set_bool(ws, "native_wide", cfg.widescreen_native_wide);
        set_bool(ws, "nw_hud_corners", cfg.widescreen_nw_hud_corners);
        const bool has_packets = has_key(ws, "nw_left_hud_packet_lo");
        // The same both-or-neither rule as for the gameplay state pair: half a range would leave
        // the other end at its default.
        if (has_packets != has_key(ws, "nw_left_hud_packet_hi"))
            config_fail(fmt::format(
                "{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together", path));
        if (has_packets) {
            cfg.widescreen_nw_left_hud_packet_lo
                = read_hex(ws, "nw_left_hud_packet_lo", "widescreen.nw_left_hud_packet_lo");
            cfg.widescreen_nw_left_hud_packet_hi
                = read_hex(ws, "nw_left_hud_packet_hi", "widescreen.nw_left_hud_packet_hi");
            // Equal ends are refused as well, so lo = hi = 0x80100000 throws. The compare comes
            // after both reads because it needs the two new values, not the defaults.
            if (cfg.widescreen_nw_left_hud_packet_lo >= cfg.widescreen_nw_left_hud_packet_hi)
                config_fail(fmt::format("{}: [widescreen] nw_left_hud_packet range is empty or reversed", path));
        }
        set_bool(ws, "nw_backdrop", cfg.widescreen_nw_backdrop);
        set_bool(ws, "clear_reveal", cfg.widescreen_clear_reveal);
        set_bool(ws, "nw_flat_backdrop", cfg.widescreen_nw_flat_backdrop);
        set_bool(ws, "nw_phase_backdrop", cfg.widescreen_nw_phase_backdrop);
        set_bool(ws, "nw_textured_edges", cfg.widescreen_nw_textured_edges);
        // 0 is let through as a separate value beside the range, so 0, 100 and 400 pass while 50
        // and 401 throw. The narrowing to 32 bits follows the test.
        if (has_key(ws, "nw_textured_edge_scale")) {
            const int64_t scale = read_integer(ws, "nw_textured_edge_scale");
            if (scale != 0 && (scale < 100 || scale > 400))
                config_fail(fmt::format("{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]", path));
            cfg.widescreen_nw_textured_edge_scale = int32_t(scale);
        }
        set_bool(ws, "nw_full_mirror", cfg.widescreen_nw_full_mirror);
        read_signed_x_bounds(ws, path, cfg);
        set_bool(ws, "offer", cfg.widescreen_offer);
        set_bool(ws, "offer_ultrawide", cfg.widescreen_offer_ultrawide);
        set_bool(ws, "adaptive_view", cfg.widescreen_adaptive_view);
    }

    void read_bg2d(const toml::value& bg, GameConfig& cfg)
    {
        // Names and member pointers are matched by index alone. A new site must take the same
        // place in both arrays, and the sizes and the loop bound of 7 must change together.
        static const char* const k_sites[7] = { "count_site", "startcol_site", "startx_site", "stream_left_site",
            "stream_right_site", "bufbase_site", "cap_site" };
        uint32_t* const sites[7] = { &cfg.widescreen_bg2d_count_site, &cfg.widescreen_bg2d_startcol_site,
            &cfg.widescreen_bg2d_startx_site, &cfg.widescreen_bg2d_stream_left_site,
            &cfg.widescreen_bg2d_stream_right_site, &cfg.widescreen_bg2d_bufbase_site, &cfg.widescreen_bg2d_cap_site };
        // These are stored without a has_key test, so whatever read_bg2d_hex gives for a missing
        // key replaces the member. The layout addresses below are guarded because they have
        // defaults to keep.
        for (int i = 0; i < 7; ++i)
            *sites[i] = read_bg2d_hex(bg, k_sites[i]);

        // The layout addresses keep their defaults unless written.
        static const char* const k_addrs[4] = { "layer_base", "ring_base", "map_size_addr", "layer_stride_addr" };
        uint32_t* const addrs[4] = { &cfg.widescreen_bg2d_layer_base, &cfg.widescreen_bg2d_ring_base,
            &cfg.widescreen_bg2d_map_size_addr, &cfg.widescreen_bg2d_layer_stride_addr };
        // The key is tested first so that read_bg2d_hex is not called, and the member not touched,
        // when nothing is written.
        for (int i = 0; i < 4; ++i)
            if (has_key(bg, k_addrs[i]))
                *addrs[i] = read_bg2d_hex(bg, k_addrs[i]);

        // Matched by index with the array below, as the site names are.
        static const char* const k_counts[4] = { "ring_cols", "layer_count", "layer_struct_stride", "packet_cap" };
        uint32_t* const counts[4] = { &cfg.widescreen_bg2d_ring_cols, &cfg.widescreen_bg2d_layer_count,
            &cfg.widescreen_bg2d_layer_struct_stride, &cfg.widescreen_bg2d_packet_cap };
        // The present value goes in as the last argument, so the default held in the member is at
        // hand for a missing key.
        for (int i = 0; i < 4; ++i)
            *counts[i] = read_bg2d_count(bg, k_counts[i], *counts[i]);
        // A power of two has a single bit set, so clearing its lowest bit leaves nothing: 64 & 63
        // = 0 passes, 48 & 47 = 32 throws. The test reads the member after the loop and so covers
        // a default as well as a written value.
        if ((cfg.widescreen_bg2d_ring_cols & (cfg.widescreen_bg2d_ring_cols - 1)) != 0)
            config_fail("widescreen.bg2d.ring_cols must be a power of two");

        // Assigned without a has_key test, like the seven sites above.
        cfg.widescreen_bg2d_init_func = read_bg2d_hex(bg, "init_func");
    }

} // namespace

// Reads the top-level keys first and then whichever sub-tables exist; the sub-tables do not depend
// on one another here. The list members are appended to, so cfg should come in fresh: a second
// pass would add the same addresses again.
void read_widescreen_table(const toml::value& root, GameConfig& cfg)
{
    // Leaving here also skips the members that a sub-table would set without looking for the key,
    // such as the guard pixels and the bg2d sites, so they stay at their defaults too.
    if (!has_key(root, "widescreen"))
        return;
    const toml::value& ws = toml::find(root, "widescreen");
    const std::string path = cfg.config_path.string();
    read_top_level(ws, path, cfg);
    if (has_key(ws, "cull"))
        read_widescreen_cull_table(toml::find(ws, "cull"), cfg);
    if (has_key(ws, "bg2d"))
        read_bg2d(toml::find(ws, "bg2d"), cfg);
    if (has_key(ws, "backdrop")) {
        // A reference into the parsed document, used for both lists below; root must outlive it,
        // which holds for the length of this call.
        const toml::value& backdrop = toml::find(ws, "backdrop");
        append_hex_list(backdrop, "x_sites", "widescreen.backdrop.x_sites", cfg.widescreen_backdrop_x_sites);
        append_hex_list(
            backdrop, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs", cfg.widescreen_backdrop_unsquash_funcs);
    }
    if (has_key(ws, "dome"))
        append_hex_list(
            toml::find(ws, "dome"), "call_sites", "widescreen.dome.call_sites", cfg.widescreen_dome_call_sites);
}

} // namespace CorvaneV4
